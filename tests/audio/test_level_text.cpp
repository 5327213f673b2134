// What a level means to the user: the texts F7 says for a peak, and when a
// recording warns of silence and of clipping (on the recording's own clock).

#include "audio/AudioEngine.h"
#include "audio/LevelText.h"
#include "audio/LevelWarnings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace tw::audio {
namespace {

float FromDecibels(double decibels) { return static_cast<float>(std::pow(10.0, decibels / 20.0)); }

TEST(LevelTextTest, WholeDecibelsAndTheirWord) {
  const struct {
    float peak;
    const char *text;
  } cases[] = {
      {1.0f, "Übersteuert"},
      {kLevelFullScale, "Übersteuert"},
      // One step short of full scale is loud, but it is not said as 0 dB.
      {32766.0f / 32768.0f, "Pegel minus 1 dB, sehr laut"},
      {FromDecibels(-3.0), "Pegel minus 3 dB, sehr laut"},
      {FromDecibels(-6.0), "Pegel minus 6 dB, sehr laut"},
      {FromDecibels(-6.6), "Pegel minus 7 dB"},
      {FromDecibels(-12.04), "Pegel minus 12 dB"},
      {FromDecibels(-18.0), "Pegel minus 18 dB"},
      {FromDecibels(-59.9), "Pegel minus 60 dB"},
      {FromDecibels(-60.1), "Stille"},
      {1.0f / 32768.0f, "Stille"}, // one step of the 16-bit range: -90 dB
      {0.0f, "Stille"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LevelText(c.peak), QString::fromUtf8(c.text)) << c.peak;
  }
}

// Feeds a recording of `seconds` in readings every `stepSeconds` of sound
// (exact in binary, so the times compare exactly), with the peak `peakAt(t)`
// for the reading that ends at t; returns when each warning was given.
struct Given {
  std::vector<double> silence, clipping;
};
Given FeedRecording(double seconds, const std::function<float(double)> &peakAt,
                    double stepSeconds = 0.125) {
  LevelWarnings warnings;
  warnings.Reset();
  Given given;
  const int steps = static_cast<int>(std::lround(seconds / stepSeconds));
  for (int i = 1; i <= steps; ++i) {
    const double t = i * stepSeconds;
    const uint32_t due = warnings.Update(t, peakAt(t));
    if (due & LevelWarnings::kSilence)
      given.silence.push_back(t);
    if (due & LevelWarnings::kClipping)
      given.clipping.push_back(t);
  }
  return given;
}

const float kTone = FromDecibels(-12.0);
const float kQuietRoom = FromDecibels(-55.0); // noise, not silence

TEST(LevelWarningsTest, WarningsWhenDueAndOnlySoOften) {
  const struct {
    const char *what;
    double seconds;
    std::function<float(double)> peakAt;
    std::vector<double> silence, clipping; // when each warning is given
  } cases[] = {
      // Silence: after ten seconds, then once a minute while it lasts.
      {"silence from the start", 135, [](double) { return 0.0f; }, {10.0, 70.0, 130.0}, {}},
      {"silence after five seconds of sound",
       30,
       [](double t) { return t <= 5.0 ? kTone : 0.0f; },
       {15.0},
       {}},
      {"a quiet room is no silence", 100, [](double) { return kQuietRoom; }, {}, {}},
      {"sound returns before ten seconds",
       60,
       [](double t) { return std::fmod(t, 9.0) == 0.0 ? kTone : 0.0f; },
       {},
       {}},
      // A click now and then breaks the silence up; the warning still comes
      // once a minute at most.
      {"silence broken by clicks every 20 s",
       200,
       [](double t) { return std::fmod(t, 20.0) == 0.0 ? kTone : 0.0f; },
       {10.0, 70.0, 130.0, 190.0},
       {}},
      // Clipping: at once, then at most once in ten seconds.
      {"clipping throughout", 35, [](double) { return 1.0f; }, {}, {0.125, 10.125, 20.125, 30.125}},
      {"clips at 3, 8 and 14 s",
       20,
       [](double t) { return t == 3.0 || t == 8.0 || t == 14.0 ? kLevelFullScale : kTone; },
       {},
       {3.0, 14.0}},
      {"loud but short of full scale", 20, [](double) { return 32766.0f / 32768.0f; }, {}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const Given given = FeedRecording(c.seconds, c.peakAt);
    EXPECT_EQ(given.silence, c.silence);
    EXPECT_EQ(given.clipping, c.clipping);
  }
}

TEST(LevelWarningsTest, TheRecordingsClockCountsNotTheReadings) {
  // Readings at a slow pace give the same warnings...
  const Given slow = FeedRecording(
      135, [](double) { return 0.0f; }, 2.5);
  ASSERT_EQ(slow.silence.size(), 3u);
  EXPECT_DOUBLE_EQ(slow.silence[0], 10.0);
  EXPECT_DOUBLE_EQ(slow.silence[1], 70.0);
  // ...and a recording that captures nothing (stalled) never counts as silent.
  LevelWarnings stalled;
  for (int i = 0; i < 1000; ++i)
    EXPECT_EQ(stalled.Update(0.5, 0.0f), LevelWarnings::kNone);
}

TEST(LevelWarningsTest, ResetStartsANewRecording) {
  LevelWarnings warnings;
  double t = 0.125;
  for (; t < 11; t += 0.125)
    warnings.Update(t, 0.0f);
  EXPECT_EQ(warnings.Update(t, 1.0f), LevelWarnings::kClipping);
  warnings.Reset();
  // The next recording warns of clipping at once and of silence after its
  // own ten seconds, counted from where the silence began.
  EXPECT_EQ(warnings.Update(0.125, 1.0f), LevelWarnings::kClipping);
  uint32_t due = LevelWarnings::kNone;
  for (t = 0.25; t < 10.125; t += 0.125)
    due |= warnings.Update(t, 0.0f);
  EXPECT_EQ(due, LevelWarnings::kNone);
  EXPECT_EQ(warnings.Update(10.125, 0.0f), LevelWarnings::kSilence);
}

} // namespace
} // namespace tw::audio
