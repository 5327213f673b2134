#pragma once
// Window activation where the toolkit has no display server behind it
// (offscreen): its own raise and activation, nothing else.

#include "util/WindowActivation.h"

namespace tw::util {

class TWindowActivationPlain : public TWindowActivation {
public:
  bool UsesTokens() const override { return false; }
  QString RequestToken(QWindow *) override { return {}; }
  TActivationResult Activate(QWindow *AWindow, const QString &AToken) override;
};

} // namespace tw::util
