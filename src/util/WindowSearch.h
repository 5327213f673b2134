#pragma once
// Top-level windows of the X display: list them with their captions, find
// one by the end of its caption, and bring one to the front.
//
// Everything fails softly: without an X display (offscreen, a Wayland
// session without XWayland, an X server that has gone) there are no
// windows, nothing is found and nothing is activated.  Under XWayland only
// the windows of X clients are seen.

#include <QString>
#include <cstdint>
#include <functional>
#include <vector>

namespace tw::util {

// An X window id; 0 means none.
using TWindowHandle = uint32_t;

struct TTopLevelWindow {
  TWindowHandle Handle = 0;
  QString Caption; // _NET_WM_NAME, else WM_NAME; never empty in a listing
};

enum class TWindowScope {
  // Windows the user can reach: the window manager's client windows, also
  // minimised ones (without a window manager: the mapped top-level windows).
  Managed,
  // Also top-level windows that are hidden (withdrawn), such as a program's
  // main window while it sits in the notification area.
  WithHidden,
};

// The top-level client windows with a non-empty caption, the topmost first
// (the window manager's stacking list, else its client list, else the root
// window's children).  Empty without a display.
std::vector<TTopLevelWindow> ListTopLevelWindows(TWindowScope scope = TWindowScope::Managed);

// True when the first occurrence of `AText` in `ACaption` is the one that
// ends the caption.  "Notizen - Tonwiege V1.21" ends with "Tonwiege V1.21";
// "Tonwiege V1.21 - Tonwiege V1.21" does not count, since the text occurs
// earlier.  An empty text matches nothing.
bool CaptionEndsWithText(const QString &ACaption, const QString &AText);

// The first top-level window (topmost first, hidden ones included) whose
// caption ends with `AText` by the rule of CaptionEndsWithText; 0 if none.
TWindowHandle FindWindowByCaption(const QString &AText);

// The first window of `scope` whose caption satisfies `matches`; 0 if none.
TWindowHandle FindTopLevelWindow(const std::function<bool(const QString &caption)> &matches,
                                 TWindowScope scope = TWindowScope::Managed);

// The window the window manager reports as active (_NET_ACTIVE_WINDOW);
// without such a window manager, the top-level window holding the input
// focus.  0 when there is none or no display.
TWindowHandle ActiveWindow();

// Restores a minimised window, asks the window manager to activate it (a
// _NET_ACTIVE_WINDOW request, as a pager sends it) and raises it; without a
// window manager it is raised and given the input focus directly.  True
// when it is the active window afterwards, checked for up to about a
// second.  False for 0, a window that does not exist, a hidden (withdrawn)
// window, which stays hidden, or no display.
bool ForceForegroundWindow(TWindowHandle AHandle);

} // namespace tw::util
