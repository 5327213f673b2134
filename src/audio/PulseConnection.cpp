#include "PulseConnection.h"

#include "PulseHandles_p.h"

#include <pulse/pulseaudio.h>

namespace tw::audio {

namespace {
// Pause between connection attempts while there is no server.
constexpr pa_usec_t kReconnectDelayUs = 2 * PA_USEC_PER_SEC;

struct WaitDeadline {
  pa_threaded_mainloop *mainloop;
  bool expired = false;
};
} // namespace

// C callbacks: cast the user pointer and hand over to the member that holds
// the logic.
struct PulseConnectionCallbacks {
  static void ContextState(pa_context *, void *self) {
    static_cast<PulseConnection *>(self)->OnContextState();
  }
  static void Subscribe(pa_context *, pa_subscription_event_type_t eventType, uint32_t index,
                        void *self) {
    auto *connection = static_cast<PulseConnection *>(self);
    connection->listener_.OnServerEvent(static_cast<unsigned>(eventType), index);
    connection->Signal();
  }
  static void Reconnect(pa_mainloop_api *, pa_time_event *, const struct timeval *, void *self) {
    static_cast<PulseConnection *>(self)->OnReconnectTimer();
  }
  static void WaitExpired(pa_mainloop_api *, pa_time_event *, const struct timeval *,
                          void *deadline) {
    auto *d = static_cast<WaitDeadline *>(deadline);
    d->expired = true;
    pa_threaded_mainloop_signal(d->mainloop, 0);
  }
};

PulseConnection::PulseConnection(Listener &listener) : listener_(listener) {}

PulseConnection::~PulseConnection() { Close(); }

bool PulseConnection::Open(std::chrono::milliseconds firstAttemptTimeout) {
  firstAttemptTimeout_ = firstAttemptTimeout;
  mainloop_ = pa_threaded_mainloop_new();
  if (!mainloop_)
    return false;
  pa_threaded_mainloop_set_name(mainloop_, "tw-sound-server");
  if (pa_threaded_mainloop_start(mainloop_) < 0) {
    pa_threaded_mainloop_free(mainloop_);
    mainloop_ = nullptr;
    return false;
  }
  MainloopLock lock(mainloop_);
  Connect();
  return true;
}

void PulseConnection::Close() {
  if (!mainloop_)
    return;
  {
    MainloopLock lock(mainloop_);
    closing_ = true;
    if (reconnectTimer_) {
      pa_threaded_mainloop_get_api(mainloop_)->time_free(reconnectTimer_);
      reconnectTimer_ = nullptr;
    }
    ReleaseContext();
  }
  pa_threaded_mainloop_stop(mainloop_);
  pa_threaded_mainloop_free(mainloop_);
  mainloop_ = nullptr;
}

bool PulseConnection::IsReady() {
  if (!firstAttemptAwaited_ && mainloop_ && !InLoopThread()) {
    firstAttemptAwaited_ = true;
    // An attempt still running when the wait gives up: whatever the asker
    // concludes now, its later success is news.
    if (!WaitFor([this] { return attemptFinished_; }, firstAttemptTimeout_))
      firstAttemptUnseen_ = false;
  }
  return context_ && pa_context_get_state(context_) == PA_CONTEXT_READY;
}

bool PulseConnection::InLoopThread() const {
  return mainloop_ && pa_threaded_mainloop_in_thread(mainloop_);
}

void PulseConnection::Signal() {
  ++answers_;
  if (mainloop_)
    pa_threaded_mainloop_signal(mainloop_, 0);
}

bool PulseConnection::WaitFor(const std::function<bool()> &done,
                              std::chrono::milliseconds timeout) {
  if (done())
    return true;
  if (!mainloop_ || InLoopThread())
    return false;
  // A server that let the last wait run out and has said nothing since is
  // not waited for again (until a back-off has passed): one hung server
  // must not cost the user interface one timeout per query.
  if (unresponsive_ && answers_ == answersAtTimeout_ &&
      std::chrono::steady_clock::now() - unresponsiveSince_ < kUnresponsiveBackoff)
    return false;
  WaitDeadline deadline{mainloop_};
  struct timeval when {};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, static_cast<pa_usec_t>(timeout.count()) * PA_USEC_PER_MSEC);
  pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop_);
  pa_time_event *timer =
      api->time_new(api, &when, PulseConnectionCallbacks::WaitExpired, &deadline);
  // Wake-ups may be spurious or meant for another condition: look again.
  while (!done() && !deadline.expired)
    pa_threaded_mainloop_wait(mainloop_);
  api->time_free(timer);
  const bool ok = done();
  unresponsive_ = !ok;
  if (!ok) {
    answersAtTimeout_ = answers_;
    unresponsiveSince_ = std::chrono::steady_clock::now();
  }
  return ok;
}

