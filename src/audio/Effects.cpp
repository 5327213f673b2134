#include "audio/Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace tw::audio {

namespace {

constexpr size_t kChannels = 2;

// Added to every value written back into a delay line.  Once the input falls
// silent the stored sound decays exponentially and would sink into subnormal
// floats, which x86 computes many times slower; this floor (1e-20 of one
// sample step) keeps the state normal and never reaches the output.
constexpr float kDenormalGuard = 1e-20f;

// While it lives, the floating-point unit of this thread treats subnormal
// numbers as zero (inputs and results).  The delay lines never hold any
// thanks to kDenormalGuard; this keeps the filter states and anything else
// from ever taking the slow path either.  The caller's mode is restored.
class DenormalsAreZero {
public:
#if defined(__SSE__)
  DenormalsAreZero() noexcept : saved_(_mm_getcsr()) {
    constexpr unsigned kFlushToZero = 0x8000, kDenormalsAreZero = 0x0040;
    _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero);
  }
  ~DenormalsAreZero() { _mm_setcsr(saved_); }

private:
  unsigned saved_;
#elif defined(__aarch64__)
  DenormalsAreZero() noexcept {
    asm volatile("mrs %0, fpcr" : "=r"(saved_));
    constexpr uint64_t kFlushToZero = uint64_t(1) << 24;
    asm volatile("msr fpcr, %0" : : "r"(saved_ | kFlushToZero));
  }
  ~DenormalsAreZero() { asm volatile("msr fpcr, %0" : : "r"(saved_)); }

private:
  uint64_t saved_;
#else
  DenormalsAreZero() noexcept {}
#endif
  DenormalsAreZero(const DenormalsAreZero &) = delete;
  DenormalsAreZero &operator=(const DenormalsAreZero &) = delete;
};

// Rounds to the nearest sample value, saturating instead of wrapping.
inline int16_t ToSample(float value) noexcept {
  // Round half away from zero (clamping keeps the sign); truncation after
  // the offset stays in range.  Written as selects in this order, rather
  // than with std::clamp, so that loops over it vectorise.
  const float half = std::copysign(0.5f, value);
  value = value < -32768.0f ? -32768.0f : value;
  value = value > 32767.0f ? 32767.0f : value;
  return static_cast<int16_t>(static_cast<int32_t>(value + half));
}

inline float DbToGain(double db) { return static_cast<float>(std::pow(10.0, db / 20.0)); }

// Number of frames for a duration given at 44.1 kHz, scaled to `sampleRate`.
inline size_t ScaledLength(size_t framesAt44k, uint32_t sampleRate) {
  return std::max<size_t>(
      1, static_cast<size_t>(std::lround(static_cast<double>(framesAt44k) * sampleRate / 44100.0)));
}

void RequireSampleRate(uint32_t sampleRate) {
  if (sampleRate == 0)
    throw std::invalid_argument("effect sample rate must not be 0");
}

// ---------------------------------------------------------------------------
// Echo: one delay line per channel whose output is fed back into its input
// (no pan swap: each channel repeats on itself).
// out = dry * (1 - mix) + delayed * mix.

struct EchoParameters {
  double wetDryMixPercent = 50.0;
  double feedbackPercent = 50.0;
  double leftDelayMs = 500.0;
  double rightDelayMs = 500.0;
};

class EchoEffect final : public AudioEffect {
public:
  EchoEffect(uint32_t sampleRate, const EchoParameters &params)
      : dryGain_(static_cast<float>(1.0 - params.wetDryMixPercent / 100.0)),
        wetGain_(static_cast<float>(params.wetDryMixPercent / 100.0)),
        feedback_(static_cast<float>(params.feedbackPercent / 100.0)) {
    const std::array<double, kChannels> delaysMs = {params.leftDelayMs, params.rightDelayMs};
    for (size_t ch = 0; ch < kChannels; ++ch) {
      const auto frames = std::lround(delaysMs[ch] * sampleRate / 1000.0);
      lines_[ch].buffer.assign(static_cast<size_t>(std::max(1L, frames)), 0.0f);
    }
  }

  void Process(int16_t *samples, size_t frames) noexcept override {
    const DenormalsAreZero flushDenormals;
    for (size_t i = 0; i < frames; ++i) {
      for (size_t ch = 0; ch < kChannels; ++ch) {
        Line &line = lines_[ch];
        int16_t &sample = samples[i * kChannels + ch];
        const float dry = sample;
        // The slot about to be overwritten was written exactly one delay ago.
        const float delayed = line.buffer[line.pos];
        line.buffer[line.pos] = dry + feedback_ * delayed + kDenormalGuard;
        if (++line.pos == line.buffer.size())
          line.pos = 0;
        sample = ToSample(dryGain_ * dry + wetGain_ * delayed);
      }
    }
  }

private:
  struct Line {
    std::vector<float> buffer; // length = delay in frames
    size_t pos = 0;
  };

