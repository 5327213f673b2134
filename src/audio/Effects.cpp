#include "audio/Effects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace tw::audio {

namespace {

constexpr size_t kChannels = 2;

// Added to every value written back into a delay line.  Once the input falls
// silent the stored sound decays exponentially and would sink into subnormal
// floats, which x86 computes many times slower; this floor (1e-20 of one
// sample step) keeps the state normal and never reaches the output.
constexpr float kDenormalGuard = 1e-20f;

// Rounds to the nearest sample value, saturating instead of wrapping.
inline int16_t ToSample(float value) noexcept {
  value = std::clamp(value, -32768.0f, 32767.0f);
  // Round half away from zero; truncation after the offset stays in range.
  return static_cast<int16_t>(static_cast<int32_t>(value + std::copysign(0.5f, value)));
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

class Comb {
public:
  Comb(size_t frames, uint32_t sampleRate, const ReverbParameters &params) : buffer_(frames, 0.0f) {
    const double fs = sampleRate;
    const double rtSeconds = std::max(params.reverbTimeMs, 1.0) / 1000.0;
    const double ratio = std::clamp(params.highFreqRtRatio, 1e-6, 1.0);
    // Per pass through the loop the sound must lose 60 dB * delay / RT.
    const double passDb = -60.0 * static_cast<double>(frames) / (fs * rtSeconds);
    feedback_ = static_cast<float>(std::pow(10.0, passDb / 20.0));
    // High frequencies decay `1 / ratio` times faster: per pass they need
    // this much more attenuation than the feedback already gives.
    const double extraDb = std::max(passDb * (1.0 / ratio - 1.0), -300.0);
    straightGain_ = static_cast<float>(std::pow(10.0, extraDb / 20.0));
    lowGain_ = 1.0f - straightGain_;

    // Bilinear-transform Butterworth low-pass; kept below Nyquist for low rates.
    const double fc = std::min(kDampingCrossoverHz, 0.45 * fs);
    const double k = std::tan(std::numbers::pi * fc / fs);
    const double norm = 1.0 / (1.0 + std::numbers::sqrt2 * k + k * k);
    b0_ = static_cast<float>(k * k * norm);
    b1_ = 2.0f * b0_;
    a1_ = static_cast<float>(2.0 * (k * k - 1.0) * norm);
    a2_ = static_cast<float>((1.0 - std::numbers::sqrt2 * k + k * k) * norm);
  }

  // Steady-state power gain of the comb alone at low frequencies, for level
  // normalisation.
  double PowerGain() const { return 1.0 / (1.0 - double(feedback_) * feedback_); }

  float Process(float input) noexcept {
    const float out = buffer_[pos_];
    // Transposed direct form II; b2 equals b0.
    const float low = b0_ * out + z1_;
    z1_ = b1_ * out - a1_ * low + z2_;
    z2_ = b0_ * out - a2_ * low;
    const float looped = straightGain_ * out + lowGain_ * low;
    buffer_[pos_] = input + feedback_ * looped + kDenormalGuard;
    if (++pos_ == buffer_.size())
      pos_ = 0;
    return out;
  }

private:
  std::vector<float> buffer_;
  size_t pos_ = 0;
  float feedback_ = 0.0f;
  float straightGain_ = 1.0f, lowGain_ = 0.0f;
  float b0_ = 1.0f, b1_ = 0.0f, a1_ = 0.0f, a2_ = 0.0f;
  float z1_ = 0.0f, z2_ = 0.0f;
};

// A true allpass, (-g + z^-M) / (1 - g z^-M): smears the comb echoes into a
// dense tail without colouring it.
class Allpass {
public:
  explicit Allpass(size_t frames) : buffer_(frames, 0.0f) {}

  float Process(float input) noexcept {
    const float delayed = buffer_[pos_];
    const float v = input + kAllpassGain * delayed;
    buffer_[pos_] = v + kDenormalGuard;
    if (++pos_ == buffer_.size())
      pos_ = 0;
    return delayed - kAllpassGain * v;
  }

private:
  std::vector<float> buffer_;
  size_t pos_ = 0;
};

class ReverbEffect final : public AudioEffect {
public:
  ReverbEffect(uint32_t sampleRate, const ReverbParameters &params)
      // The mono sum is halved so a centred source keeps its level.
      : inGain_(0.5f * DbToGain(params.inGainDb)) {
    for (size_t ch = 0; ch < kChannels; ++ch) {
      Bank &bank = banks_[ch];
      const size_t spread = ch == 0 ? 0 : kStereoSpreadFramesAt44k;
      double powerGain = 0.0;
      for (size_t frames : kCombFramesAt44k) {
        bank.combs.emplace_back(ScaledLength(frames + spread, sampleRate), sampleRate, params);
        powerGain += bank.combs.back().PowerGain();
      }
      for (size_t frames : kAllpassFramesAt44k)
        bank.allpasses.emplace_back(ScaledLength(frames + spread, sampleRate));
      // The combs' sum is scaled to unity power for steady sound, so a mix
      // of 0 dB adds the reverb at about the level of what goes in.
      bank.wetGain = DbToGain(params.reverbMixDb) / static_cast<float>(std::sqrt(powerGain));
    }
  }

  void Process(int16_t *samples, size_t frames) noexcept override {
    for (size_t i = 0; i < frames; ++i) {
      int16_t *frame = samples + i * kChannels;
      const float input = inGain_ * (float(frame[0]) + float(frame[1]));
      for (size_t ch = 0; ch < kChannels; ++ch) {
        Bank &bank = banks_[ch];
        float wet = 0.0f;
        for (Comb &comb : bank.combs)
          wet += comb.Process(input);
        for (Allpass &allpass : bank.allpasses)
          wet = allpass.Process(wet);
        frame[ch] = ToSample(float(frame[ch]) + bank.wetGain * wet);
      }
    }
  }

private:
  struct Bank {
    std::vector<Comb> combs;
    std::vector<Allpass> allpasses;
    float wetGain = 0.0f;
  };

  float inGain_;
  std::array<Bank, kChannels> banks_;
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
