#pragma once
// Waits for stopped encoders to finish their files, on a thread of its own,
// so that whoever stops an encoder never waits for it: a hung encoder would
// otherwise freeze the user interface until it is given up.  Each encoder
// handed over is stopped (EncoderPipe::Stop, which ends one that hangs) and
// then its `done` is called on that thread with whether the file is
// complete.  Encoders are finished in the order they were handed over.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace tw::audio {

class EncoderPipe;

class EncoderFinisher {
public:
  using Done = std::function<void(bool fileComplete)>;

  EncoderFinisher() = default;
  // Finishes what was handed over (each stop is bounded), then ends the
  // thread.
  ~EncoderFinisher();
  EncoderFinisher(const EncoderFinisher &) = delete;
  EncoderFinisher &operator=(const EncoderFinisher &) = delete;

  // Thread-safe.  The producer must be done with `encoder`: from now on only
  // the finisher uses it.  `done` may be empty.
  void Finish(std::shared_ptr<EncoderPipe> encoder, Done done);

private:
  struct Job {
    std::shared_ptr<EncoderPipe> encoder;
    Done done;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> jobs_;
  bool quit_ = false;
  std::thread thread_; // started with the first job
};

} // namespace tw::audio
