// Start-up, closing and the end of the program.

#include "AppTestSupport.h"

#include "app/InstanceGuard.h"
#include "settings/InstanceMutex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
                           "werden!\rEin Teil des Pfades ist kein Ordner.\rDer Tonwiege wird "
                           "beendet.")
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
  EXPECT_FALSE(std::filesystem::exists(folder / "Tonwiege V1.21.lock")) << "removed at close";
  EXPECT_EQ(second.Create(QStringLiteral("Tonwiege V1.21"), dir), R::Created);
  // A folder that is not there cannot hold the lock.
  EXPECT_EQ(first.Create(QStringLiteral("x"), dir + QStringLiteral("/missing")), R::Failed);
}

// The guard of a start: the runtime folder's lock and the lock inside the
// folder of the temporary files.  Whatever keeps either from being taken
// stops the start, and nothing in the temporary folder is touched.
TEST(InstanceGuardTest, EveryLockThatCannotBeTakenStopsTheStart) {
  namespace fs = std::filesystem;
  using R = app::TInstanceGuard::Result;
  const QString lockName = QStringLiteral("Tonwiege V1.21.lock");
  enum class Named { Nothing, SessionLock, FolderLock, TempDir };
  struct Case {
    const char *what;
    std::function<void(const fs::path &runtime, const fs::path &tempDir)> prepare;
    R expected;
    Named named;           // what the message names
    QString tempDirText{}; // Named::TempDir: the message, %1 the folder
  };
  const QString notMade = QStringLiteral("Der temporäre Aufnahmeordner \"%1\" konnte nicht "
                                         "erstellt werden!\rAn seiner Stelle steht eine Datei."
                                         "\rDer Tonwiege wird beendet.");
  const QString notSafe = QStringLiteral("Der temporäre Aufnahmeordner \"%1\" ist nicht sicher und "
                                         "wird nicht benutzt!\r%2\rDer Tonwiege wird beendet.");
  const Case cases[] = {
      {"nothing in the way", [](const fs::path &, const fs::path &) {}, R::Running, Named::Nothing},
      {"a folder where the folder lock goes",
       [](const fs::path &, const fs::path &tempDir) {
         fs::create_directories(tempDir / "Tonwiege V1.21.lock");
       },
       R::Failed, Named::FolderLock},
      {"a link where the folder lock goes",
       [](const fs::path &, const fs::path &tempDir) {
         fs::create_symlink("/dev/null", tempDir / "Tonwiege V1.21.lock");
       },
       R::Failed, Named::FolderLock},
      {"a link where the session lock goes",
       [](const fs::path &runtime, const fs::path &) {
         fs::create_symlink("/dev/null", runtime / "Tonwiege V1.21.lock");
       },
       R::Failed, Named::SessionLock},
      {"a file where the temporary folder goes",
       [](const fs::path &, const fs::path &tempDir) {
         fs::remove_all(tempDir);
         std::ofstream(tempDir) << "x";
       },
       R::Failed, Named::TempDir, notMade},
      // Whoever may change the folder could put a link at the recording's
      // name: such a folder is not used at all.
      {"a temporary folder of another user",
       [](const fs::path &, const fs::path &tempDir) {
         EXPECT_EQ(::chown(tempDir.c_str(), ::geteuid() == 0 ? 65534 : 0, static_cast<gid_t>(-1)), 0);
       },
       R::Failed, Named::TempDir,
       notSafe.arg(QStringLiteral("%1"), QStringLiteral("Er gehört einem anderen Benutzer."))},
      {"a temporary folder its group may write to",
       [](const fs::path &, const fs::path &tempDir) { ::chmod(tempDir.c_str(), 0770); }, R::Failed,
       Named::TempDir,
       notSafe.arg(QStringLiteral("%1"),
                   QStringLiteral("Andere Benutzer dürfen in ihm Dateien anlegen und löschen."))},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder root;
    const fs::path runtime = root / "runtime";
    fs::create_directories(runtime);
    const app::TTempPaths paths =
        app::TTempPaths::InFolder(QString::fromStdString((root / "config").string()) + u'/');
    const fs::path tempDir = fs::path(paths.TempDir.toStdString()).parent_path();
    fs::create_directories(tempDir);
    std::ofstream(paths.TempWavFile.toStdString()) << "Aufnahme";
    c.prepare(runtime, tempDir);

    app::TInstanceGuard guard;
    EXPECT_EQ(guard.Take(paths, QString::fromStdString(runtime.string())), c.expected);
    const QString lockMessage = QStringLiteral(
        "Die Sperrdatei \"%1\" konnte nicht angelegt werden!\rOhne sie kann nicht geprüft "
        "werden, ob der Tonwiege bereits läuft. Der Tonwiege wird beendet.");
    switch (c.named) {
    case Named::Nothing:
      EXPECT_TRUE(guard.FailureMessage().isEmpty());
      break;
    case Named::SessionLock:
      EXPECT_EQ(guard.FailureMessage(), lockMessage.arg(QString::fromStdString(
                                            (runtime / "Tonwiege V1.21.lock").string())));
      break;
    case Named::FolderLock:
      EXPECT_EQ(guard.FailureMessage(), lockMessage.arg(paths.TempDir + lockName));
      break;
    case Named::TempDir:
      EXPECT_EQ(guard.FailureMessage(), c.tempDirText.arg(paths.TempDir));
      break;
    }
    if (fs::is_directory(tempDir)) {
      EXPECT_EQ(fs::file_size(paths.TempWavFile.toStdString()), 8u);
    }
    if (c.expected != R::Running)
      continue;
    // A second guard on the same files never gets to run beside the first,
    // whatever its runtime folder.
    app::TInstanceGuard second;
    const QString other = QString::fromStdString((root / "other").string());
    EXPECT_EQ(second.Take(paths, other), R::Failed) << "no such runtime folder";
    fs::create_directories(root / "other");
    EXPECT_EQ(second.Take(paths, other), R::AlreadyRunning);
    guard.Release();
    EXPECT_EQ(second.Take(paths, other), R::Running);
  }
}

