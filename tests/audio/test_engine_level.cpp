// Level measurement through the engine against the private sound server, on
// real-time sources of known amplitude: recordings and monitoring channels,
// what the level is taken of (the recorded data, effects included), and the
// operation's arguments.

#include "LevelSignals.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace tw::test;
using namespace tw::audio;
using namespace std::chrono_literals;

namespace {

// Three real-time sources for the whole suite: starting them takes a moment.
class EngineLevel : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    sources = new LevelSignals("tw_level");
    tone = &sources->tone;
    quiet = &sources->quiet;
    loud = &sources->loud;
  }
  static void TearDownTestSuite() {
    delete sources;
    sources = nullptr;
    tone = quiet = loud = nullptr;
  }
  void SetUp() override {
    for (const SignalSource *s : {tone, quiet, loud})
      ASSERT_TRUE(s->ok()) << s->error();
    engine = CreateAudioEngine();
  }
  void TearDown() override { engine.reset(); }

  // Opens (or makes current again) the recording device `driver`.
  void Open(const std::string &driver) {
    int device = -1;
    ASSERT_TRUE(WaitUntil([&] { return (device = RecordDeviceByDriver(*engine, driver)) >= 0; }))
        << driver;
    if (!engine->RecordInit(device)) {
      ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(device)));
    }
  }

  // Waits until `rec` has delivered `seconds` of sound.
  bool WaitForSeconds(HRECORD rec, double seconds) {
    return WaitUntil(
        [&] {
          const QWORD pos = engine->ChannelGetPosition(rec, BASS_POS_BYTE);
          return pos != kQwordError && pos >= QWORD(seconds * kBytesPerSecond);
        },
        std::chrono::seconds(20));
  }

  float Level(HRECORD rec, uint32_t flags, float length = 1.0f) {
    float value = -1.0f;
    EXPECT_TRUE(engine->ChannelGetLevelEx(rec, &value, length, flags)) << engine->ErrorGetCode();
    return value;
  }

  static inline LevelSignals *sources = nullptr;
  static inline SignalSource *tone = nullptr, *quiet = nullptr, *loud = nullptr;
  std::unique_ptr<AudioEngine> engine;
};

struct LevelCase {
  const char *what;
  SignalSource *const *source;
  float minDb, maxDb; // peak of the last second, either channel
};

TEST_F(EngineLevel, RecordingsAndMonitorsReportTheSourcesLevel) {
  const LevelCase cases[] = {
      {"tone at -12 dBFS", &tone, -13.0f, -11.0f},
      {"silence", &quiet, kLevelFloorDb, -60.0f},
      {"full-scale square", &loud, 20 * std::log10(kLevelFullScale), 0.0f},
  };
  for (const LevelCase &c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Open((*c.source)->name()));
    // A recording and, at the same time on the same device, a monitoring
    // channel (no RecordProc: nothing handed on, only measured).
    Capture capture;
    const HRECORD recording = engine->RecordStart(44100, 2, 0, capture.Proc(), 1);
    ASSERT_NE(recording, 0u) << engine->ErrorGetCode();
    const HRECORD monitor = engine->RecordStart(44100, 2, 0, nullptr, 0);
    ASSERT_NE(monitor, 0u) << engine->ErrorGetCode();
    ASSERT_TRUE(WaitForSeconds(recording, 1.3));
    ASSERT_TRUE(WaitForSeconds(monitor, 1.3));

    for (const HRECORD rec : {recording, monitor}) {
      SCOPED_TRACE(rec == monitor ? "monitoring channel" : "recording");
      const float mono = Level(rec, BASS_LEVEL_MONO);
      EXPECT_GE(LevelToDecibels(mono), c.minDb);
      EXPECT_LE(LevelToDecibels(mono), c.maxDb);
      float stereo[2] = {-1, -1};
      ASSERT_TRUE(engine->ChannelGetLevelEx(rec, stereo, 1.0f, BASS_LEVEL_STEREO));
      float perChannel[2] = {-1, -1};
      ASSERT_TRUE(engine->ChannelGetLevelEx(rec, perChannel, 1.0f, 0));
      for (int ch = 0; ch < 2; ++ch) {
        EXPECT_GE(LevelToDecibels(stereo[ch]), c.minDb) << ch;
        EXPECT_LE(LevelToDecibels(stereo[ch]), c.maxDb) << ch;
        EXPECT_GE(LevelToDecibels(perChannel[ch]), c.minDb) << ch;
      }
      if (c.source == &tone) {
        // A sine's RMS lies 3 dB below its peak; a short window sees it too.
        EXPECT_NEAR(LevelToDecibels(Level(rec, BASS_LEVEL_MONO | BASS_LEVEL_RMS, 0.1f)), -15.0f,
                    1.0f);
      }
      if (c.source == &loud) {
        EXPECT_GE(mono, kLevelFullScale) << "clipping is recognisable";
      }
      ASSERT_TRUE(engine->ChannelStop(rec));
      // A closed channel has no level any more.
      float gone = 0;
      EXPECT_FALSE(engine->ChannelGetLevelEx(rec, &gone, 1.0f, BASS_LEVEL_MONO));
      EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_HANDLE);
    }
    // Few, large buffers: about ten a second from a real-time source.
    ASSERT_GT(capture.Calls(), 0);
    EXPECT_GE(double(capture.Bytes()) / capture.Calls(), 0.05 * kBytesPerSecond);
  }
}

