/*
 * Each handed-over encoder is stopped on a thread of its own, which then calls its `done` and sets
 * a shared flag; every Finish first joins, under the mutex, the workers whose flag is set, so the
 * list holds only running ones. The destructor joins whatever remains.
 */
#include "audio/EncoderFinisher.h"

#include "audio/EncoderPipe.h"

#include <algorithm>
#include <system_error>

namespace tw::audio {

namespace {

void StopAndTell(std::shared_ptr<EncoderPipe> &encoder, const EncoderFinisher::Done &done) {
  const bool complete = encoder->Stop();
  // The thread's reference is dropped before `done` runs, so an encoder whose last owner is this
  // thread is destroyed first.
  encoder.reset();
  if (done)
    done(complete);
}

} // namespace

EncoderFinisher::~EncoderFinisher() {
  std::vector<Worker> workers;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    workers.swap(workers_);
  }
  for (Worker &worker : workers)
    worker.thread.join();
}

void EncoderFinisher::JoinFinished() {
  // Unfinished workers stay in front; the acquire pairs with the worker's release store.
  auto finished = std::stable_partition(workers_.begin(), workers_.end(), [](const Worker &w) {
    return !w.finished->load(std::memory_order_acquire);
  });
  for (auto w = finished; w != workers_.end(); ++w)
    w->thread.join(); // it has returned from its work: the join does not wait
  workers_.erase(finished, workers_.end());
}

void EncoderFinisher::Finish(std::shared_ptr<EncoderPipe> encoder, Done done) {
  if (!encoder)
    return;
  std::unique_lock<std::mutex> lock(mutex_);
  JoinFinished();
  auto finished = std::make_shared<std::atomic<bool>>(false);
  try {
    // Reserved first, so push_back cannot throw once a joinable thread exists.
    workers_.reserve(workers_.size() + 1);
    std::thread thread([encoder, done, finished]() mutable {
      StopAndTell(encoder, done);
      finished->store(true, std::memory_order_release);
    });
    workers_.push_back(Worker{std::move(thread), std::move(finished)});
  } catch (const std::exception &) {
    // No thread to be had: finish it here, waiting after all.
    lock.unlock();
    StopAndTell(encoder, done);
  }
}

} // namespace tw::audio