// The real program, started twice.
class RunningProgram {
public:
  // Starts the program with the test's environment, changed by `env`
  // (a value of nullopt removes the variable).
  explicit RunningProgram(
      const std::vector<std::pair<std::string, std::optional<std::string>>> &env = {}) {
    const char *binaryDir = std::getenv("TW_BINARY_DIR");
    if (!binaryDir)
      return;
    program_ = std::string(binaryDir) + "/tonwiege";
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('='));
      bool replaced = false;
      for (const auto &[key, value] : env)
        replaced |= key == name;
      if (!replaced)
        vars.push_back(var);
    }
    for (const auto &[key, value] : env)
      if (value)
        vars.push_back(key + "=" + *value);
    std::vector<char *> envp;
    for (auto &var : vars)
      envp.push_back(var.data());
    envp.push_back(nullptr);
    char *argv[] = {program_.data(), nullptr};
    if (posix_spawn(&pid_, program_.c_str(), nullptr, nullptr, argv, envp.data()) != 0)
      pid_ = 0;
  }
  ~RunningProgram() {
    if (pid_ > 0 && !exited_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool Started() const { return pid_ > 0; }
  bool Running() {
    if (exited_)
      return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      exited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return !exited_;
  }
  // The exit code once it has ended by itself within `timeout`; nullopt if
  // it still runs.
  std::optional<int> ExitCode(std::chrono::milliseconds timeout = 20s) {
    WaitUntil([&] { return !Running(); }, timeout);
    return exited_ ? std::optional<int>(exitCode_) : std::nullopt;
  }
  // Whether the program holds `file` open.
  bool HasOpen(const std::filesystem::path &file) const {
    std::error_code ec;
    for (const auto &fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/fd", ec))
      if (std::filesystem::read_symlink(fd.path(), ec) == file)
        return true;
    return false;
  }
  void Terminate() {
    if (Running()) {
      kill(pid_, SIGTERM);
      ExitCode();
    }
  }

private:
  std::string program_;
  pid_t pid_ = 0;
  bool exited_ = false;
  int exitCode_ = -1;
};

TEST_F(LifecycleTest, RecordingFilesAreForTheirOwnerOnly) {
  // A folder and a file left by an earlier version, open to everyone.
  namespace fs = std::filesystem;
  fs::create_directories(paths_.TempDir.toStdString());
  fs::permissions(paths_.TempDir.toStdString(), fs::perms(0755));
  std::ofstream(paths_.TempWavFile.toStdString()) << "alt";
  fs::permissions(paths_.TempWavFile.toStdString(), fs::perms(0644));

  MakeForm();
  ASSERT_TRUE(RecordFor(300ms));
  auto mode = [](const QString &file) {
    return unsigned(fs::status(file.toStdString()).permissions()) & 0777u;
  };
  EXPECT_EQ(mode(paths_.TempDir), 0700u);
  EXPECT_EQ(mode(paths_.TempWavFile), 0600u);
  EXPECT_EQ(mode(paths_.TempMp3File), 0600u);
  EXPECT_TRUE(form_->Mp3Valid());
}

// Things planted at the names of the recording files: the program changes
// nothing outside its folder, whatever stands there.
struct PlantedThing {
  const char *what;
  // Plants it at `name`; returns the victim, which must stay as it was.
  std::function<std::filesystem::path(const std::filesystem::path &name,
                                      const std::filesystem::path &outside)>
      plant;
  const char *reason; // what the start's message says of it
  bool removable;     // the name can be taken back (all but a folder)
};

// Kind, mode and content of whatever is at `path` (links not followed).
std::string Look(const std::filesystem::path &path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0)
    return "missing";
  std::string look = std::to_string(st.st_mode) + ':' + std::to_string(st.st_uid) + ':';
  if (S_ISREG(st.st_mode)) {
    std::ifstream in(path, std::ios::binary);
    look.append(std::istreambuf_iterator<char>(in), {});
  }
  return look;
}

std::vector<PlantedThing> PlantedThings() {
  namespace fs = std::filesystem;
  auto userFile = [](const fs::path &outside, const char *name) {
    const fs::path victim = outside / name;
    std::ofstream(victim) << "Einkaufsliste: Brot, Milch\n";
    fs::permissions(victim, fs::perms(0644));
    return victim;
  };
  return {
      {"a link to the user's notes",
       [=](const fs::path &name, const fs::path &outside) {
         const fs::path victim = userFile(outside, "notizen.txt");
         fs::create_symlink(victim, name);
         return victim;
       },
       "Sie ist ein symbolischer Verweis auf eine andere Datei.", true},
      {"a link to a device",
       [](const fs::path &name, const fs::path &) {
         fs::create_symlink("/dev/zero", name);
         return fs::path("/dev/zero");
       },
       "Sie ist ein symbolischer Verweis auf eine andere Datei.", true},
      {"a pipe",
       [](const fs::path &name, const fs::path &) {
         ::mkfifo(name.c_str(), 0600);
         return name;
       },
       "Sie ist keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe).", true},
      {"a folder with a file in it",
       [](const fs::path &name, const fs::path &) {
         fs::create_directory(name);
         std::ofstream(name / "inhalt.txt") << "bleibt";
         return name / "inhalt.txt";
       },
       "Sie ist keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder eine Pipe).", false},
      {"a second name of the user's diary",
       [=](const fs::path &name, const fs::path &outside) {
         const fs::path victim = userFile(outside, "tagebuch.txt");
         fs::create_hard_link(victim, name);
         return victim;
       },
       "Sie hat einen zweiten Namen (harter Verweis).", true},
  };
}

TEST_F(LifecycleTest, SomethingPlantedAsTheRecordingStopsTheStartAndStaysUntouched) {
  namespace fs = std::filesystem;
  for (const PlantedThing &thing : PlantedThings()) {
    SCOPED_TRACE(thing.what);
    shown_.clear();
    TempFolder outside;
    fs::remove_all(paths_.TempDir.toStdString());
    fs::create_directories(paths_.TempDir.toStdString());
    const fs::path name = paths_.TempWavFile.toStdString();
    const fs::path victim = thing.plant(name, outside.path());
    const std::string before = Look(victim);
    auto &form = MakeForm(false);
    EXPECT_FALSE(form.StartupOk());
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0], QStringLiteral("Die temporäre Aufnahmedatei \"%1\" ist nicht sicher "
                                            "und wird nicht benutzt!\r%2\rDer Tonwiege wird "
                                            "beendet.")
                                 .arg(paths_.TempWavFile, QString::fromUtf8(thing.reason)));
    CloseForm();
    EXPECT_EQ(Look(victim), before);
    EXPECT_TRUE(fs::exists(fs::symlink_status(name))) << "a failed start removes nothing";
  }
}

