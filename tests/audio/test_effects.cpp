// Echo and reverb on interleaved 16-bit stereo: timing and level of the echo,
// decay and damping of the reverb, and the properties both must keep on the
// recording thread (state carried across buffers, saturation, stability).

#include "audio/Effects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace {

using tw::audio::AudioEffect;
using tw::audio::CreateEchoEffect;
using tw::audio::CreateReverbEffect;
using Samples = std::vector<int16_t>;

constexpr uint32_t kRate = 44100;

size_t Frames(double seconds, uint32_t rate = kRate) {
  return static_cast<size_t>(std::lround(seconds * rate));
}

// Stereo white noise, uniform in [-amplitude, amplitude], independent per channel.
Samples Noise(size_t frames, int amplitude, uint32_t seed = 1) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(-amplitude, amplitude);
  Samples s(frames * 2);
  for (auto &v : s)
    v = static_cast<int16_t>(std::min(dist(gen), 32767));
  return s;
}

Samples Apply(AudioEffect &fx, Samples s) {
  fx.Process(s.data(), s.size() / 2);
  return s;
}

// Sum of squares of one channel over [first, first + frames).
double Energy(const Samples &s, int channel, size_t first, size_t frames) {
  double e = 0;
  for (size_t i = first; i < first + frames && 2 * i + channel < s.size(); ++i) {
    const double v = s[2 * i + channel];
    e += v * v;
  }
  return e;
}

double Db(double energy) { return 10.0 * std::log10(std::max(energy, 1e-12)); }

int MaxAbs(const Samples &s, size_t firstFrame) {
  int m = 0;
  for (size_t i = 2 * firstFrame; i < s.size(); ++i)
    m = std::max(m, std::abs(int(s[i])));
  return m;
}

// ---------------------------------------------------------------------------
// Properties every effect must have.

struct EffectCase {
  std::string name;
  std::function<std::unique_ptr<AudioEffect>(uint32_t)> create;
};

void PrintTo(const EffectCase &c, std::ostream *os) { *os << c.name; }

class EveryEffect : public ::testing::TestWithParam<EffectCase> {
protected:
  std::unique_ptr<AudioEffect> Make(uint32_t rate = kRate) const {
    auto fx = GetParam().create(rate);
    EXPECT_NE(fx, nullptr);
    return fx;
  }
};

TEST_P(EveryEffect, SilenceGivesSilence) {
  auto fx = Make();
  const Samples out = Apply(*fx, Samples(Frames(3.0) * 2, 0));
  EXPECT_EQ(MaxAbs(out, 0), 0);
}

TEST_P(EveryEffect, StateCarriesAcrossBuffersOfAnySize) {
  const Samples in = Noise(Frames(2.5), 12000);
  auto whole = Make();
  const Samples expected = Apply(*whole, in);

  auto chunked = Make();
  Samples out = in;
  // Odd sizes, single frames, and chunks longer than the echo delay.
  const size_t sizes[] = {1, 7, 441, 4096, 13, 30000, 2, 1024, 999};
  size_t pos = 0, n = 0;
  while (pos < in.size() / 2) {
    const size_t frames = std::min(sizes[n++ % std::size(sizes)], in.size() / 2 - pos);
    chunked->Process(out.data() + 2 * pos, frames);
    pos += frames;
  }
  chunked->Process(out.data(), 0); // an empty buffer changes nothing
  EXPECT_EQ(out, expected);
}

TEST_P(EveryEffect, FullScaleSaturatesInsteadOfWrapping) {
  // A constant full-scale input pushes dry plus wet past the 16-bit range;
  // every output must keep the input's sign and pin at the rail.
  for (const int level : {32767, -32768}) {
    SCOPED_TRACE(level);
    auto fx = Make();
    const Samples out = Apply(*fx, Samples(Frames(3.0) * 2, static_cast<int16_t>(level)));
    const auto [lo, hi] = std::minmax_element(out.begin(), out.end());
    if (level > 0) {
      EXPECT_GE(*lo, 0);
      EXPECT_EQ(*hi, 32767);
      EXPECT_EQ(out.back(), 32767);
    } else {
      EXPECT_LE(*hi, 0);
      EXPECT_EQ(*lo, -32768);
      EXPECT_EQ(out.back(), -32768);
    }
  }
}

