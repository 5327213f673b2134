/*
 * Activation without a display server: the toolkit's raise and activation, with no tokens.
 */
#include "util/WindowActivationPlain.h"

#include <QWindow>

namespace tw::util {

TActivationResult TWindowActivationPlain::Activate(QWindow *AWindow, const QString &) {
  if (AWindow) {
    AWindow->raise();
    AWindow->requestActivate();
  }
  // Requested even for a null window, which is left alone; the token is ignored.
  return TActivationResult::Requested;
}

} // namespace tw::util