TEST_F(LifecycleTest, SomethingPlantedAsTheMp3IsRemovedNotFollowed) {
  namespace fs = std::filesystem;
  for (const PlantedThing &thing : PlantedThings()) {
    SCOPED_TRACE(thing.what);
    shown_.clear();
    TempFolder outside;
    fs::remove_all(paths_.TempDir.toStdString());
    fs::create_directories(paths_.TempDir.toStdString());
    const fs::path name = paths_.TempMp3File.toStdString();
    const fs::path victim = thing.plant(name, outside.path());
    const std::string before = Look(victim);
    MakeForm();
    ASSERT_TRUE(form_->StartupOk());
    if (thing.removable) {
      ASSERT_TRUE(RecordFor(300ms));
      EXPECT_TRUE(Messages().empty());
      struct stat st {};
      ASSERT_EQ(::lstat(name.c_str(), &st), 0);
      EXPECT_TRUE(S_ISREG(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0600u);
      EXPECT_EQ(st.st_nlink, 1u);
    } else {
      // Nothing can take its place: no recording starts.
      PressKey(kStrgA);
      ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }));
      EXPECT_EQ(Messages()[0], QStringLiteral("Der Konverter konnte nicht gestartet werden!"));
      EXPECT_EQ(form_->AudioState(), TAudioState::arsIdle);
    }
    Answer(util::MsgResult::No); // do not save
    CloseForm();
    if (victim != name) {
      EXPECT_EQ(Look(victim), before);
    }
  }
}

