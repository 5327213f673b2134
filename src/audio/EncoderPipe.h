#pragma once
// An external encoder process fed through a pipe.  The recording thread hands
// bytes to Push, which copies them into a bounded queue and never blocks or
// allocates; a writer thread drains the queue into the process's standard
// input.  The writer is woken only when a useful amount is queued (or after
// a second without), and Stop sends everything that was pushed.  A dead or
// too slow encoder is reported by IsActive, never by stalling the recording.

#include <cstddef>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::audio {

class EncoderPipe {
public:
  // Starts argv[0] with the arguments argv[1..] (no shell: every argument is
  // passed as it is).  A name without '/' is looked up first in
  // `programFolder` (when not empty), then on PATH.  Returns null when the
  // program cannot be found or started; nothing is left running then.
  // `queueBytes` bounds the queue between Push and the writer thread.
  static std::unique_ptr<EncoderPipe> Start(const std::vector<std::string> &argv,
                                            const std::string &programFolder, size_t queueBytes);
  virtual ~EncoderPipe() = default; // stops (as Stop) if still running

  // Queues bytes for the encoder.  Returns false, and marks the encoder
  // inactive, when the queue has no room (the encoder does not keep up) or
  // the encoder is gone.  Safe to call from one producer thread while the
  // owner calls IsActive.
  virtual bool Push(const void *data, size_t bytes) noexcept = 0;
  // True while the process runs and its input is open and fed.  Reaps the
  // process once it has ended.  Call it from the owner's thread only.
  virtual bool IsActive() = 0;
  // Lets the writer send what is queued, closes the input and waits for the
  // process to finish its file.  The wait is bounded by progress, not by the
  // length of the recording: an encoder that for 5 s (2 s once it has
  // failed) has neither taken input nor ended is taken to hang and is
  // killed.  True when every pushed byte reached the process and it exited
  // with status 0.  Later calls return the same result; the destructor
  // stops an encoder not yet stopped.  May be called from another thread
  // than the owner's once the producer is done, as long as only that
  // thread uses the encoder from then on.
  virtual bool Stop() = 0;
  virtual pid_t Pid() const = 0;
};

} // namespace tw::audio