TEST_P(EveryEffect, StableOnFullScaleNoiseAndFallsSilentAfterwards) {
  auto fx = Make();
  // Five seconds in 500 ms buffers.
  Samples noise = Noise(Frames(5.0), 32768, 7);
  const size_t chunk = Frames(0.5);
  for (size_t pos = 0; pos < noise.size() / 2; pos += chunk)
    fx->Process(noise.data() + 2 * pos, chunk);
  // The loud input really went through the effect (it is not a bypass).
  EXPECT_NE(noise, Noise(Frames(5.0), 32768, 7));

  const Samples tail = Apply(*fx, Samples(Frames(11.0) * 2, 0));
  // Right after the noise there is a tail, it decays, and it is gone after 10 s.
  const size_t window = Frames(0.25);
  EXPECT_GT(Energy(tail, 0, 0, window), 0.0);
  EXPECT_LT(Energy(tail, 0, Frames(3.0), window), Energy(tail, 0, 0, window));
  EXPECT_LT(Energy(tail, 1, Frames(3.0), window), Energy(tail, 1, 0, window));
  EXPECT_EQ(MaxAbs(tail, Frames(10.0)), 0);
}

TEST_P(EveryEffect, ProcessesBothChannels) {
  // A burst on one channel at a time: the wet signal of each channel must
  // show up on that channel once the burst is over.
  for (const int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    auto fx = Make();
    Samples in(Frames(1.5) * 2, 0);
    const Samples burst = Noise(Frames(0.1), 10000, 3 + channel);
    for (size_t i = 0; i < Frames(0.1); ++i)
      in[2 * i + channel] = burst[2 * i];
    const Samples out = Apply(*fx, in);
    EXPECT_GT(Db(Energy(out, channel, Frames(0.15), Frames(1.0))),
              Db(Energy(in, channel, 0, Frames(0.1))) - 20.0);
  }
}

#if defined(__SSE__)
TEST_P(EveryEffect, LeavesTheThreadsFloatingPointModeAsItFoundIt) {
  // The effects flush subnormal numbers to zero while they run; the
  // recording thread's own mode must come back unchanged.
  auto fx = Make();
  const unsigned before = _mm_getcsr();
  Samples s = Noise(Frames(0.2), 10000);
  fx->Process(s.data(), s.size() / 2);
  EXPECT_EQ(_mm_getcsr(), before);
}
#endif

INSTANTIATE_TEST_SUITE_P(Effects, EveryEffect,
                         ::testing::Values(EffectCase{"Echo", CreateEchoEffect},
                                           EffectCase{"Reverb", CreateReverbEffect}),
                         [](const auto &info) { return info.param.name; });

