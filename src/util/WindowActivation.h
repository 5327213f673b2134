#pragma once
// Bringing the program's own windows to the front, and the activation
// tokens that let one process hand the focus to another.  One
// implementation per display server, chosen in CreateWindowActivation by the
// toolkit's platform:
//
// - X11: the toolkit's raise and activation, then the window manager's
//   activation as a pager asks for it (ForceForegroundWindow).  X11 needs no
//   tokens.
// - Wayland: only the compositor moves the focus, and only for a client that
//   shows an xdg-activation token it handed out.  A second start passes its
//   token (from its launcher's XDG_ACTIVATION_TOKEN, or one it asks for
//   itself) to the running instance, which activates its window with it.
//   Without a token the window asks the compositor itself, which most
//   compositors answer by marking the window as wanting attention.
// - Anything else (offscreen): the toolkit's raise and activation only.

#include <QString>

#include <memory>

class QWindow;

namespace tw::util {

enum class TActivationResult {
  Requested,     // the display server was asked to raise and focus the window
  AttentionOnly, // no way to take the focus: the window asks for attention
};

class TWindowActivation {
public:
  virtual ~TWindowActivation() = default;

  // True when another process's window can only be brought to the front
  // with a token (Wayland).
  virtual bool UsesTokens() const = 0;

  // A fresh token from the display server, tied to `AWindow` when given (a
  // shown window of ours).  Empty where tokens are not used or the display
  // server gives none.
  virtual QString RequestToken(QWindow *AWindow = nullptr) = 0;

  // Raises `AWindow` (ours, shown) and asks for the focus.  `AToken`: the
  // token a starting process handed on, or empty.
  virtual TActivationResult Activate(QWindow *AWindow, const QString &AToken) = 0;
};

// The implementation for the toolkit's platform; needs a QGuiApplication.
std::unique_ptr<TWindowActivation> CreateWindowActivation();

// The token the launcher of this process passed in its environment
// (XDG_ACTIVATION_TOKEN, or DESKTOP_STARTUP_ID as X11 launchers name it),
// taken out of the environment so that no program started later reuses it.
QString TakeLauncherActivationToken();

} // namespace tw::util
