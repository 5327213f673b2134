// The level meter on its own: peak and RMS of known signals, the window it
// looks at, independence from buffer sizes, and readers running while the
// recording thread writes.

#include "audio/LevelMeter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <thread>
#include <vector>

namespace {

using tw::audio::LevelMeter;
using Samples = std::vector<int16_t>;

constexpr uint32_t kRate = 44100;

double Db(double level) { return 20.0 * std::log10(level); }

// Interleaved stereo: a sine of peak `left` / `right` (in sample steps).
Samples Sine(double seconds, double left, double right, double freq = 440.0) {
  const auto frames = static_cast<size_t>(seconds * kRate);
  Samples s(frames * 2);
  for (size_t i = 0; i < frames; ++i) {
    const double phase = std::sin(2 * std::numbers::pi * freq * double(i) / kRate);
    s[2 * i] = static_cast<int16_t>(std::lround(left * phase));
    s[2 * i + 1] = static_cast<int16_t>(std::lround(right * phase));
  }
  return s;
}

void Feed(LevelMeter &meter, const Samples &s, size_t bufferFrames = 4410) {
  const size_t frames = s.size() / 2;
  for (size_t pos = 0; pos < frames; pos += bufferFrames)
    meter.Measure(s.data() + 2 * pos, std::min(bufferFrames, frames - pos));
}

TEST(LevelMeter, KnownSignalsGiveTheirPeakAndRms) {
  struct Case {
    const char *name;
    Samples samples;
    double peakDb, rmsDb; // expected per channel, left
  };
  const double minus12 = 32768.0 * std::pow(10.0, -12.0 / 20.0);
  Samples square(kRate * 2);
  for (size_t i = 0; i < square.size(); ++i)
    square[i] = (i / 2) % 100 < 50 ? int16_t(32767) : int16_t(-32768);
  const Case cases[] = {
      {"sine at -12 dBFS", Sine(1.0, minus12, minus12), -12.0, -12.0 - 3.01},
      {"full-scale square", square, 0.0, 0.0},
      {"sine at -40 dBFS", Sine(1.0, 327.68, 327.68), -40.0, -43.01},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    LevelMeter meter(kRate, 2);
    Feed(meter, c.samples);
    const auto reading = meter.Read(1.0);
    EXPECT_EQ(reading.frames, c.samples.size() / 2);
    for (int ch = 0; ch < 2; ++ch) {
      EXPECT_NEAR(Db(reading.peak[ch]), c.peakDb, 0.1);
      EXPECT_NEAR(Db(reading.rms[ch]), c.rmsDb, 0.1);
    }
  }
}

TEST(LevelMeter, NothingMeasuredAndSilenceReadZero) {
  LevelMeter meter(kRate, 2);
  auto reading = meter.Read(1.0);
  EXPECT_EQ(reading.frames, 0u);
  EXPECT_EQ(reading.peak[0], 0.0f);
  Feed(meter, Samples(kRate * 2, 0));
  reading = meter.Read(1.0);
  EXPECT_GT(reading.frames, 0u);
  EXPECT_EQ(reading.peak[0], 0.0f);
  EXPECT_EQ(reading.rms[1], 0.0f);
}

TEST(LevelMeter, ChannelsAreMeasuredApart) {
  LevelMeter meter(kRate, 2);
  Feed(meter, Sine(0.5, 16384, 1024));
  const auto reading = meter.Read(0.5);
  EXPECT_NEAR(reading.peak[0], 0.5, 0.001);
  EXPECT_NEAR(reading.peak[1], 1024.0 / 32768, 0.001);
}

TEST(LevelMeter, OnlyTheLastSecondCounts) {
  // A loud burst, then quiet sound: the burst drops out of the one-second
  // peak once more than a second (plus at most one slot) has followed it.
  LevelMeter meter(kRate, 2);
  Feed(meter, Sine(0.2, 30000, 30000));
  Feed(meter, Sine(0.5, 1000, 1000));
  EXPECT_NEAR(meter.Read(1.0).peak[0], 30000.0 / 32768, 0.001) << "burst still within the second";
  EXPECT_NEAR(meter.Read(0.2).peak[0], 1000.0 / 32768, 0.001) << "a short window skips it";
  Feed(meter, Sine(0.7, 1000, 1000));
  EXPECT_NEAR(meter.Read(1.0).peak[0], 1000.0 / 32768, 0.001) << "burst older than a second";
  // The window never reaches back more than a second and a slot.
  EXPECT_LE(meter.Read(1.0).frames, kRate + kRate / 10);
  EXPECT_GE(meter.Read(1.0).frames, kRate);
}

TEST(LevelMeter, BufferSizesDoNotChangeTheReading) {
  const Samples s = Sine(1.3, 20000, 5000, 1000.0);
  LevelMeter reference(kRate, 2);
  Feed(reference, s, 4410);
  const auto expected = reference.Read(1.0);
  for (const size_t bufferFrames : {1ul, 441ul, 1000ul, 16384ul, 57330ul}) {
    SCOPED_TRACE(bufferFrames);
    LevelMeter meter(kRate, 2);
    Feed(meter, s, bufferFrames);
    const auto reading = meter.Read(1.0);
    EXPECT_EQ(reading.frames, expected.frames);
    EXPECT_EQ(reading.peak, expected.peak);
    EXPECT_EQ(reading.rms, expected.rms);
  }
}

TEST(LevelMeter, MonoAndManyChannels) {
  LevelMeter mono(kRate, 1);
  Samples one(kRate / 2, 8192);
  mono.Measure(one.data(), one.size());
  EXPECT_NEAR(mono.Read(1.0).peak[0], 0.25, 1e-6);
  EXPECT_NEAR(mono.Read(1.0).rms[0], 0.25, 1e-6);

  // Ten channels: the ninth and tenth are read with the eighth.
  LevelMeter many(kRate, 10);
  Samples frames(10 * 4410, 0);
  for (size_t i = 0; i < 4410; ++i) {
    frames[10 * i + 0] = 100;
    frames[10 * i + 9] = 20000;
  }
  many.Measure(frames.data(), 4410);
  const auto reading = many.Read(1.0);
  EXPECT_NEAR(reading.peak[0], 100.0 / 32768, 1e-6);
  EXPECT_EQ(reading.peak[1], 0.0f);
  EXPECT_NEAR(reading.peak[LevelMeter::kMaxChannels - 1], 20000.0 / 32768, 1e-6);
}

TEST(LevelMeter, ReadersWhileTheRecordingThreadWritesSeeWholeSlots) {
  // The writer alternates buffers of two constant levels.  A reader that
  // mixed one slot's frame count with another write's sums would see an RMS
  // above the peak or outside the two levels.
  LevelMeter meter(kRate, 2);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    const Samples quiet(2 * 441, 1000), loud(2 * 441, 30000);
    for (int i = 0; i < 40000; ++i)
      meter.Measure((i % 3 ? quiet : loud).data(), 441);
    done = true;
  });
  int reads = 0, bad = 0;
  while (!done.load()) {
    for (const double seconds : {0.1, 0.5, 1.0}) {
      const auto r = meter.Read(seconds);
      ++reads;
      if (r.frames == 0)
        continue;
      const float lo = 1000.0f / 32768, hi = 30000.0f / 32768;
      if (r.rms[0] > r.peak[0] * 1.0001f || r.rms[0] < lo * 0.9999f || r.rms[0] > hi * 1.0001f ||
          (r.peak[0] != lo && r.peak[0] != hi) || r.frames > kRate + kRate / 10)
        ++bad;
    }
  }
  writer.join();
  EXPECT_GT(reads, 0);
  EXPECT_EQ(bad, 0);
}

} // namespace
