#include "util/WindowActivationWayland.h"

#include "xdg-activation-v1-client-protocol.h"

#include <QGuiApplication>
#include <QWindow>
#include <qpa/qplatformnativeinterface.h>

#include <wayland-client.h>

#include <cstring>

namespace tw::util {

namespace {

// The toolkit's connection and a window's surface, as its platform plugin
// hands them out (the names are the plugin's own).
wl_display *ToolkitDisplay() {
  QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
  if (!native)
    return nullptr;
  return static_cast<wl_display *>(native->nativeResourceForIntegration("wl_display"));
}

wl_surface *SurfaceOf(QWindow *AWindow) {
  QPlatformNativeInterface *native = QGuiApplication::platformNativeInterface();
  if (!native || !AWindow || !AWindow->handle())
    return nullptr;
  return static_cast<wl_surface *>(native->nativeResourceForWindow("surface", AWindow));
}

// The activation global, bound on an event queue of our own.  Everything
// it made goes with it.
class TActivationClient {
public:
  explicit TActivationClient(wl_display *ADisplay) : display_(ADisplay) {
    if (!display_)
      return;
    queue_ = wl_display_create_queue(display_);
    wrapper_ = static_cast<wl_display *>(wl_proxy_create_wrapper(display_));
    if (!queue_ || !wrapper_)
      return;
    wl_proxy_set_queue(reinterpret_cast<wl_proxy *>(wrapper_), queue_);
    registry_ = wl_display_get_registry(wrapper_);
    static const wl_registry_listener listener = {&TActivationClient::Global,
                                                  &TActivationClient::GlobalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    wl_display_roundtrip_queue(display_, queue_);
  }
  ~TActivationClient() {
    if (activation_)
      xdg_activation_v1_destroy(activation_);
    if (registry_)
      wl_registry_destroy(registry_);
    if (wrapper_)
      wl_proxy_wrapper_destroy(wrapper_);
    if (display_)
      wl_display_flush(display_);
    if (queue_)
      wl_event_queue_destroy(queue_);
  }
  TActivationClient(const TActivationClient &) = delete;
  TActivationClient &operator=(const TActivationClient &) = delete;

  bool Ok() const { return activation_ != nullptr; }

  // A token from the compositor; empty when it gives none.
  QString Token(wl_surface *ASurface) {
    if (!activation_)
      return {};
    xdg_activation_token_v1 *token = xdg_activation_v1_get_activation_token(activation_);
    if (!token)
      return {};
    static const xdg_activation_token_v1_listener listener = {&TActivationClient::Done};
    xdg_activation_token_v1_add_listener(token, &listener, this);
    xdg_activation_token_v1_set_app_id(token, "tonwiege");
    if (ASurface)
      xdg_activation_token_v1_set_surface(token, ASurface);
    xdg_activation_token_v1_commit(token);
    // The compositor answers a commit at once; a few round trips allow for
    // one that takes its time, and end when the connection fails.
    for (int i = 0; i < 4 && !tokenDone_; ++i) {
      if (wl_display_roundtrip_queue(display_, queue_) < 0)
        break;
    }
    xdg_activation_token_v1_destroy(token);
    return tokenDone_ ? token_ : QString();
  }

  void Activate(const QString &AToken, wl_surface *ASurface) {
    xdg_activation_v1_activate(activation_, AToken.toUtf8().constData(), ASurface);
    wl_display_roundtrip_queue(display_, queue_);
  }

private:
  static void Global(void *AData, wl_registry *ARegistry, uint32_t AName, const char *AInterface,
                     uint32_t) {
    auto *self = static_cast<TActivationClient *>(AData);
    if (!self->activation_ && std::strcmp(AInterface, xdg_activation_v1_interface.name) == 0)
      self->activation_ = static_cast<xdg_activation_v1 *>(
          wl_registry_bind(ARegistry, AName, &xdg_activation_v1_interface, 1));
  }
  static void GlobalRemove(void *, wl_registry *, uint32_t) {}
  static void Done(void *AData, xdg_activation_token_v1 *, const char *AToken) {
    auto *self = static_cast<TActivationClient *>(AData);
    self->token_ = QString::fromUtf8(AToken);
    self->tokenDone_ = true;
  }

  wl_display *display_ = nullptr;
  wl_event_queue *queue_ = nullptr;
  wl_display *wrapper_ = nullptr;
  wl_registry *registry_ = nullptr;
  xdg_activation_v1 *activation_ = nullptr;
  QString token_;
  bool tokenDone_ = false;
};

} // namespace

QString TWindowActivationWayland::RequestToken(QWindow *AWindow) {
  TActivationClient client(ToolkitDisplay());
  return client.Token(SurfaceOf(AWindow));
}

TActivationResult TWindowActivationWayland::Activate(QWindow *AWindow, const QString &AToken) {
  wl_surface *surface = SurfaceOf(AWindow);
  TActivationClient client(ToolkitDisplay());
  if (!surface || !client.Ok()) {
    if (AWindow)
      AWindow->alert(0);
    return TActivationResult::AttentionOnly;
  }
  // A token handed to this process (a tray host's click passes one through
  // the toolkit's environment) serves when the caller has none.
  const QString token = AToken.isEmpty() ? TakeLauncherActivationToken() : AToken;
  if (!token.isEmpty()) {
    client.Activate(token, surface);
    return TActivationResult::Requested;
  }
  // No token from the one who asked: a token of our own, which the
  // compositor may honour or answer by marking the window as wanting
  // attention (the usual way against focus stealing).
  const QString own = client.Token(surface);
  if (!own.isEmpty())
    client.Activate(own, surface);
  AWindow->alert(0);
  return TActivationResult::AttentionOnly;
}

} // namespace tw::util