void PulseConnection::Connect() {
  attemptFinished_ = false;
  wasReady_ = false;
  PaProplist props;
  props.Set(PA_PROP_APPLICATION_NAME, "Tonwiege");
  props.Set(PA_PROP_APPLICATION_ID, "tonwiege");
  props.Set(PA_PROP_MEDIA_ROLE, "production");
  context_ = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(mainloop_), "Tonwiege",
                                          props.get());
  if (!context_) {
    attemptFinished_ = true;
    ScheduleReconnect();
    return;
  }
  pa_context_set_state_callback(context_, PulseConnectionCallbacks::ContextState, this);
  pa_context_set_subscribe_callback(context_, PulseConnectionCallbacks::Subscribe, this);
  // Never start a server of our own: the user's session owns the sound server.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    attemptFinished_ = true;
    ScheduleReconnect();
  }
}

void PulseConnection::ReleaseContext() {
  if (!context_)
    return;
  pa_context_set_state_callback(context_, nullptr, nullptr);
  pa_context_set_subscribe_callback(context_, nullptr, nullptr);
  pa_context_disconnect(context_);
  pa_context_unref(context_);
  context_ = nullptr;
}

void PulseConnection::ScheduleReconnect() {
  if (closing_ || reconnectTimer_)
    return;
  pa_mainloop_api *api = pa_threaded_mainloop_get_api(mainloop_);
  struct timeval when {};
  pa_gettimeofday(&when);
  pa_timeval_add(&when, kReconnectDelayUs);
  reconnectTimer_ = api->time_new(api, &when, PulseConnectionCallbacks::Reconnect, this);
}

void PulseConnection::OnReconnectTimer() {
  pa_threaded_mainloop_get_api(mainloop_)->time_free(reconnectTimer_);
  reconnectTimer_ = nullptr;
  if (closing_)
    return;
  // The first attempt failed, so every question so far was answered
  // without a server.
  firstAttemptUnseen_ = false;
  // The old context stays alive as long as failed streams of it are still
  // held; only our reference goes here.
  ReleaseContext();
  Connect();
}

void PulseConnection::OnContextState() {
  switch (pa_context_get_state(context_)) {
  case PA_CONTEXT_READY: {
    attemptFinished_ = true;
    wasReady_ = true;
    const auto mask = static_cast<pa_subscription_mask_t>(
        PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SOURCE | PA_SUBSCRIPTION_MASK_SERVER);
    PaOperation subscribed(pa_context_subscribe(context_, mask, nullptr, nullptr));
    listener_.OnContextReady(!firstAttemptUnseen_);
    firstAttemptUnseen_ = false;
    break;
  }
  case PA_CONTEXT_FAILED:
  case PA_CONTEXT_TERMINATED:
    attemptFinished_ = true;
    if (wasReady_) {
      wasReady_ = false;
      listener_.OnContextLost();
    }
    ScheduleReconnect();
    break;
  default:
    break;
  }
  Signal();
}

} // namespace tw::audio
