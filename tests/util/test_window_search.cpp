// Window search, activation and the editor hand-over against real windows
// on a private X server (run through scripts/test-x-server.sh), with openbox
// and, for the suite WindowSearchNoWm, without any window manager.

#include "util/Launch.h"
#include "util/WindowSearch.h"

#include "TestSupport.h"
#include "XTestWindows.h"

#include <QCoreApplication>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

namespace fs = std::filesystem;
using test::IsIconic;
using test::IsViewable;
using test::TTestWindow;
using test::WaitUntil;

const QString kTitle = QStringLiteral("Tonwiege V1.21");

bool WindowManagerRuns() { return qEnvironmentVariable("TW_X_WM") != QStringLiteral("none"); }

#define REQUIRE_WINDOW_MANAGER(wanted)                                                             \
  do {                                                                                             \
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through test-x-server.sh";        \
    if (WindowManagerRuns() != (wanted))                                                           \
      GTEST_SKIP() << "for a run " << ((wanted) ? "with" : "without") << " window manager";        \
  } while (false)

bool BecomesActive(TWindowHandle window) {
  return WaitUntil([window] { return ActiveWindow() == window; }, std::chrono::seconds(30));
}

TEST(WindowSearchX, FirstOccurrenceOfTheTextMustEndTheCaption) {
  REQUIRE_WINDOW_MANAGER(true);
  // The search text twice: the first occurrence is in the middle.
  TTestWindow twice(kTitle + QStringLiteral(" - Kopie von ") + kTitle);
  const TWindowHandle twiceHandle = twice.WaitForHandle();
  ASSERT_NE(twiceHandle, 0u);
  EXPECT_EQ(FindWindowByCaption(kTitle), 0u);

  TTestWindow exact(kTitle);
  const TWindowHandle exactHandle = exact.WaitForHandle();
  ASSERT_NE(exactHandle, 0u);
  EXPECT_EQ(FindWindowByCaption(kTitle), exactHandle);
  EXPECT_EQ(FindWindowByCaption(QStringLiteral("V1.21")), exactHandle);
  EXPECT_EQ(FindWindowByCaption(QString()), 0u);
}

TEST(WindowSearchX, HiddenWindowIsFoundByCaptionButNotShown) {
  REQUIRE_WINDOW_MANAGER(true);
  // Like the main window while it sits in the notification area: a second
  // start must still find it.
  const QString title = QStringLiteral("Versteckt - ") + kTitle;
  TTestWindow window(title);
  const TWindowHandle handle = window.WaitForHandle();
  ASSERT_NE(handle, 0u);
  window.Hide();
  const auto managed = [handle] {
    for (const TTopLevelWindow &listed : ListTopLevelWindows(TWindowScope::Managed)) {
      if (listed.Handle == handle)
        return true;
    }
    return false;
  };
  // Once the window manager has let go of it, it sits below the root again.
  ASSERT_TRUE(WaitUntil(
      [&] { return !IsViewable(handle) && !managed() && FindWindowByCaption(title) == handle; }));
  EXPECT_FALSE(ForceForegroundWindow(handle));
  EXPECT_FALSE(IsViewable(handle)) << "only its own program may show it again";
}

TEST(WindowSearchX, ActivationBringsWindowsToFrontAndRestoresMinimisedOnes) {
  REQUIRE_WINDOW_MANAGER(true);
  TTestWindow first(QStringLiteral("Erstes Fenster"));
  TTestWindow second(QStringLiteral("Zweites Fenster"));
  const TWindowHandle a = first.WaitForHandle();
  const TWindowHandle b = second.WaitForHandle();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);

  // The window manager may still be settling the focus of the windows it
  // has just taken on, so the tests wait for the state to arrive.
  EXPECT_TRUE(ForceForegroundWindow(a));
  EXPECT_TRUE(BecomesActive(a));
  EXPECT_TRUE(ForceForegroundWindow(b));
  EXPECT_TRUE(BecomesActive(b));
  EXPECT_TRUE(ForceForegroundWindow(b)) << "already active";

  test::Iconify(a);
  ASSERT_TRUE(WaitUntil([a] { return IsIconic(a); }));
  EXPECT_TRUE(ForceForegroundWindow(a));
  EXPECT_TRUE(BecomesActive(a));
  EXPECT_FALSE(IsIconic(a));
  EXPECT_TRUE(IsViewable(a));

  EXPECT_FALSE(ForceForegroundWindow(0));
}

