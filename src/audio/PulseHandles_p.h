#pragma once
// Owners for the libpulse handles the engine holds (file descriptors:
// base/UniqueFd.h).  Each one is released by its owner's destructor, never
// by hand at a call site.
// Everything that touches libpulse objects must run with the mainloop lock
// held (MainloopLock), on whichever thread.

#include <pulse/pulseaudio.h>

#include <utility>

namespace tw::audio {

// Holds the threaded mainloop's lock for a scope.  Do not nest these around
// anything that waits for the server: the lock is recursive, but a wait
// releases only one level, so the loop thread could never run.  Without a mainloop
// (it could not be made) there is nothing to lock and nothing to protect.
class MainloopLock {
public:
  explicit MainloopLock(pa_threaded_mainloop *mainloop) : mainloop_(mainloop) {
    if (mainloop_)
      pa_threaded_mainloop_lock(mainloop_);
  }
  ~MainloopLock() {
    if (mainloop_)
      pa_threaded_mainloop_unlock(mainloop_);
  }
  MainloopLock(const MainloopLock &) = delete;
  MainloopLock &operator=(const MainloopLock &) = delete;

private:
  pa_threaded_mainloop *mainloop_;
};

// A pending server request.  Dropping one that still runs cancels it, so its
// callback (whose user data may live on the caller's stack) can no longer
// fire; the request itself has already gone to the server.
class PaOperation {
public:
  explicit PaOperation(pa_operation *op = nullptr) noexcept : op_(op) {}
  ~PaOperation() { reset(); }
  PaOperation(PaOperation &&other) noexcept : op_(std::exchange(other.op_, nullptr)) {}
  PaOperation &operator=(PaOperation &&other) noexcept {
    if (this != &other)
      reset(std::exchange(other.op_, nullptr));
    return *this;
  }
  PaOperation(const PaOperation &) = delete;
  PaOperation &operator=(const PaOperation &) = delete;

  void reset(pa_operation *op = nullptr) noexcept {
    if (op_) {
      if (pa_operation_get_state(op_) == PA_OPERATION_RUNNING)
        pa_operation_cancel(op_);
      pa_operation_unref(op_);
    }
    op_ = op;
  }
  pa_operation *get() const noexcept { return op_; }
  explicit operator bool() const noexcept { return op_ != nullptr; }
  bool Running() const noexcept {
    return op_ && pa_operation_get_state(op_) == PA_OPERATION_RUNNING;
  }
  bool Done() const noexcept { return op_ && pa_operation_get_state(op_) == PA_OPERATION_DONE; }

private:
  pa_operation *op_;
};

// A stream we created.  Releasing it first detaches our callbacks (their user
// data is about to go away), then disconnects it from the server.
class PaStreamHandle {
public:
  PaStreamHandle() noexcept = default;
  explicit PaStreamHandle(pa_stream *stream) noexcept : stream_(stream) {}
  ~PaStreamHandle() { reset(); }
  PaStreamHandle(const PaStreamHandle &) = delete;
  PaStreamHandle &operator=(const PaStreamHandle &) = delete;

  void reset(pa_stream *stream = nullptr) noexcept {
    if (stream_) {
      pa_stream_set_state_callback(stream_, nullptr, nullptr);
      pa_stream_set_read_callback(stream_, nullptr, nullptr);
      pa_stream_set_write_callback(stream_, nullptr, nullptr);
      const pa_stream_state_t state = pa_stream_get_state(stream_);
      if (state == PA_STREAM_CREATING || state == PA_STREAM_READY)
        pa_stream_disconnect(stream_);
      pa_stream_unref(stream_);
    }
    stream_ = stream;
  }
  pa_stream *get() const noexcept { return stream_; }
  explicit operator bool() const noexcept { return stream_ != nullptr; }
  pa_stream_state_t State() const noexcept {
    return stream_ ? pa_stream_get_state(stream_) : PA_STREAM_UNCONNECTED;
  }

private:
  pa_stream *stream_ = nullptr;
};

class PaProplist {
public:
  PaProplist() : list_(pa_proplist_new()) {}
  ~PaProplist() { pa_proplist_free(list_); }
  PaProplist(const PaProplist &) = delete;
  PaProplist &operator=(const PaProplist &) = delete;
  pa_proplist *get() const noexcept { return list_; }
  void Set(const char *key, const char *value) { pa_proplist_sets(list_, key, value); }

private:
  pa_proplist *list_;
};

} // namespace tw::audio
