// The main window on a real X server: hiding in the notification area and
// coming back, a later start bringing it to the front, and a help document
// that is already open.  A private Xvfb with openbox and trayer as
// the tray host (scripts/test-x-server.sh), the real engine against the
// private sound server, the real program as the second start.
//
// This test is built into a folder of its own (see CMakeLists.txt): that
// folder is its program folder, where it puts the help text.

#include "AppTestSupport.h"
#include "CommandChannelSupport.h"
#include "XTestWindows.h"

#include "settings/InstanceMutex.h"
#include "settings/VkRegistry.h"
#include "settings/WatchRegistrySettings.h"
#include "util/HelpDocuments.h"
#include "util/Launch.h"
#include "util/ProgramInfo.h"
#include "util/SpecialFolders.h"
#include "util/WindowSearch.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QSystemTrayIcon>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using app::TAudioState;
using util::TWindowHandle;

inline constexpr Key kStrgF4{Qt::Key_F4, Qt::ControlModifier}; // In Symbolablage minimieren

TWindowHandle HandleOf(const QWidget *window) {
  return static_cast<TWindowHandle>(window->winId());
}

// The window manager names it active, and the toolkit knows it too.
bool IsActive(const QWidget *window) {
  return util::ActiveWindow() == HandleOf(window) && QApplication::activeWindow() == window;
}

// Position of a window in the stacking order, 0 = topmost; -1 if not shown.
int StackingPosition(TWindowHandle window) {
  const auto windows = util::ListTopLevelWindows(util::TWindowScope::Managed);
  for (size_t i = 0; i < windows.size(); ++i) {
    if (windows[i].Handle == window)
      return static_cast<int>(i);
  }
  return -1;
}

class WindowXTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    ASSERT_EQ(QApplication::platformName(), QStringLiteral("xcb"))
        << "run through test-x-server.sh";
  }

  QSystemTrayIcon *Cti() const { return Widget<QSystemTrayIcon>("Cti"); }
  QTimer *TimerCtiHint() const { return Widget<QTimer>("TimerCtiHint"); }
  QString Hint(const char *stateWord) const {
    return QStringLiteral("%1 - %2 [%3]")
        .arg(util::ProgramTitle(), QString::fromLatin1(stateWord),
             Widget<QLabel>("LblPos")->text());
  }
  // Waits for the tray host started with the X server.
  static bool TrayIsThere() {
    return ProcessUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20s);
  }
  // Hides the window in the notification area with Strg+F4, and waits
  // until the toolkit has seen the focus go (a user takes longer than that
  // to bring it back).
  bool HideInTray(const app::TForm1_TW &form) {
    PressKey(kStrgF4);
    return ProcessUntil([&] {
             return !form.isVisible() && QGuiApplication::focusWindow() != form.windowHandle();
           }) &&
           Cti()->isVisible() && TimerCtiHint()->isActive();
  }
  bool ShownAndActive(const app::TForm1_TW &form) {
    return ProcessUntil([&] { return form.isVisible() && IsActive(&form); });
  }
};

TEST_F(WindowXTest, HiddenDuringARecordingTheTooltipFollowsUntilTheMenuRestores) {
  ASSERT_TRUE(TrayIsThere());
  auto &form = MakeForm();
  EXPECT_FALSE(Cti()->isVisible()) << "no icon while the window is shown";
  EXPECT_FALSE(form.windowIcon().isNull());
  EXPECT_FALSE(Cti()->icon().isNull());

  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(HideInTray(form));
  const QString prefix = util::ProgramTitle() + QStringLiteral(" - Aufnahme [");
  const QString first = Cti()->toolTip();
  EXPECT_TRUE(first.startsWith(prefix)) << first.toStdString();
  // The time display goes on, and the tooltip with it.
  ASSERT_TRUE(ProcessUntil([&] { return Cti()->toolTip() != first; }));
  EXPECT_TRUE(Cti()->toolTip().startsWith(prefix)) << Cti()->toolTip().toStdString();
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);

  // The recording ends while the window is hidden (as a timed one does).
  form.StopRecording();
  EXPECT_EQ(Cti()->toolTip(), Hint("Bereit"));
  EXPECT_TRUE(Cti()->isVisible());

  auto *restore = Action("PM_Cti_Restore");
  EXPECT_EQ(restore->text(), QStringLiteral("&Fenster wiederherstellen"));
  restore->trigger();
  ASSERT_TRUE(ShownAndActive(form));
  EXPECT_FALSE(Cti()->isVisible());
  EXPECT_FALSE(TimerCtiHint()->isActive());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowXTest, ClickOnTheIconRestoresTheWindow) {
  ASSERT_TRUE(TrayIsThere());
  auto &form = MakeForm();
  ASSERT_TRUE(HideInTray(form));
  EXPECT_EQ(Cti()->toolTip(), Hint("Bereit"));
  // What the tray host reports for a left click.
  emit Cti()->activated(QSystemTrayIcon::Trigger);
  ASSERT_TRUE(ShownAndActive(form));
  EXPECT_FALSE(Cti()->isVisible());
  EXPECT_FALSE(TimerCtiHint()->isActive());
}

