/*
 * Picks the activation implementation from the toolkit's platform name, and takes the launcher's
 * activation token out of the environment.
 */
#include "util/WindowActivation.h"

#include "util/WindowActivationPlain.h"
#include "util/WindowActivationWayland.h"
#include "util/WindowActivationX11.h"

#include <QGuiApplication>

namespace tw::util {

std::unique_ptr<TWindowActivation> CreateWindowActivation() {
  const QString platform = QGuiApplication::platformName();
  if (platform == QStringLiteral("xcb"))
    return std::make_unique<TWindowActivationX11>();
  // Matched by prefix, so any platform name beginning with wayland gets the token-based
  // implementation.
  if (platform.startsWith(QStringLiteral("wayland")))
    return std::make_unique<TWindowActivationWayland>();
  return std::make_unique<TWindowActivationPlain>();
}

QString TakeLauncherActivationToken() {
  for (const char *name : {"XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID"}) {
    const QString token = qEnvironmentVariable(name).trimmed();
    // Unset before the emptiness check, so an empty variable is removed too; once
    // XDG_ACTIVATION_TOKEN yields a token, DESKTOP_STARTUP_ID is left in place.
    qunsetenv(name);
    if (!token.isEmpty())
      return token;
  }
  return {};
}

} // namespace tw::util