  std::array<Line, kChannels> lines_;
  float dryGain_, wetGain_, feedback_;
};

// ---------------------------------------------------------------------------
// Reverb: a Schroeder/Moorer network in the manner of Freeverb.  The mono sum
// of the input feeds, per output channel, eight parallel feedback combs (each
// with a low-pass in its loop for high-frequency damping) followed by
// four allpass diffusers in series.  The right channel's delays are slightly
// longer, so the two tails are uncorrelated and sound wide.  Comb feedback is
// derived from the reverb time, so below the damping crossover every comb
// decays by 60 dB in that time.

struct ReverbParameters {
  double inGainDb = 0.0;
  double reverbMixDb = 0.0;
  double reverbTimeMs = 1000.0;
  double highFreqRtRatio = 0.001;
};

// Mutually prime-ish lengths at 44.1 kHz, 25 to 37 ms for the combs.
constexpr std::array<size_t, 8> kCombFramesAt44k = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr std::array<size_t, 4> kAllpassFramesAt44k = {556, 441, 341, 225};
constexpr size_t kStereoSpreadFramesAt44k = 23;
constexpr float kAllpassGain = 0.5f;
// "High frequencies" are those above this crossover.  Each comb's loop
// holds a second-order Butterworth low-pass at it, blended with a straight
// path by the HF ratio: a ratio of 1 leaves the loop flat, a small ratio
// leaves only the low-pass, so the highs die within a few passes while voices
// and everything below keep the full reverb time.  (A first-order filter
// would already shorten the mids noticeably at this damping.)
constexpr double kDampingCrossoverHz = 3000.0;

// One comb's constants: the feedback from the reverb time and the blend of
// a straight path with a Butterworth low-pass in its loop.
struct CombDesign {
  float feedback = 0.0f;
  float straightGain = 1.0f, lowGain = 0.0f;
  // Steady-state power gain of the comb alone at low frequencies, for level
  // normalisation.
  double PowerGain() const { return 1.0 / (1.0 - double(feedback) * feedback); }
};

CombDesign DesignComb(size_t frames, uint32_t sampleRate, const ReverbParameters &params) {
  CombDesign d;
  const double fs = sampleRate;
  const double rtSeconds = std::max(params.reverbTimeMs, 1.0) / 1000.0;
  const double ratio = std::clamp(params.highFreqRtRatio, 1e-6, 1.0);
  // Per pass through the loop the sound must lose 60 dB * delay / RT.
  const double passDb = -60.0 * static_cast<double>(frames) / (fs * rtSeconds);
  d.feedback = static_cast<float>(std::pow(10.0, passDb / 20.0));
  // High frequencies decay `1 / ratio` times faster: per pass they need
  // this much more attenuation than the feedback already gives.
  const double extraDb = std::max(passDb * (1.0 / ratio - 1.0), -300.0);
  d.straightGain = static_cast<float>(std::pow(10.0, extraDb / 20.0));
  d.lowGain = 1.0f - d.straightGain;
  return d;
}

// A delay line: a ring of `frames` samples and the position of the oldest.
struct DelayLine {
  std::vector<float> buffer;
  size_t pos = 0;
};

// Runs `body(offset, line pointer, count)` over the `frames` samples of
// `line` from its position on, in at most two contiguous pieces (the ring
// wraps at most once: `frames` never exceeds the line's length).
template <typename Body> inline void ForEachRun(DelayLine &line, size_t frames, Body body) {
  const size_t first = std::min(frames, line.buffer.size() - line.pos);
  body(size_t{0}, line.buffer.data() + line.pos, first);
  if (frames > first)
    body(first, line.buffer.data(), frames - first);
}

inline void Advance(DelayLine &line, size_t frames) {
  line.pos += frames;
  if (line.pos >= line.buffer.size())
    line.pos -= line.buffer.size();
}

// A delay line of `length` samples whose first `mirror` samples are kept
// once more behind its end, so that any `mirror` samples from any position
// lie one after the other in memory: a block is read and written in one
// plain run, whatever the position.
class MirroredLine {
public:
  void Reset(size_t length, size_t mirror) {
    length_ = length;
    mirror_ = std::min(mirror, length);
    buffer_.assign(length_ + mirror_, 0.0f);
    pos_ = 0;
  }
  // The next `frames` (at most the mirror) samples, oldest first.
  float *Block() noexcept { return buffer_.data() + pos_; }
  // After the block of `frames` samples was rewritten: copies what went past
  // the end to the front and what went into the front to the mirror, then
  // moves on.
  void Written(size_t frames) noexcept {
    const size_t end = pos_ + frames;
    if (end > length_)
      std::copy(buffer_.data() + length_, buffer_.data() + end, buffer_.data());
    if (pos_ < mirror_)
      std::copy(buffer_.data() + pos_, buffer_.data() + std::min(end, mirror_),
                buffer_.data() + length_ + pos_);
    pos_ = end >= length_ ? end - length_ : end;
  }

private:
  std::vector<float> buffer_;
  size_t length_ = 1, mirror_ = 0, pos_ = 0;
};