TEST_F(WindowXTest, ClosingWhileHiddenRemovesTheIconAndEndsTheProgram) {
  ASSERT_TRUE(TrayIsThere());
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  ASSERT_TRUE(HideInTray(form));

  // The program's own loop, as its entry runs it: the close must end it.
  bool loopEndedByClose = true;
  QTimer giveUp;
  giveUp.setSingleShot(true);
  QObject::connect(&giveUp, &QTimer::timeout, [&] {
    loopEndedByClose = false;
    QCoreApplication::quit();
  });
  giveUp.start(20s);
  QTimer::singleShot(
      0, [] { settings::WriteRegistrySettings(util::ProgramName(), settings::CloseSettings({})); });
  QApplication::exec();
  giveUp.stop();
  EXPECT_TRUE(loopEndedByClose);
  EXPECT_FALSE(Cti()->isVisible());
  EXPECT_FALSE(TimerCtiHint()->isActive());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(WindowXTest, SecondStartWhileHiddenRestoresTheWindow) {
  ASSERT_TRUE(TrayIsThere());
  // This test stands in for the running program: it holds the lock and
  // listens on the channel.
  settings::TInstanceMutex lock;
  ASSERT_EQ(lock.Create(util::ProgramTitle()), settings::TInstanceMutex::Result::Created);
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  ASSERT_TRUE(HideInTray(form));

  const QString program = qEnvironmentVariable("TW_BINARY_DIR") + QStringLiteral("/tonwiege");
  const CommandResult second = test::Run({program.toStdString()});
  EXPECT_EQ(second.exitCode, 0);
  ASSERT_TRUE(ShownAndActive(form));
  EXPECT_FALSE(Cti()->isVisible());
  EXPECT_FALSE(TimerCtiHint()->isActive());
}

TEST_F(WindowXTest, BringToFrontRestoresAMinimisedWindow) {
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  form.showMinimized(); // the window's own minimise button
  const TWindowHandle handle = HandleOf(&form);
  ASSERT_TRUE(ProcessUntil([&] { return IsIconic(handle) && !IsActive(&form); }));
  EXPECT_FALSE(Cti()->isVisible()) << "minimising is no hiding in the tray";

  ASSERT_TRUE(settings::WriteRegistrySettings(util::ProgramName(), settings::SetFocusSettings({})));
  EXPECT_TRUE(
      ProcessUntil([&] { return !form.isMinimized() && !IsIconic(handle) && IsActive(&form); }));
}

TEST_F(WindowXTest, BringToFrontRaisesTheWindowAndThenItsDialog) {
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  QDialog dialog(&form);
  dialog.setWindowTitle(QStringLiteral("Ein Dialog"));
  dialog.resize(300, 200);
  dialog.show();
  ASSERT_TRUE(ProcessUntil([&] { return IsActive(&dialog); }));
  TTestWindow other(QStringLiteral("Anderes Fenster"));
  const TWindowHandle otherHandle = other.WaitForHandle();
  ASSERT_NE(otherHandle, 0u);
  // The call waits less than a loaded window manager may take.
  util::ForceForegroundWindow(otherHandle);
  ASSERT_TRUE(ProcessUntil([&] { return util::ActiveWindow() == otherHandle; }));

  ASSERT_TRUE(settings::WriteRegistrySettings(util::ProgramName(), settings::SetFocusSettings({})));
  ASSERT_TRUE(ProcessUntil([&] { return IsActive(&dialog); }));
  // The dialog ends on top of its main window, both above the other window
  // (the tray host's panel may stay above all of them).
  const int dialogAt = StackingPosition(HandleOf(&dialog));
  const int formAt = StackingPosition(HandleOf(&form));
  const int otherAt = StackingPosition(otherHandle);
  EXPECT_GE(dialogAt, 0);
  EXPECT_GT(formAt, dialogAt);
  EXPECT_LT(formAt, otherAt);
}

TEST_F(WindowXTest, SecondF1BringsTheOpenHelpToTheFront) {
  TempFolder temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  fs::create_symlink(TW_FAKE_EDITOR, bin / "gedit");
  const fs::path log = temp / "editor.log";
  ScopedEnv path("PATH", bin.string());
  ScopedEnv editorLog("TW_FAKE_EDITOR_LOG", log.string());
  // The help text beside the program, as an installation has it.
  const fs::path document = fs::path(util::ProgramFolder().toStdString()) / util::kHelpDocumentName;
  std::ofstream(document) << "# Hilfe\n";
  struct RemoveDocument {
    fs::path file;
    ~RemoveDocument() { fs::remove(file); }
  } removeDocument{document};

  auto &form = MakeForm();
  PressKey({Qt::Key_F1});
  ASSERT_TRUE(ProcessUntil([&] { return FakeEditorStarts(log).size() == 1; }));
  const QStringList start = FakeEditorStarts(log).front();
  struct EndEditor {
    pid_t pid;
    TWindowHandle window = 0;
    ~EndEditor() {
      EndProcess(pid);
      if (window != 0)
        WaitUntilWindowGone(window);
    }
  } endEditor{start.value(0).toInt()};
  EXPECT_EQ(start.mid(1), QStringList{QString::fromStdString(document.string())});
  TWindowHandle editor = 0;
  ASSERT_TRUE(ProcessUntil([&] {
    editor = util::FindTopLevelWindow([&](const QString &caption) {
      return util::EditorTitleShowsDocument(caption, QString::fromStdString(document.string()));
    });
    return editor != 0 && IsViewable(editor);
  }));
  endEditor.window = editor;
  ASSERT_TRUE(ProcessUntil([&] { return util::ActiveWindow() == editor; }))
      << "the editor shows the help in front";

  // Back in the program, F1 again: the open document comes to the front.
  util::ForceForegroundWindow(HandleOf(&form));
  ASSERT_TRUE(ProcessUntil([&] { return IsActive(&form); }));
  PressKey({Qt::Key_F1});
  EXPECT_TRUE(ProcessUntil([&] { return util::ActiveWindow() == editor; }));
  ProcessFor(300ms);
  EXPECT_EQ(FakeEditorStarts(log).size(), 1u) << "the editor is not started again";
}

} // namespace
} // namespace tw::test
