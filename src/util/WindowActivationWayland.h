#pragma once
// Window activation on Wayland through the xdg-activation protocol, spoken
// on the toolkit's own connection to the compositor (the surface to
// activate lives there).  Each call binds the protocol on a private event
// queue and lets it go again, so nothing here runs between calls and the
// toolkit's own event handling is never touched.

#include "util/WindowActivation.h"

namespace tw::util {

class TWindowActivationWayland : public TWindowActivation {
public:
  bool UsesTokens() const override { return true; }
  QString RequestToken(QWindow *AWindow = nullptr) override;
  TActivationResult Activate(QWindow *AWindow, const QString &AToken) override;
};

} // namespace tw::util