TEST(Effects, ZeroSampleRateIsRejected) {
  EXPECT_THROW(CreateEchoEffect(0), std::invalid_argument);
  EXPECT_THROW(CreateReverbEffect(0), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Echo: 50 % wet/dry, 50 % feedback, 500 ms on both channels, no pan swap.

TEST(Echo, ImpulseRepeatsEvery500MsHalvingEachTime) {
  for (const uint32_t rate : {44100u, 48000u, 22050u, 8000u}) {
    SCOPED_TRACE(rate);
    const size_t delay = rate / 2; // 500 ms
    const size_t frames = 5 * delay + 10;
    Samples in(frames * 2, 0);
    in[0] = 20000;          // left, frame 0
    in[2 * 3 + 1] = -12000; // right, frame 3

    // Dry half at once, then the wet half after each delay, halved by the
    // feedback on every round; each channel keeps its own echo.
    Samples expected(frames * 2, 0);
    double left = 10000, right = -6000;
    expected[0] = 10000;
    expected[2 * 3 + 1] = -6000;
    for (size_t k = 1; k <= 5; ++k) {
      expected[2 * (k * delay)] = static_cast<int16_t>(left);
      expected[2 * (k * delay + 3) + 1] = static_cast<int16_t>(right);
      left /= 2;
      right /= 2;
    }
    auto fx = CreateEchoEffect(rate);
    EXPECT_EQ(Apply(*fx, in), expected);
  }
}

TEST(Echo, SteadyToneSettlesAtMixOfDryAndRepeats) {
  // A DC level d settles where the delay line holds 2d (d + d/2 + d/4 ...),
  // so the output is d/2 + 2d/2 = 1.5 d.
  auto fx = CreateEchoEffect(kRate);
  const Samples out = Apply(*fx, Samples(Frames(12.0) * 2, 1000));
  EXPECT_NEAR(out[out.size() - 2], 1500, 1);
  EXPECT_NEAR(out.back(), 1500, 1);
  // Before the first repeat only the dry half is heard.
  EXPECT_EQ(out[2 * (Frames(0.5) - 1)], 500);
}

// ---------------------------------------------------------------------------
// Reverb: in gain 0 dB, mix 0 dB, 1000 ms reverb time, HF ratio 0.001.

// Output of the reverb for a loud 10 ms noise burst on both channels, 4 s long.
Samples ReverbBurstResponse() {
  Samples in(Frames(4.0) * 2, 0);
  const Samples burst = Noise(Frames(0.01), 30000, 11);
  std::copy(burst.begin(), burst.end(), in.begin());
  auto fx = CreateReverbEffect(kRate);
  return Apply(*fx, in);
}

TEST(Reverb, TailDecaysBy60DbInAboutOneSecond) {
  const Samples out = ReverbBurstResponse();
  const size_t window = Frames(0.05);
  auto levelDb = [&](double seconds) {
    const size_t first = Frames(seconds);
    return Db(Energy(out, 0, first, window) + Energy(out, 1, first, window));
  };

  // Energy keeps falling from window to window.
  for (double t = 0.1; t < 0.8; t += 0.1) {
    SCOPED_TRACE(t);
    EXPECT_LT(levelDb(t + 0.1), levelDb(t));
  }

  // Reverb time from a straight-line fit of the level between 200 and 700 ms:
  // after the damped highs have gone, about 30 dB of decay, well above the
  // 16-bit noise floor.
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  int n = 0;
  for (double t = 0.2; t <= 0.7 + 1e-9; t += 0.025, ++n) {
    const double y = levelDb(t);
    sx += t, sy += y, sxx += t * t, sxy += t * y;
  }
  const double slopeDbPerSecond = (n * sxy - sx * sy) / (n * sxx - sx * sx);
  const double rt60Seconds = -60.0 / slopeDbPerSecond;
  EXPECT_GT(rt60Seconds, 0.8);
  EXPECT_LT(rt60Seconds, 1.2);

  // There is a tail at all, and well after the reverb time it is gone.
  EXPECT_GT(levelDb(0.1), Db(Energy(out, 0, 0, Frames(0.01))) - 25.0);
  EXPECT_LE(MaxAbs(out, Frames(3.0)), 0);
}

TEST(Reverb, HighFrequenciesDieFirst) {
  // White noise has as much energy in its sample-to-sample differences as
  // twice its own (ratio 2); a tail whose highs are damped is smooth, so
  // the ratio falls far below that.
  const Samples out = ReverbBurstResponse();
  for (const int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    double energy = 0, diffEnergy = 0;
    for (size_t i = Frames(0.2); i < Frames(0.5); ++i) {
      const double v = out[2 * i + channel], prev = out[2 * (i - 1) + channel];
      energy += v * v;
      diffEnergy += (v - prev) * (v - prev);
    }
    ASSERT_GT(energy, 0.0);
    EXPECT_LT(diffEnergy / energy, 0.2);
  }
}

TEST(Reverb, DryPassesUnchangedAndWetIsAddedAtFullLevel) {
  auto fx = CreateReverbEffect(kRate);
  const Samples in = Noise(Frames(3.0), 4000, 5);
  const Samples out = Apply(*fx, in);
  // The first reflection needs 25 ms; until then only the dry sound is heard.
  const size_t early = Frames(0.02);
  EXPECT_TRUE(std::equal(in.begin(), in.begin() + 2 * early, out.begin()));

  // Once the reverb has built up, the wet part is in the range of the input
  // level: neither a faint trace nor a multiple of it.
  for (const int channel : {0, 1}) {
    SCOPED_TRACE(channel);
    double inEnergy = 0, wetEnergy = 0;
    for (size_t i = Frames(1.5); i < Frames(3.0); ++i) {
      const double dry = in[2 * i + channel], wet = out[2 * i + channel] - dry;
      inEnergy += dry * dry;
      wetEnergy += wet * wet;
    }
    const double wetDb = Db(wetEnergy) - Db(inEnergy);
    EXPECT_GT(wetDb, -15.0);
    EXPECT_LT(wetDb, 3.0);
  }
}

TEST(Reverb, ChannelsGetDifferentTails) {
  // A centred (mono) source gets a wide tail: the two channels' tails differ.
  const Samples out = ReverbBurstResponse();
  double l = 0, r = 0, lr = 0;
  for (size_t i = Frames(0.1); i < Frames(0.6); ++i) {
    const double a = out[2 * i], b = out[2 * i + 1];
    l += a * a, r += b * b, lr += a * b;
  }
  ASSERT_GT(l * r, 0.0);
  EXPECT_LT(std::abs(lr) / std::sqrt(l * r), 0.5);
}

} // namespace
