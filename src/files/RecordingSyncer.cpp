#include "files/RecordingSyncer.h"

#include "base/WavHeader.h"

#include <cerrno>
#include <unistd.h>
#include <utility>

namespace tw::files {

RecordingSyncer::RecordingSyncer(int fd, const std::atomic<int32_t> &dataBytes,
                                 std::chrono::milliseconds refreshEvery, int refreshesPerSync,
                                 int folderFd)
    : fd_(fd), folderFd_(folderFd), dataBytes_(dataBytes), refreshEvery_(refreshEvery),
      refreshesPerSync_(refreshesPerSync > 0 ? refreshesPerSync : 1) {
  thread_ = std::thread([this] { Run(); });
}

RecordingSyncer::~RecordingSyncer() { Stop(); }

void RecordingSyncer::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void RecordingSyncer::Run() {
  int refreshes = 0;
  std::unique_lock lock(mutex_);
  // The pauses are counted from the start, so the rhythm does not drift by
  // the time the syncs take.
  auto next = std::chrono::steady_clock::now();
  for (;;) {
    next += refreshEvery_;
    if (wake_.wait_until(lock, next, [this] { return stopping_; }))
      return;
    lock.unlock();
    const int32_t dataBytes = dataBytes_.load(std::memory_order_acquire);
    if (dataBytes > 0)
      base::RefreshRecordingWavSizes(fd_, static_cast<uint64_t>(dataBytes));
    if (++refreshes % refreshesPerSync_ == 0) {
      // The sizes just written go to the disk with the sound before them.
      if (::fdatasync(fd_) == 0)
        syncs_.fetch_add(1, std::memory_order_relaxed);
      else
        lastSyncError_.store(errno, std::memory_order_relaxed);
      // The file's name, once: here and not when the file is made, where
      // the window would wait for the disk before it shows.
      if (folderFd_ >= 0 && ::fsync(std::exchange(folderFd_, -1)) != 0)
        lastSyncError_.store(errno, std::memory_order_relaxed);
    }
    lock.lock();
    // A sync that took longer than a pause does not cause a burst.
    const auto now = std::chrono::steady_clock::now();
    if (next < now)
      next = now;
  }
}

} // namespace tw::files