TEST(ProgramTest, SecondStartEndsAtOnce) {
  const auto tempDir = std::filesystem::path(std::getenv("XDG_CONFIG_HOME")) / "Tonwiege";
  RunningProgram first;
  ASSERT_TRUE(first.Started());
  // Its window exists once it holds the temporary WAV file open.
  ASSERT_TRUE(WaitUntil([&] { return first.HasOpen(tempDir / "bass.wav.tmp"); }));

  RunningProgram second;
  EXPECT_EQ(second.ExitCode(), std::optional<int>(0));
  EXPECT_TRUE(first.Running()) << "the first instance must still run";
  first.Terminate();
}

// A second start that does not see the first one's session lock (another
// runtime folder, or none) still finds the temporary files taken, and ends
// without touching the first one's recording.
TEST(ProgramTest, SecondStartNeverTouchesTheFirstOnesRecording) {
  namespace fs = std::filesystem;
  const fs::path tempDir = fs::path(std::getenv("XDG_CONFIG_HOME")) / "Tonwiege";
  TempFolder otherRuntime;
  fs::permissions(otherRuntime.path(), fs::perms::owner_all);
  struct Case {
    const char *what;
    std::optional<std::string> runtimeFolder;
  };
  const Case cases[] = {
      {"the same runtime folder", std::string(std::getenv("XDG_RUNTIME_DIR"))},
      {"another runtime folder", otherRuntime.path().string()},
      {"no runtime folder set", std::nullopt},
  };
  // Without a runtime folder the program makes its own below $TMPDIR.
  TempFolder otherTmp;
  fs::remove_all(tempDir); // what an earlier, killed start left
  RunningProgram first;
  ASSERT_TRUE(first.Started());
  // Its window is made once it holds the temporary WAV file open and has
  // published its command channel (after it has looked at what an earlier
  // run left in that file, so the write below is not taken for that).
  ASSERT_TRUE(WaitUntil([&] {
    return first.HasOpen(tempDir / "bass.wav.tmp") &&
           fs::exists(tempDir / "Tonwiege V1.21.channel");
  }));
  // A recording in progress, as far as the files go.
  const std::string recording = "RIFF....WAVEfmt  a recording in progress";
  std::ofstream(tempDir / "bass.wav.tmp", std::ios::binary) << recording;

  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RunningProgram second(
        {{"XDG_RUNTIME_DIR", c.runtimeFolder}, {"TMPDIR", otherTmp.path().string()}});
    ASSERT_TRUE(second.Started());
    EXPECT_EQ(second.ExitCode(), std::optional<int>(0));
    EXPECT_EQ(fs::file_size(tempDir / "bass.wav.tmp"), recording.size());
    EXPECT_TRUE(first.Running());
  }
  first.Terminate();
}
} // namespace
} // namespace tw::test
