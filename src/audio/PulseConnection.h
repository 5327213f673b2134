#pragma once
// The engine's link to the sound server: a libpulse threaded mainloop and the
// context on it.  The first connection attempt starts at start-up and runs
// on the mainloop thread while the program goes on with other work; the
// first question that needs the server waits for it (bounded).  When the
// server goes away (or was never there) a new connection is tried every few
// seconds in the background, so a restarted server is picked up without the
// user doing anything.
//
// Every call except Open and Close must be made with the mainloop lock held
// (MainloopLock on Mainloop()).  Listener callbacks run on the mainloop
// thread with the lock held.

#include <chrono>
#include <cstdint>
#include <functional>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_time_event;

namespace tw::audio {

class PulseConnection {
public:
  class Listener {
  public:
    // `devicesMayHaveChanged`: false only for the first connection when no
    // question has been answered without it (nobody has seen a device yet).
    virtual void OnContextReady(bool devicesMayHaveChanged) = 0;
    // The server went away; every stream of the old context has failed.
    virtual void OnContextLost() = 0;
    // A subscribed server event (sink, source or server facility) about the
    // object with the server's index `index`.
    virtual void OnServerEvent(unsigned eventType, uint32_t index) = 0;

  protected:
    ~Listener() = default;
  };

  explicit PulseConnection(Listener &listener);
  ~PulseConnection();
  PulseConnection(const PulseConnection &) = delete;
  PulseConnection &operator=(const PulseConnection &) = delete;

  // Starts the mainloop thread and the first connection attempt, and returns
  // at once.  The first IsReady waits for that attempt, at most
  // `firstAttemptTimeout`.  False when the loop could not start (then the
  // engine has no server for the whole run).
  bool Open(std::chrono::milliseconds firstAttemptTimeout);
  // Drops the context and stops the mainloop thread.  Call without the lock
  // and only after every stream has been released.
  void Close();

  pa_threaded_mainloop *Mainloop() const { return mainloop_; }
  // The current context; null before Open and after Close.  May be a failed
  // one: check IsReady before using it.
  pa_context *Context() const { return context_; }
  // Whether the context can be used now.  The first call (outside the
  // mainloop thread) waits until the first connection attempt has ended.
  bool IsReady();
  bool InLoopThread() const;

  // Wakes every thread waiting in WaitFor.  Callbacks call it after changing
  // something a waiter may be looking at.
  void Signal();
  // Waits until `done` holds or `timeout` passes (the lock is released while
  // waiting).  Returns whether `done` holds.  After a wait that ran out, later
  // waits return at once until the server answers anything or 10 s pass.  Never waits on the
  // mainloop thread itself: there it only evaluates `done` once.
  bool WaitFor(const std::function<bool()> &done, std::chrono::milliseconds timeout);

private:
  void Connect();
  void ReleaseContext();
  void ScheduleReconnect();
  void OnContextState();

  void OnReconnectTimer();
  friend struct PulseConnectionCallbacks; // the C trampolines

  Listener &listener_;
  pa_threaded_mainloop *mainloop_ = nullptr;
  pa_context *context_ = nullptr;
  pa_time_event *reconnectTimer_ = nullptr;
  bool attemptFinished_ = false; // the current connection attempt ended (either way)
  bool wasReady_ = false;        // the current context reached READY
  bool closing_ = false;
  std::chrono::milliseconds firstAttemptTimeout_{0};
  bool firstAttemptAwaited_ = false; // IsReady has waited for it once
  // No question has been answered without a server so far, and the current
  // attempt is the first: its success changes nothing anyone has seen.
  bool firstAttemptUnseen_ = true;
  // Every callback's Signal counts as an answer of the server.
  uint64_t answers_ = 0;
  bool unresponsive_ = false; // the last wait ran out
  uint64_t answersAtTimeout_ = 0;
  std::chrono::steady_clock::time_point unresponsiveSince_;
  static constexpr std::chrono::seconds kUnresponsiveBackoff{10};
};

} // namespace tw::audio