// The network is computed in blocks, each step over a whole block at a time
// so the compiler can vectorise it:
// - the sixteen combs (eight per channel) are lanes of one array; their
//   outputs for the block are read from the delay lines first (every comb is
//   longer than a block, so none of them depends on what the block writes),
//   their loop filters then run for all lanes together, sample by sample,
//   and the new values are written back (the delay lines are mirrored, so
//   a block is always one run of memory);
// - each allpass, also longer than a block, runs over the block in one go.
// Every sample sees exactly the operations, in the same order, whatever the
// block boundaries, so the result does not depend on the buffer sizes.
class ReverbEffect final : public AudioEffect {
public:
  static constexpr size_t kCombs = kCombFramesAt44k.size();
  static constexpr size_t kAllpasses = kAllpassFramesAt44k.size();
  static constexpr size_t kLanes = kCombs * kChannels; // left's combs, then right's
  static_assert(kLanes % 4 == 0, "lanes are moved in groups of four");
  static constexpr size_t kMaxBlockFrames = 128;

  ReverbEffect(uint32_t sampleRate, const ReverbParameters &params)
      // The mono sum is halved so a centred source keeps its level.
      : inGain_(0.5f * DbToGain(params.inGainDb)) {
    size_t shortest = kMaxBlockFrames;
    std::array<size_t, kLanes> combLengths{};
    for (size_t ch = 0; ch < kChannels; ++ch) {
      const size_t spread = ch == 0 ? 0 : kStereoSpreadFramesAt44k;
      double powerGain = 0.0;
      for (size_t c = 0; c < kCombs; ++c) {
        const size_t lane = ch * kCombs + c;
        const size_t frames = ScaledLength(kCombFramesAt44k[c] + spread, sampleRate);
        const CombDesign d = DesignComb(frames, sampleRate, params);
        combLengths[lane] = frames;
        feedback_[lane] = d.feedback;
        straightGain_[lane] = d.straightGain;
        lowGain_[lane] = d.lowGain;
        powerGain += d.PowerGain();
        shortest = std::min(shortest, frames);
      }
      for (size_t a = 0; a < kAllpasses; ++a) {
        const size_t frames = ScaledLength(kAllpassFramesAt44k[a] + spread, sampleRate);
        allpasses_[ch][a].buffer.assign(frames, 0.0f);
        shortest = std::min(shortest, frames);
      }
      // The combs' sum is scaled to unity power for steady sound, so a mix
      // of 0 dB adds the reverb at about the level of what goes in.
      wetGain_[ch] = DbToGain(params.reverbMixDb) / static_cast<float>(std::sqrt(powerGain));
    }
    blockFrames_ = shortest;
    for (size_t lane = 0; lane < kLanes; ++lane)
      combs_[lane].Reset(combLengths[lane], blockFrames_);

    // Bilinear-transform Butterworth low-pass at the damping crossover, the
    // same for every comb; kept below Nyquist for low rates.
    const double fs = sampleRate;
    const double fc = std::min(kDampingCrossoverHz, 0.45 * fs);
    const double k = std::tan(std::numbers::pi * fc / fs);
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
    b0_ = static_cast<float>(k * k * norm);
    b1_ = 2.0f * b0_;
    a1_ = static_cast<float>(2.0 * (k * k - 1.0) * norm);
    a2_ = static_cast<float>((1.0 - std::numbers::sqrt2 * k + k * k) * norm);
  }