// The level is that of the data the RecordProc receives, effects included:
// the echo mixes half the dry signal with half its delay line, so until the
// first echo comes back (500 ms) the recorded data lie 6 dB below the dry
// tone, and afterwards they stay below twice it.  How loud the echoes
// add up depends on their phase, which a real-time source on a loaded machine
// can shift by losing a piece: it is not asserted here (the effect's own test
// does that on fixed data).
TEST_F(EngineLevel, LevelIsThatOfTheRecordedDataEffectsIncluded) {
  ASSERT_NO_FATAL_FAILURE(Open(tone->name()));
  float peakDb[2] = {0, 0};
  float openingDb = 0;
  std::string opening;
  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echo" : "dry");
    // Stops itself after about two seconds, so the level stays put to be read.
    std::atomic<uint64_t> bytes{0};
    Capture capture;
    RecordProc inner = capture.Proc();
    RecordProc proc = [&](HRECORD h, const void *b, uint32_t n, uint32_t u) {
      inner(h, b, n, u);
      return (bytes += n) < 2 * kBytesPerSecond;
    };
    const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, proc, 0);
    ASSERT_NE(rec, 0u);
    if (echo) {
      ASSERT_NE(engine->ChannelSetFX(rec, BASS_FX_DX8_ECHO, 0), 0u);
    }
    ASSERT_TRUE(engine->ChannelPlay(rec, false));
    ASSERT_TRUE(WaitUntil([&] { return bytes.load() >= 2 * kBytesPerSecond; }, 20s));
    const float level = Level(rec, BASS_LEVEL_MONO);
    ASSERT_TRUE(engine->ChannelStop(rec));

    // The window holds the last second, or up to a tenth more.
    const std::vector<int16_t> samples = capture.Samples();
    const size_t frames = samples.size() / 2;
    ASSERT_GT(frames, 48510u);
    const double lastSecond = Peak(samples, frames - 44100, 44100) / 32768.0;
    const double lastSecondAndSlot = Peak(samples, frames - 48510, 48510) / 32768.0;
    EXPECT_GE(level, lastSecond - 1e-6);
    EXPECT_LE(level, lastSecondAndSlot + 1e-6);
    peakDb[echo] = LevelToDecibels(level);
    if (echo) {
      // From 0.1 to 0.4 s: on PipeWire the stream's first piece can peak
      // above the tone itself (seen 2 dB; a join in the tone smoothed by the
      // server's resampler overshoots), so it is left out.
      openingDb = LevelToDecibels(static_cast<float>(Peak(samples, 4410, 13230) / 32768.0));
      for (size_t slot = 0; slot < 10; ++slot) // the first second, for a failure's message
        opening += std::to_string(LevelToDecibels(
                       static_cast<float>(Peak(samples, slot * 4410, 4410) / 32768.0))) +
                   " ";
    }
  }
  EXPECT_NEAR(peakDb[0], -12.0f, 1.0f);
  EXPECT_NEAR(openingDb, peakDb[0] - 6.0f, 1.5f)
      << "the recorded data are those after the echo; the first second in dB by tenths: "
      << opening;
  EXPECT_LT(peakDb[1], peakDb[0] + 6.1f) << "an echo at half the level at most doubles it";
}

TEST_F(EngineLevel, ArgumentsAndChannelsWithoutALevel) {
  ASSERT_NO_FATAL_FAILURE(Open(tone->name()));
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, nullptr, 0);
  ASSERT_NE(rec, 0u);
  // Paused: nothing measured yet.
  float levels[2] = {-1, -1};
  ASSERT_TRUE(engine->ChannelGetLevelEx(rec, levels, 1.0f, 0));
  EXPECT_EQ(levels[0], 0.0f);
  EXPECT_EQ(levels[1], 0.0f);
  EXPECT_EQ(LevelToDecibels(levels[0]), kLevelFloorDb);

  struct Bad {
    float length;
    uint32_t flags;
  };
  const Bad bad[] = {{0.0f, 0},
                     {-1.0f, 0},
                     {1.5f, 0},
                     {std::nanf(""), 0},
                     {1.0f, BASS_LEVEL_MONO | BASS_LEVEL_STEREO},
                     {1.0f, 0x100}};
  for (const Bad &b : bad) {
    SCOPED_TRACE(b.length);
    EXPECT_FALSE(engine->ChannelGetLevelEx(rec, levels, b.length, b.flags));
    EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_ILLPARAM);
  }
  EXPECT_FALSE(engine->ChannelGetLevelEx(rec, nullptr, 1.0f, 0));
  EXPECT_FALSE(engine->ChannelGetLevelEx(rec + 1000, levels, 1.0f, 0));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_HANDLE);

  // A file stream (playback) has no level.
  TempFolder folder;
  WriteSineWav(folder / "a.wav", 0.2);
  ASSERT_TRUE(engine->Init(-1, 44100, 0));
  const HSTREAM stream =
      engine->StreamCreateFile(false, (folder / "a.wav").string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  EXPECT_FALSE(engine->ChannelGetLevelEx(stream, levels, 1.0f, 0));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_NOTAVAIL);
  EXPECT_TRUE(engine->StreamFree(stream));
  EXPECT_TRUE(engine->ChannelStop(rec));
}

TEST(LevelToDecibels, ConvertsAndFloors) {
  EXPECT_FLOAT_EQ(LevelToDecibels(1.0f), 0.0f);
  EXPECT_NEAR(LevelToDecibels(0.5f), -6.02f, 0.01f);
  EXPECT_EQ(LevelToDecibels(0.0f), kLevelFloorDb);
  EXPECT_EQ(LevelToDecibels(-1.0f), kLevelFloorDb);
  EXPECT_GE(LevelToDecibels(1.0f / 32768), -90.4f) << "the quietest sample is above the floor";
}

} // namespace