TEST(WindowSearchX, GoneWindowCannotBeActivated) {
  REQUIRE_WINDOW_MANAGER(true);
  TWindowHandle handle = 0;
  {
    TTestWindow window(QStringLiteral("Gleich weg"));
    handle = window.WaitForHandle();
    ASSERT_NE(handle, 0u);
  }
  ASSERT_TRUE(WaitUntil([&] { return FindWindowByCaption(QStringLiteral("Gleich weg")) == 0; }));
  EXPECT_FALSE(ForceForegroundWindow(handle));
}

TEST(WindowSearchNoWm, FindsAndFocusesTopLevelWindowsDirectly) {
  REQUIRE_WINDOW_MANAGER(false);
  TTestWindow twice(kTitle + QStringLiteral(" - Kopie von ") + kTitle);
  TTestWindow exact(kTitle);
  const TWindowHandle twiceHandle = twice.WaitForHandle();
  const TWindowHandle exactHandle = exact.WaitForHandle();
  ASSERT_NE(twiceHandle, 0u);
  ASSERT_NE(exactHandle, 0u);
  EXPECT_EQ(FindWindowByCaption(kTitle), exactHandle);

  EXPECT_TRUE(ForceForegroundWindow(twiceHandle));
  EXPECT_EQ(ActiveWindow(), twiceHandle);
  EXPECT_TRUE(ForceForegroundWindow(exactHandle));
  EXPECT_EQ(ActiveWindow(), exactHandle);

  // Hidden: still found by its caption, no longer among the reachable ones.
  exact.Hide();
  ASSERT_TRUE(WaitUntil([&] { return !IsViewable(exactHandle); }));
  EXPECT_EQ(FindWindowByCaption(kTitle), exactHandle);
  for (const TTopLevelWindow &window : ListTopLevelWindows(TWindowScope::Managed))
    EXPECT_NE(window.Handle, exactHandle);
}

TEST(OpenTextInEditorX, SecondOpenBringsTheEditorWindowBackInsteadOfStartingAgain) {
  REQUIRE_WINDOW_MANAGER(true);
  test::TempFolder temp;
  const fs::path bin = temp / "bin";
  const fs::path folder = temp / "Mein Ordner mit Leerzeichen";
  fs::create_directories(bin);
  fs::create_directories(folder);
  fs::create_symlink(TW_FAKE_EDITOR, bin / "gedit");
  const fs::path document = folder / "Tonwiege-Hilfe.txt";
  std::ofstream(document) << "Hilfe\n";
  const fs::path log = temp / "editor.log";
  test::ScopedEnv path("PATH", bin.string());
  test::ScopedEnv editorLog("TW_FAKE_EDITOR_LOG", log.string());
  const QString documentPath = QString::fromStdString(document.string());

  TEditorAction action = TEditorAction::None;
  ASSERT_TRUE(OpenTextInEditor(documentPath, &action));
  EXPECT_EQ(action, TEditorAction::StartedEditor);
  ASSERT_TRUE(WaitUntil([&] { return test::FakeEditorStarts(log).size() == 1; }));
  const QStringList start = test::FakeEditorStarts(log).front();
  const pid_t editorPid = start.value(0).toInt();
  struct EndEditor {
    pid_t pid;
    TWindowHandle window = 0;
    ~EndEditor() {
      test::EndProcess(pid);
      if (window != 0)
        test::WaitUntilWindowGone(window);
    }
  } endEditor{editorPid};
  // One argument, the full path, spaces and all.
  EXPECT_EQ(start.mid(1), QStringList{documentPath});

  TWindowHandle editor = 0;
  ASSERT_TRUE(WaitUntil([&] {
    editor = FindTopLevelWindow(
        [&](const QString &caption) { return EditorTitleShowsDocument(caption, documentPath); });
    return editor != 0 && IsViewable(editor);
  }));
  endEditor.window = editor;

  // The user works in another window and minimises the editor.
  TTestWindow other(QStringLiteral("Anderes Fenster"));
  const TWindowHandle otherHandle = other.WaitForHandle();
  ASSERT_NE(otherHandle, 0u);
  // The call waits less than a loaded window manager may take.
  ForceForegroundWindow(otherHandle);
  ASSERT_TRUE(BecomesActive(otherHandle));
  test::Iconify(editor);
  ASSERT_TRUE(WaitUntil([&] { return IsIconic(editor); }));

  ASSERT_TRUE(OpenTextInEditor(documentPath, &action));
  EXPECT_EQ(action, TEditorAction::BroughtToFront);
  EXPECT_TRUE(BecomesActive(editor));
  EXPECT_FALSE(IsIconic(editor));
  EXPECT_EQ(test::FakeEditorStarts(log).size(), 1u);
}

} // namespace
} // namespace tw::util