  void Process(int16_t *samples, size_t frames) noexcept override {
    const DenormalsAreZero flushDenormals;
    for (size_t done = 0; done < frames;) {
      const size_t n = std::min(blockFrames_, frames - done);
      ProcessBlock(samples + done * kChannels, n);
      done += n;
    }
  }

private:
  void ProcessBlock(int16_t *frame, size_t frames) noexcept {
    for (size_t i = 0; i < frames; ++i)
      input_[i] = inGain_ * (float(frame[2 * i]) + float(frame[2 * i + 1]));

    // What the combs put out during this block was written one delay ago.
    // Read four lanes at a time, so the compiler interleaves them with
    // vector shuffles; and summed per channel, in lane order, for the wet
    // signal.
    for (size_t group = 0; group < kLanes; group += 4) {
      const float *__restrict l0 = combs_[group].Block();
      const float *__restrict l1 = combs_[group + 1].Block();
      const float *__restrict l2 = combs_[group + 2].Block();
      const float *__restrict l3 = combs_[group + 3].Block();
      for (size_t i = 0; i < frames; ++i) {
        float *__restrict tap = taps_[i] + group;
        tap[0] = l0[i];
        tap[1] = l1[i];
        tap[2] = l2[i];
        tap[3] = l3[i];
      }
    }
    for (size_t ch = 0; ch < kChannels; ++ch) {
      float *__restrict wet = wet_[ch];
      std::fill(wet, wet + frames, 0.0f);
      for (size_t c = 0; c < kCombs; ++c) {
        const float *__restrict line = combs_[ch * kCombs + c].Block();
        for (size_t i = 0; i < frames; ++i)
          wet[i] += line[i];
      }
    }
    // The loop filters, all lanes at once; transposed direct form II, b2 = b0.
    for (size_t i = 0; i < frames; ++i) {
      const float in = input_[i];
      for (size_t lane = 0; lane < kLanes; ++lane) {
        const float out = taps_[i][lane];
        const float low = b0_ * out + z1_[lane];
        z1_[lane] = b1_ * out - a1_ * low + z2_[lane];
        z2_[lane] = b0_ * out - a2_ * low;
        const float looped = straightGain_[lane] * out + lowGain_[lane] * low;
        writes_[i][lane] = in + feedback_[lane] * looped + kDenormalGuard;
      }
    }
    for (size_t group = 0; group < kLanes; group += 4) {
      float *__restrict l0 = combs_[group].Block();
      float *__restrict l1 = combs_[group + 1].Block();
      float *__restrict l2 = combs_[group + 2].Block();
      float *__restrict l3 = combs_[group + 3].Block();
      for (size_t i = 0; i < frames; ++i) {
        const float *__restrict write = writes_[i] + group;
        l0[i] = write[0];
        l1[i] = write[1];
        l2[i] = write[2];
        l3[i] = write[3];
      }
      for (size_t lane = group; lane < group + 4; ++lane)
        combs_[lane].Written(frames);
    }

    for (size_t ch = 0; ch < kChannels; ++ch) {
      float *wet = wet_[ch];
      // A true allpass, (-g + z^-M) / (1 - g z^-M): smears the comb echoes
      // into a dense tail without colouring it.
      for (DelayLine &allpass : allpasses_[ch]) {
        ForEachRun(allpass, frames, [&](size_t at, float *line, size_t count) {
          float *w = wet + at;
          for (size_t i = 0; i < count; ++i) {
            const float delayed = line[i];
            const float v = w[i] + kAllpassGain * delayed;
            line[i] = v + kDenormalGuard;
            w[i] = delayed - kAllpassGain * v;
          }
        });
        Advance(allpass, frames);
      }
    }

    const float wetLeft = wetGain_[0], wetRight = wetGain_[1];
    for (size_t i = 0; i < frames; ++i) {
      frame[2 * i] = ToSample(float(frame[2 * i]) + wetLeft * wet_[0][i]);
      frame[2 * i + 1] = ToSample(float(frame[2 * i + 1]) + wetRight * wet_[1][i]);
    }
  }

  // Lanes of the combs.
  alignas(64) std::array<float, kLanes> z1_{}, z2_{};
  alignas(64) std::array<float, kLanes> feedback_{}, straightGain_{}, lowGain_{};
  std::array<MirroredLine, kLanes> combs_;
  std::array<std::array<DelayLine, kAllpasses>, kChannels> allpasses_;
  float b0_ = 1.0f, b1_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
  float inGain_;
  std::array<float, kChannels> wetGain_{};
  size_t blockFrames_ = 1; // no longer than the shortest delay line

  // Scratch for one block.
  alignas(64) float input_[kMaxBlockFrames];
  alignas(64) float taps_[kMaxBlockFrames][kLanes];
  alignas(64) float writes_[kMaxBlockFrames][kLanes];
  alignas(64) float wet_[kChannels][kMaxBlockFrames];
};

} // namespace

std::unique_ptr<AudioEffect> CreateEchoEffect(uint32_t sampleRate) {
  RequireSampleRate(sampleRate);
  return std::make_unique<EchoEffect>(sampleRate, EchoParameters{});
}

std::unique_ptr<AudioEffect> CreateReverbEffect(uint32_t sampleRate) {
  RequireSampleRate(sampleRate);
  return std::make_unique<ReverbEffect>(sampleRate, ReverbParameters{});
}

} // namespace tw::audio
