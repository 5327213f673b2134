#pragma once
// Peak and RMS of what a recording delivers, measured on the recording thread
// and read on any other thread.
//
// The sound is cut into slots of a tenth of a second; a ring of slots keeps
// a little more than the last second.  The recording thread adds each buffer
// to the current slot (largest magnitude and sum of squares per channel) and
// publishes it at once, so a reader sees buffers as they come.  It never
// waits, never allocates and takes no lock: each slot carries a sequence
// count that is odd while the slot is being written (a sequence lock), and a
// reader that catches a slot mid-write simply reads it again.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace tw::audio {

class LevelMeter {
public:
  // Channels beyond this many are measured with the last one.
  static constexpr size_t kMaxChannels = 8;
  // Slots per second, and how many the ring holds (the current one, partly
  // filled, plus a full second and one more for a reader that runs late).
  static constexpr uint32_t kSlotsPerSecond = 10;
  static constexpr size_t kSlots = 12;
  // The largest magnitude of a 16-bit sample (-32768); levels are relative to it.
  static constexpr float kFullScale = 32768.0f;

  LevelMeter(uint32_t sampleRateHz, uint16_t channels) noexcept;
  LevelMeter(const LevelMeter &) = delete;
  LevelMeter &operator=(const LevelMeter &) = delete;

  uint16_t Channels() const noexcept { return channels_; }

  // Recording thread only (one writer).  `samples` holds `frames`
  // interleaved 16-bit frames of Channels() samples each.
  void Measure(const int16_t *samples, size_t frames) noexcept;

  struct Reading {
    // Per channel, linear, 1.0 = full scale.  Peak: the largest sample
    // magnitude; RMS: the root mean square.
    std::array<float, kMaxChannels> peak{};
    std::array<float, kMaxChannels> rms{};
    uint64_t frames = 0; // how much sound the values cover (0: none yet)
  };
  // Any thread, any number of readers.  Covers at least the last `seconds`
  // of sound measured (at most a slot more), limited to one second; less at
  // the start of a recording.
  Reading Read(double seconds) const noexcept;

private:
  struct Slot {
    std::atomic<uint32_t> sequence{0}; // odd while the writer changes the slot
    std::atomic<uint64_t> index{0};    // which slot of the recording this is (from 1)
    std::atomic<uint32_t> frames{0};
    std::array<std::atomic<uint32_t>, kMaxChannels> peak{};       // in sample steps
    std::array<std::atomic<uint64_t>, kMaxChannels> sumSquares{}; // exact
  };
  // Adds a run of frames that lies within one slot to the writer's totals.
  void Accumulate(const int16_t *samples, size_t frames) noexcept;
  void Publish() noexcept;

  const uint16_t channels_;
  const uint32_t slotFrames_;
  std::array<Slot, kSlots> slots_;
  // Written by the recording thread only; the number of the current slot
  // (from 1; 0 before the first buffer).
  std::atomic<uint64_t> current_{0};

  // The writer's own totals for the current slot.
  uint32_t slotFramesDone_ = 0;
  std::array<uint32_t, kMaxChannels> peak_{};
  std::array<uint64_t, kMaxChannels> sumSquares_{};
};

} // namespace tw::audio
