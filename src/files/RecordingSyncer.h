#pragma once
// Keeps the recording's WAV file whole on the disk while it is being made.
//
// A thread of its own, started with the recording and stopped right after
// the recording thread has written its last buffer: every second it writes
// the two size fields of the header up to what has been recorded (a killed
// program then leaves a WAV file every player opens), and every few seconds
// it forces the file's data to the disk with fdatasync (a power cut then
// loses only those seconds, not the half minute the kernel may hold back).
// The recording thread never waits for it: it only appends and adds to the
// counter, and the size fields are written with positional writes that do
// not move its position.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace tw::files {

class RecordingSyncer {
public:
  static constexpr std::chrono::milliseconds kHeaderRefresh{1000};
  // fdatasync at every third refresh: every three seconds.
  static constexpr int kRefreshesPerSync = 3;

  // Starts at once on the recording file `fd`, whose sound bytes written so
  // far `dataBytes` counts (the counter grows only after a buffer is in the
  // file, so the header never promises more than the file holds).  Both
  // must outlive this object or its Stop.  `folderFd` (when not -1), the
  // folder that holds the file, is synced once with the first sync, so the
  // file's name survives a power cut as well as its sound; it must outlive
  // this object too.
  RecordingSyncer(int fd, const std::atomic<int32_t> &dataBytes,
                  std::chrono::milliseconds refreshEvery = kHeaderRefresh,
                  int refreshesPerSync = kRefreshesPerSync, int folderFd = -1);
  ~RecordingSyncer();
  RecordingSyncer(const RecordingSyncer &) = delete;
  RecordingSyncer &operator=(const RecordingSyncer &) = delete;

  // Ends the thread and waits for it (at most one sync in progress); the
  // file is not touched by it afterwards.  Call before the final header is
  // written.
  void Stop();

  // The syncs done so far, and the errno of the last one that failed (0:
  // none failed).  A failing sync is no reason to stop the recording: the
  // recording thread's own writes report a full or failing disk.
  uint64_t Syncs() const { return syncs_.load(std::memory_order_relaxed); }
  int LastSyncError() const { return lastSyncError_.load(std::memory_order_relaxed); }

private:
  void Run();

  const int fd_;
  int folderFd_; // -1 once synced (or none given)
  const std::atomic<int32_t> &dataBytes_;
  const std::chrono::milliseconds refreshEvery_;
  const int refreshesPerSync_;
  std::atomic<uint64_t> syncs_{0};
  std::atomic<int> lastSyncError_{0};
  std::mutex mutex_; // with wake_: Stop ends a pause at once
  std::condition_variable wake_;
  bool stopping_ = false;
  std::thread thread_; // last: started when everything above is set
};

} // namespace tw::files
