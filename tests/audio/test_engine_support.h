#pragma once
// Helpers shared by the engine tests: finding devices by their server name,
// collecting what a recording delivers, loading server modules, and looking
// for child processes.

#include "TestSupport.h"
#include "audio/AudioEngine.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace tw::test {

using namespace tw::audio;

inline constexpr uint32_t kBytesPerSecond = 44100 * 4;

// Number of the recording device whose driver (the server's name) is
// `driver`, -1 when it is not listed.
inline int RecordDeviceByDriver(AudioEngine &engine, const std::string &driver) {
  DeviceInfo info;
  for (uint32_t i = 0; engine.RecordGetDeviceInfo(i, info); ++i)
    if (info.driver == driver)
      return static_cast<int>(i);
  return -1;
}

// Number of the output device whose driver is `driver`, -1 when not listed.
inline int OutputDeviceByDriver(AudioEngine &engine, const std::string &driver) {
  DeviceInfo info;
  for (uint32_t i = 1; engine.GetDeviceInfo(i, info); ++i)
    if (info.driver == driver)
      return static_cast<int>(i);
  return -1;
}

inline uint32_t RecordFlags(AudioEngine &engine, int device) {
  DeviceInfo info;
  return device >= 0 && engine.RecordGetDeviceInfo(static_cast<uint32_t>(device), info) ? info.flags
                                                                                        : 0;
}

inline uint32_t OutputFlags(AudioEngine &engine, int device) {
  DeviceInfo info;
  return device >= 0 && engine.GetDeviceInfo(static_cast<uint32_t>(device), info) ? info.flags : 0;
}

// Everything a recording hands to its RecordProc.
class Capture {
public:
  // `stopAfterCalls` > 0: the proc asks to stop on that call.
  explicit Capture(int stopAfterCalls = 0) : stopAfterCalls_(stopAfterCalls) {}

  RecordProc Proc() {
    return [this](HRECORD handle, const void *buffer, uint32_t length, uint32_t user) {
      std::lock_guard<std::mutex> lock(mutex_);
      const auto *s = static_cast<const int16_t *>(buffer);
      samples_.insert(samples_.end(), s, s + length / 2);
      lastHandle_ = handle;
      lastUser_ = user;
      bytes_ += length;
      const int call = ++calls_;
      return stopAfterCalls_ == 0 || call < stopAfterCalls_;
    };
  }
  int Calls() const { return calls_.load(); }
  uint64_t Bytes() const { return bytes_.load(); }
  std::vector<int16_t> Samples() {
    std::lock_guard<std::mutex> lock(mutex_);
    return samples_;
  }
  HRECORD LastHandle() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastHandle_;
  }
  uint32_t LastUser() {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastUser_;
  }

private:
  int stopAfterCalls_;
  std::mutex mutex_;
  std::vector<int16_t> samples_;
  HRECORD lastHandle_ = 0;
  uint32_t lastUser_ = 0;
  std::atomic<int> calls_{0};
  std::atomic<uint64_t> bytes_{0};
};

// Counts the calls of a sync and remembers what it was called with.
struct SyncCounter {
  std::atomic<int> count{0};
  std::atomic<uint32_t> channel{0};
  std::atomic<uint32_t> user{0};
  SyncProc Proc() {
    return [this](HSYNC, HCHANNEL ch, uint32_t, uint32_t u) {
      channel = ch;
      user = u;
      ++count;
    };
  }
};

// Largest absolute sample value in [firstFrame, firstFrame + frames).
inline int Peak(const std::vector<int16_t> &samples, size_t firstFrame, size_t frames) {
  int peak = 0;
  const size_t end = std::min(samples.size(), (firstFrame + frames) * 2);
  for (size_t i = firstFrame * 2; i < end; ++i)
    peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
  return peak;
}

// The height a tone reaches, as the level below which 99 % of its sounding
// samples (those above `floor`) stay.  A sine's crest counts (its top 1 %
// lies within 0.02 % of its amplitude); a few samples of ringing where the
// server's resampler met a gap (a stream that ran dry for a moment on a
// loaded machine) do not.
inline int ToneHeight(const std::vector<int16_t> &samples, int floor = 100) {
  std::vector<int> sounding;
  for (const int16_t s : samples)
    if (std::abs(static_cast<int>(s)) > floor)
      sounding.push_back(std::abs(static_cast<int>(s)));
  if (sounding.empty())
    return 0;
  const auto at = sounding.begin() + static_cast<std::ptrdiff_t>(sounding.size() * 99 / 100);
  std::nth_element(sounding.begin(), at, sounding.end());
  return *at;
}

// First frame whose left or right sample exceeds `threshold`; -1 if none.
inline long FirstLoudFrame(const std::vector<int16_t> &samples, int threshold) {
  for (size_t i = 0; i < samples.size(); ++i)
    if (std::abs(static_cast<int>(samples[i])) > threshold)
      return static_cast<long>(i / 2);
  return -1;
}

} // namespace tw::test
