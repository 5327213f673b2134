#include "audio/EncoderFinisher.h"

#include "audio/EncoderPipe.h"

#include <system_error>

namespace tw::audio {

EncoderFinisher::~EncoderFinisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void EncoderFinisher::Finish(std::shared_ptr<EncoderPipe> encoder, Done done) {
  if (!encoder)
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  jobs_.push_back(Job{std::move(encoder), std::move(done)});
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error &) {
      // No thread to be had: finish it here, waiting after all.
      Job job = std::move(jobs_.back());
      jobs_.pop_back();
      lock.unlock();
      const bool complete = job.encoder->Stop();
      if (job.done)
        job.done(complete);
      return;
    }
  }
  lock.unlock();
  wake_.notify_one();
}

void EncoderFinisher::Run() {
  for (;;) {
    Job job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty())
        return; // quit, and nothing left to finish
      job = std::move(jobs_.front());
      jobs_.pop_front();
    }
    const bool complete = job.encoder->Stop();
    job.encoder.reset();
    if (job.done)
      job.done(complete);
  }
}

} // namespace tw::audio
