#include "util/WindowActivationX11.h"

#include "util/WindowSearch.h"

#include <QWindow>

namespace tw::util {

TActivationResult TWindowActivationX11::Activate(QWindow *AWindow, const QString &) {
  if (!AWindow)
    return TActivationResult::AttentionOnly;
  AWindow->raise();
  AWindow->requestActivate();
  if (ForceForegroundWindow(static_cast<TWindowHandle>(AWindow->winId())))
    return TActivationResult::Requested;
  // Refused: the window manager may still let the user find it by its mark.
  AWindow->alert(0);
  return TActivationResult::AttentionOnly;
}

} // namespace tw::util
