#include "audio/LevelMeter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace tw::audio {

namespace {

// A reader gives up on a slot that keeps changing under it after this many
// tries (the writer changes each slot only a few times a second, so a
// second try practically always succeeds).
constexpr int kReadTries = 4;

} // namespace

// At 48000 Hz a slot is 4800 frames; rates below 10 Hz still give slots of 1 frame.
LevelMeter::LevelMeter(uint32_t sampleRateHz, uint16_t channels) noexcept
    : channels_(std::max<uint16_t>(channels, 1)),
      slotFrames_(std::max<uint32_t>(sampleRateHz / kSlotsPerSecond, 1)) {}

void LevelMeter::Measure(const int16_t *samples, size_t frames) noexcept {
  while (frames > 0) {
    // A full slot stays current until more frames arrive, so Read still finds it complete as the
    // current one.
    if (current_.load(std::memory_order_relaxed) == 0 || slotFramesDone_ == slotFrames_) {
      // A new slot: the reader may see it as current before it is
      // published; it then finds the slot's old index and takes it as empty.
      current_.store(current_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
      slotFramesDone_ = 0;
      peak_.fill(0);
      sumSquares_.fill(0);
    }
    // With slotFrames_ 4800, 4000 frames done and a buffer of 1024, the first run takes 800 frames
    // and is published. The next pass opens a new slot for the remaining 224.
    const size_t n = std::min<size_t>(frames, slotFrames_ - slotFramesDone_);
    Accumulate(samples, n);
    slotFramesDone_ += static_cast<uint32_t>(n);
    samples += n * channels_;
    frames -= n;
    Publish();
  }
}

void LevelMeter::Accumulate(const int16_t *samples, size_t frames) noexcept {
  if (channels_ == 2) {
    // The recording's own format: kept in locals so the loop vectorises.
    uint32_t peakLeft = peak_[0], peakRight = peak_[1];
    uint64_t sumLeft = sumSquares_[0], sumRight = sumSquares_[1];
    for (size_t i = 0; i < frames; ++i) {
      const int32_t left = samples[2 * i], right = samples[2 * i + 1];
      peakLeft = std::max(peakLeft, static_cast<uint32_t>(std::abs(left)));
      peakRight = std::max(peakRight, static_cast<uint32_t>(std::abs(right)));
      // 32768 squared is 2^30, which still fits in int32_t.
      sumLeft += static_cast<uint64_t>(left * left);
      sumRight += static_cast<uint64_t>(right * right);
    }
    peak_[0] = peakLeft;
    peak_[1] = peakRight;
    sumSquares_[0] = sumLeft;
    sumSquares_[1] = sumRight;
    return;
  }
  for (size_t i = 0; i < frames; ++i) {
    for (size_t ch = 0; ch < channels_; ++ch) {
      const int32_t v = samples[i * channels_ + ch];
      const size_t slot = std::min(ch, kMaxChannels - 1);
      peak_[slot] = std::max(peak_[slot], static_cast<uint32_t>(std::abs(v)));
      sumSquares_[slot] += static_cast<uint64_t>(v * v);
    }
  }
}

void LevelMeter::Publish() noexcept {
  const uint64_t index = current_.load(std::memory_order_relaxed);
  Slot &slot = slots_[index % kSlots];
  // The odd count is ordered by the release fence before any data store. The final even store
  // releases the data, so a reader that sees the same even count before and after its loads has
  // read one consistent write.
  const uint32_t sequence = slot.sequence.load(std::memory_order_relaxed);
  slot.sequence.store(sequence + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
  slot.index.store(index, std::memory_order_relaxed);
  slot.frames.store(slotFramesDone_, std::memory_order_relaxed);
  for (size_t ch = 0; ch < kMaxChannels; ++ch) {
    slot.peak[ch].store(peak_[ch], std::memory_order_relaxed);
    slot.sumSquares[ch].store(sumSquares_[ch], std::memory_order_relaxed);
  }
  slot.sequence.store(sequence + 2, std::memory_order_release);
}

LevelMeter::Reading LevelMeter::Read(double seconds) const noexcept {
  Reading reading;
  const uint64_t current = current_.load(std::memory_order_acquire);
  if (current == 0)
    return reading;
  // Whole slots besides the current one (which may be partly filled).
  double wanted = std::ceil(seconds * kSlotsPerSecond - 1e-9);
  // Also catches NaN, zero and negative `seconds`.
  if (!(wanted >= 1))
    wanted = 1;
  // Clamping to 1e6 before the conversion keeps infinity out of the cast. For 0.25 s, wanted is 3,
  // so the current slot and the 3 before it are read.
  const uint64_t older =
      std::min<uint64_t>(static_cast<uint64_t>(std::min(wanted, 1e6)), kSlotsPerSecond);

  std::array<uint32_t, kMaxChannels> peak{};
  std::array<uint64_t, kMaxChannels> sumSquares{};
  uint64_t frames = 0;
  // back < current keeps index 0 out. At most 11 slots are read (older is at most 10), never the
  // twelfth, which the writer reuses next.
  for (uint64_t back = 0; back <= older && back < current; ++back) {
    const uint64_t index = current - back;
    const Slot &slot = slots_[index % kSlots];
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
      const uint32_t before = slot.sequence.load(std::memory_order_acquire);
      // If the slot still changes after kReadTries tries, it is left out of the reading.
      if (before & 1u)
        continue;
      const uint64_t slotIndex = slot.index.load(std::memory_order_relaxed);
      const uint32_t slotFrames = slot.frames.load(std::memory_order_relaxed);
      std::array<uint32_t, kMaxChannels> slotPeak;
      std::array<uint64_t, kMaxChannels> slotSums;
      for (size_t ch = 0; ch < kMaxChannels; ++ch) {
        slotPeak[ch] = slot.peak[ch].load(std::memory_order_relaxed);
        slotSums[ch] = slot.sumSquares[ch].load(std::memory_order_relaxed);
      }
      // Keeps the data loads above from moving past the recheck of the sequence.
      std::atomic_thread_fence(std::memory_order_acquire);
      if (slot.sequence.load(std::memory_order_relaxed) != before)
        continue;
      if (slotIndex != index)
        break; // not written yet (the newest) or already reused
      // Frames are counted once per slot, as every channel has the same number.
      frames += slotFrames;
      for (size_t ch = 0; ch < kMaxChannels; ++ch) {
        peak[ch] = std::max(peak[ch], slotPeak[ch]);
        sumSquares[ch] += slotSums[ch];
      }
      break;
    }
  }
  reading.frames = frames;
  // No slot read yet (or none readable): every level stays 0.
  if (frames == 0)
    return reading;
  for (size_t ch = 0; ch < kMaxChannels; ++ch) {
    // A channel that held 16384 throughout gives a mean square of 2^28, so its RMS is 16384 /
    // 32768 = 0.5.
    reading.peak[ch] = static_cast<float>(peak[ch]) / kFullScale;
    reading.rms[ch] = static_cast<float>(
        std::sqrt(static_cast<double>(sumSquares[ch]) / static_cast<double>(frames)) / kFullScale);
  }
  return reading;
}

} // namespace tw::audio
