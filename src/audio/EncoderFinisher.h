#pragma once
// Waits for stopped encoders to finish their files, off the caller's thread,
// so that whoever stops an encoder never waits for it: a hung encoder would
// otherwise freeze the user interface until it is given up.  Each encoder
// handed over is stopped (EncoderPipe::Stop, which ends one that hangs) on a
// thread of its own, and then its `done` is called on that thread with
// whether the file is complete.  One encoder that is slow to end (or hangs
// until it is given up) never holds up the end of another: the next
// recording's MP3 is ready as soon as its own encoder has finished.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tw::audio {

class EncoderPipe;

class EncoderFinisher {
public:
  using Done = std::function<void(bool fileComplete)>;

  EncoderFinisher() = default;
  // Waits until everything handed over is finished (each stop is bounded).
  ~EncoderFinisher();
  EncoderFinisher(const EncoderFinisher &) = delete;
  EncoderFinisher &operator=(const EncoderFinisher &) = delete;

  // Thread-safe.  The producer must be done with `encoder`: from now on only
  // the finisher uses it.  `done` may be empty.
  void Finish(std::shared_ptr<EncoderPipe> encoder, Done done);

private:
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> finished;
  };
  // Joins the workers that are done.  Call with mutex_ held.
  void JoinFinished();

  std::mutex mutex_;
  std::vector<Worker> workers_;
};

} // namespace tw::audio
