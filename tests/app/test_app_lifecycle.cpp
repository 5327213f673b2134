// Start-up, closing and the end of the program.

#include "AppTestSupport.h"

#include "settings/InstanceMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char **environ;

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

class LifecycleTest : public FormTest {};

TEST_F(LifecycleTest, TemporaryFolderThatCannotBeMadeEndsTheStart) {
  // A file where the folder's parent should be.
  const auto blocker = temp_->path() / "blocker";
  std::ofstream(blocker) << "x";
  paths_ = app::TTempPaths::InFolder(QString::fromStdString(blocker.string()) + u'/');
  auto &form = MakeForm(false);
  EXPECT_FALSE(form.StartupOk());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text,
            QStringLiteral("Der temporäre Aufnahmeordner \"%1\" konnte nicht erstellt "
                           "werden!\rDer Tonwiege wird beendet.")
                .arg(paths_.TempDir));
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Error);
  EXPECT_EQ(shown_[0].caption, QStringLiteral("Fehler"));
}

TEST_F(LifecycleTest, AFailedStartStillReadsTheSettingsAndEndsCleanly) {
  const auto blocker = temp_->path() / "blocker";
  std::ofstream(blocker) << "x";
  // No engine given: the window makes its own only after the folder exists.
  app::TForm1_TW form(nullptr,
                      app::TTempPaths::InFolder(QString::fromStdString(blocker.string()) + u'/'));
  EXPECT_FALSE(form.StartupOk());
  app::LoadSettingsAtStart(form); // as the program does, whatever happened
  ASSERT_EQ(shown_.size(), 1u) << "no settings file is no failure";
  EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Der temporäre Aufnahmeordner")));
}

TEST_F(LifecycleTest, NormalExitLeavesNoTemporaryFiles) {
  auto &form = MakeForm();
  EXPECT_TRUE(form.StartupOk());
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Tonwiege V1.21"));
  ASSERT_TRUE(RecordFor(500ms));
  ASSERT_TRUE(QFile::exists(paths_.TempWavFile));
  ASSERT_TRUE(QFile::exists(paths_.TempMp3File));
  Answer(util::MsgResult::No); // do not save
  PressKey(kAltF4);
  EXPECT_FALSE(form.isVisible());
  form_.reset();
  EXPECT_FALSE(QFile::exists(paths_.TempWavFile));
  EXPECT_FALSE(QFile::exists(paths_.TempMp3File));
  // The folder keeps the settings file, and nothing else.
  EXPECT_EQ(QDir(paths_.TempDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
            QStringList{QStringLiteral("Tonwiege.ini")});
}

TEST_F(LifecycleTest, ProductFolderStaysWhenItHoldsOtherFiles) {
  MakeForm();
  std::ofstream((paths_.TempDir + QStringLiteral("Tonwiege.ini")).toStdString()) << "[MainForm]\n";
  CloseForm();
  EXPECT_TRUE(QFileInfo::exists(paths_.TempDir));
  EXPECT_FALSE(QFile::exists(paths_.TempWavFile));
}

TEST_F(LifecycleTest, ClosingWhileRecordingAsksFirst) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);

  Answer(util::MsgResult::No);
  PressKey(kAltF4);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);

  Answer(util::MsgResult::Yes);    // stop and close
  Answer(util::MsgResult::Cancel); // but do not decide on saving
  PressKey(kAltF4);
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);

  Answer(util::MsgResult::No); // discard
  PressKey(kAltF4);
  EXPECT_FALSE(form.isVisible());

  const QString recording = QStringLiteral(
      "Es wird noch aufgenommen!\rSoll die Aufnahme beendet und das Programm geschlossen werden?");
  const QString save = QStringLiteral("Soll die Aufnahme gespeichert werden?");
  EXPECT_EQ(Messages(), (std::vector<QString>{recording, recording, save, save}));
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Warning);
  EXPECT_EQ(shown_[0].buttons, util::MsgButtons::YesNo);
  EXPECT_EQ(shown_[2].kind, util::MsgKind::Question);
  EXPECT_EQ(shown_[2].buttons, util::MsgButtons::YesNoCancel);
}

TEST(InstanceMutexTest, SecondHolderIsRefusedUntilTheFirstCloses) {
  TempFolder folder;
  const QString dir = QString::fromStdString(folder.path().string());
  settings::TInstanceMutex first, second;
  using R = settings::TInstanceMutex::Result;
  EXPECT_EQ(first.Create(QStringLiteral("Tonwiege V1.21"), dir), R::Created);
  EXPECT_EQ(second.Create(QStringLiteral("Tonwiege V1.21"), dir), R::AlreadyExists);
  first.Close();
  EXPECT_EQ(second.Create(QStringLiteral("Tonwiege V1.21"), dir), R::Created);
  // A folder that is not there cannot hold the lock.
  EXPECT_EQ(first.Create(QStringLiteral("x"), dir + QStringLiteral("/missing")), R::Failed);
}

TEST(ProgramTest, SecondStartEndsAtOnce) {
  const char *binaryDir = std::getenv("TW_BINARY_DIR");
  ASSERT_NE(binaryDir, nullptr);
  const std::string program = std::string(binaryDir) + "/tonwiege";
  char *argv[] = {const_cast<char *>(program.c_str()), nullptr};
  pid_t first = 0;
  ASSERT_EQ(posix_spawn(&first, program.c_str(), nullptr, nullptr, argv, environ), 0);
  // The first instance holds the lock once it has started.
  const std::string lock = std::string(std::getenv("XDG_RUNTIME_DIR")) + "/Tonwiege V1.21.lock";
  ASSERT_TRUE(WaitUntil([&] { return std::filesystem::exists(lock); }));
  std::this_thread::sleep_for(500ms);

  const CommandResult second = test::Run({program});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(kill(first, 0), 0) << "the first instance must still run";

  kill(first, SIGTERM);
  int status = 0;
  waitpid(first, &status, 0);
}

} // namespace
} // namespace tw::test
