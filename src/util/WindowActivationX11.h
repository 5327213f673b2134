#pragma once
// Window activation on X11: the toolkit's raise and activation, then the
// window manager's activation as a pager asks for it, which a window
// manager grants even to a program the user has not touched lately (the
// request is the user's own wish: a second start, a help key).

#include "util/WindowActivation.h"

namespace tw::util {

class TWindowActivationX11 : public TWindowActivation {
public:
  bool UsesTokens() const override { return false; }
  QString RequestToken(QWindow *) override { return {}; }
  TActivationResult Activate(QWindow *AWindow, const QString &AToken) override;
};

} // namespace tw::util
