#pragma once
// Helpers of the window tests under the private X server: real windows of
// the fake editor program, and window states read straight from the server.

#include "util/WindowSearch.h"

#include <QString>
#include <QStringList>
#include <filesystem>
#include <sys/types.h>
#include <vector>

namespace tw::test {

// Starts `program` with `arguments` (no shell; output to /dev/null);
// returns its process id, or -1.
pid_t SpawnQuiet(const QString &program, const QStringList &arguments);
// Ends a process this test started (SIGTERM, then SIGKILL) and reaps it if
// it is our child.
void EndProcess(pid_t pid);

// One window of the fake editor program with a fixed title; its process
// ends with this object, which waits until the window manager has let go of
// the window (the next client may get the same window id).
class TTestWindow {
public:
  explicit TTestWindow(const QString &title);
  ~TTestWindow();
  TTestWindow(const TTestWindow &) = delete;
  TTestWindow &operator=(const TTestWindow &) = delete;

  // Waits until the window manager has taken on a window with exactly this
  // title and it is visible; returns it, or 0 when none came.
  util::TWindowHandle WaitForHandle() const;
  // Asks the program to hide (withdraw) its window.
  void Hide() const;

private:
  QString title_;
  pid_t pid_ = -1;
  mutable util::TWindowHandle handle_ = 0;
};

// The log the fake editor writes when started as an editor (its
// TW_FAKE_EDITOR_LOG): one entry per start, its process id and then its
// arguments.
std::vector<QStringList> FakeEditorStarts(const std::filesystem::path &log);

// Waits until `window` no longer exists and the window manager no longer
// lists it.
bool WaitUntilWindowGone(util::TWindowHandle window);

// The window's WM_STATE says it is minimised.
bool IsIconic(util::TWindowHandle window);
// The window is mapped and so are all its ancestors.
bool IsViewable(util::TWindowHandle window);
// Asks the window manager to minimise the window, as its own program would
// (WM_CHANGE_STATE).
void Iconify(util::TWindowHandle window);

} // namespace tw::test
