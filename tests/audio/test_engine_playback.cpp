// File streams through the engine against the private test sound server:
// reading WAV files (also ones still being written), playing to the end,
// positions and seeking, restarting, volume, and an output that goes away.
// What is played is checked by recording the sink's monitor.

#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

using namespace tw::test;
using namespace tw::audio;
using namespace std::chrono_literals;

namespace {

namespace fs = std::filesystem;

// Writes v as four bytes, least significant first, as RIFF fields are stored; 5 becomes 05 00 00
// 00.
void AppendLe32(std::vector<uint8_t> &out, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Truncates any earlier file so it holds exactly `bytes`.
void WriteBytes(const fs::path &file, const std::vector<uint8_t> &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A 16-bit stereo 44.1 kHz WAV whose header claims `claimedBytes` of data
// while `presentBytes` of (silent) data follow it.
std::vector<uint8_t> WavWithClaim(uint32_t claimedBytes, uint32_t presentBytes) {
  std::vector<uint8_t> bytes = MakeWavHeader(claimedBytes);
  // Zero bytes are silence for signed 16-bit samples.
  bytes.resize(bytes.size() + presentBytes, 0);
  return bytes;
}

// A tone of `seconds` at `freq` followed by `seconds2` at `freq2`.
void WriteTwoToneWav(const fs::path &file, double seconds, double freq, double seconds2,
                     double freq2) {
  // Frame counts are truncated; each frame is 4 bytes (two 16-bit channels), so 1 s plus 3 s gives
  // 176400 frames and a claimed 705600 bytes.
  const auto frames1 = static_cast<size_t>(seconds * 44100);
  const auto frames2 = static_cast<size_t>(seconds2 * 44100);
  std::vector<uint8_t> bytes = MakeWavHeader(static_cast<uint32_t>((frames1 + frames2) * 4));
  for (size_t i = 0; i < frames1 + frames2; ++i) {
    // The frequency switches at frame frames1, while i keeps counting, so the sine's phase is not
    // restarted at the join.
    const double f = i < frames1 ? freq : freq2;
    const auto v =
        static_cast<int16_t>(8000 * std::sin(2 * std::numbers::pi * f * double(i) / 44100));
    // The same sample goes to both channels, low byte first.
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  WriteBytes(file, bytes);
}

// Each test starts with an engine that has nothing initialised, so a test chooses its own output
// device: tw_sink_b, or device 1, which follows the server's default.
class EnginePlayback : public ::testing::Test {
protected:
  void SetUp() override {
    engine = CreateAudioEngine();
    sinkB = OutputDeviceByDriver(*engine, "tw_sink_b");
    // Device indices below 2 are not taken as tw_sink_b; device 1 is used below as the one that
    // follows the default sink.
    ASSERT_GE(sinkB, 2);
  }
  // Releasing the engine here, before the members are destroyed, frees its streams before the
  // temporary folder holding their files is removed.
  void TearDown() override { engine.reset(); }

  // Starts recording the monitor of `sink` (a server sink name).
  HRECORD RecordMonitor(const std::string &sink, Capture &capture) {
    // The monitor of a sink is found as a recording device named after the sink with ".monitor"
    // appended; EXPECT is used because the helper returns a value.
    const int device = RecordDeviceByDriver(*engine, sink + ".monitor");
    EXPECT_GE(device, 0);
    if (!engine->RecordInit(device)) { // opened before: make it current
      EXPECT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(device)));
    }
    // Flags 0: the recording runs at once, so capture begins before the test starts playback.
    const HRECORD rec = engine->RecordStart(44100, 2, 0, capture.Proc(), 0);
    EXPECT_NE(rec, 0u);
    return rec;
  }

  std::unique_ptr<AudioEngine> engine;
  int sinkB = -1;
  TempFolder folder;
};

// A stream needs an initialised output device, and freeing that device makes the stream's handle
// unknown.
TEST_F(EnginePlayback, StreamNeedsAnOpenOutputDevice) {
  const auto wav = folder / "a.wav";
  WriteSineWav(wav, 0.1);
  EXPECT_EQ(engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE), 0u);
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_INIT);
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  EXPECT_NE(stream, 0u);
  // Freeing the device frees its streams.
  ASSERT_TRUE(engine->Free());
  EXPECT_EQ(engine->ChannelGetLength(stream, BASS_POS_BYTE), kQwordError);
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(EnginePlayback, WavFilesAreMeasuredOrRejected) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  // The LIST chunk goes in at offset 36, where the data chunk begins after the 12-byte RIFF header
  // and the 24-byte fmt chunk; size 5 plus one pad byte keeps the next chunk at an even offset.
  std::vector<uint8_t> withList = MakeWavHeader(4000);
  // A LIST chunk of odd size (padded) between "fmt " and "data".
  std::vector<uint8_t> list{'L', 'I', 'S', 'T'};
  AppendLe32(list, 5);
  list.insert(list.end(), {'a', 'b', 'c', 'd', 'e', 0});
  withList.insert(withList.begin() + 36, list.begin(), list.end());
  withList.resize(withList.size() + 4000, 0);

  std::vector<uint8_t> eightBit = MakeWavHeader(400, 2, 44100, 8);
  // 0x80 is silence for unsigned 8-bit samples.
  eightBit.resize(eightBit.size() + 400, 0x80);
  std::vector<uint8_t> floatData = MakeWavHeader(800);
  // Byte 20 is the fmt chunk's format tag; the other header fields stay as written.
  floatData[20] = 3; // IEEE float
  floatData.resize(floatData.size() + 800, 0);
  // Fourteen bytes of text and zeros with no RIFF header.
  const std::vector<uint8_t> text{'k', 'e', 'i', 'n', ' ', 'W', 'A', 'V', 0, 0, 0, 0, 0, 0};
  // "data" ahead of "fmt ": RIFF allows the chunks in any order.
  std::vector<uint8_t> dataFirst = MakeWavHeader(4000);
  // Bytes 12 to 36 are the fmt chunk; it is cut out and appended after the data, leaving the data
  // chunk first.
  const std::vector<uint8_t> fmtChunk(dataFirst.begin() + 12, dataFirst.begin() + 36);
  dataFirst.erase(dataFirst.begin() + 12, dataFirst.begin() + 36);
  dataFirst.resize(dataFirst.size() + 4000, 0);
  dataFirst.insert(dataFirst.end(), fmtChunk.begin(), fmtChunk.end());

  struct Case {
    const char *what;
    std::vector<uint8_t> bytes; // empty: no file at all
    uint64_t length;            // 0: rejected
    int error;
  };
  // The expected length is what the file really holds: 4000 when the header claims more, 2000 when
  // it claims less than follows, 4002 rounded down to 4000 whole frames, and 0 with no error when
  // the header claims nothing.
  const Case cases[] = {
      {"complete file", WavWithClaim(kBytesPerSecond, kBytesPerSecond), kBytesPerSecond, 0},
      {"still being written: header claims more", WavWithClaim(10 * kBytesPerSecond, 4000), 4000,
       0},
      {"header not yet updated: claims nothing", WavWithClaim(0, 4000), 0, 0},
      {"trailing bytes after the data", WavWithClaim(2000, 4000), 2000, 0},
      {"partial last frame", WavWithClaim(4002, 4002), 4000, 0},
      {"chunk before the data", withList, 4000, 0},
      {"data chunk before the format", dataFirst, 4000, 0},
      {"8-bit data", eightBit, 0, BASS_ERROR_FORMAT},
      {"float data", floatData, 0, BASS_ERROR_FORMAT},
      {"not a WAV file", text, 0, BASS_ERROR_FILEFORM},
      {"no such file", {}, 0, BASS_ERROR_FILEOPEN},
  };
  // Each case gets its own file name; "no such file" writes nothing, so its name does not exist.
  int n = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    const auto file = folder / ("case" + std::to_string(n++) + ".wav");
    if (!c.bytes.empty())
      WriteBytes(file, c.bytes);
    const HSTREAM stream = engine->StreamCreateFile(false, file.string(), 0, 0, BASS_UNICODE);
    if (c.error != 0) {
      EXPECT_EQ(stream, 0u);
      EXPECT_EQ(engine->ErrorGetCode(), c.error);
      continue;
    }
    ASSERT_NE(stream, 0u) << engine->ErrorGetCode();
    EXPECT_EQ(engine->ChannelGetLength(stream, BASS_POS_BYTE), c.length);
    EXPECT_EQ(engine->ChannelGetPosition(stream, BASS_POS_BYTE), 0u);
    EXPECT_TRUE(engine->StreamFree(stream));
    // The second free fails because the handle is already gone.
    EXPECT_FALSE(engine->StreamFree(stream));
  }
}

TEST_F(EnginePlayback, SecondsAndBytesFollowTheStreamFormat) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const auto wav = folder / "a.wav";
  WriteSineWav(wav, 1.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  // kBytesPerSecond is one second of this stream, and a quarter of it is 0.25 s.
  EXPECT_DOUBLE_EQ(engine->ChannelBytes2Seconds(stream, kBytesPerSecond), 1.0);
  EXPECT_DOUBLE_EQ(engine->ChannelBytes2Seconds(stream, kBytesPerSecond / 4), 0.25);
  EXPECT_EQ(engine->ChannelSeconds2Bytes(stream, 0.5), kBytesPerSecond / 2);
  // 1.00001 s is not a whole number of frames; the byte count still comes out a multiple of 4.
  EXPECT_EQ(engine->ChannelSeconds2Bytes(stream, 1.00001) % 4, 0u) << "whole frames";
  EXPECT_EQ(engine->ChannelSeconds2Bytes(stream, 0.0), 0u);
  // An unknown handle yields kQwordError.
  EXPECT_EQ(engine->ChannelSeconds2Bytes(99999, 1.0), kQwordError);
}

// The END sync fires once per play-through, with the stream and user value 5; restarting fires it
// again, and so does a seek to the very end during play.
TEST_F(EnginePlayback, PlaysToTheEndAndFiresTheEndSyncEachTime) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const auto wav = folder / "short.wav";
  WriteSineWav(wav, 0.5);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  SyncCounter end, fail;
  ASSERT_NE(engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 5), 0u);
  ASSERT_NE(
      engine->ChannelSetSync(stream, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, fail.Proc(), 5),
      0u);

  // true plays from the start; the test further down plays with false to go on from the current
  // position.
  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
  EXPECT_EQ(end.channel.load(), stream);
  EXPECT_EQ(end.user.load(), 5u);
  EXPECT_EQ(engine->ChannelGetPosition(stream, BASS_POS_BYTE),
            engine->ChannelGetLength(stream, BASS_POS_BYTE));
  // The 200 ms pause checks that finishing does not fire END a second time.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(end.count.load(), 1);

  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 2; }));

  // A seek to the very end while playing ends it too.
  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(engine->ChannelSetPosition(stream, engine->ChannelGetLength(stream, BASS_POS_BYTE),
                                         BASS_POS_BYTE));
  ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 3; }));
  // The device stayed, so the device-failure sync never fired.
  EXPECT_EQ(fail.count.load(), 0);
  ASSERT_TRUE(engine->ChannelStop(stream));
  EXPECT_TRUE(engine->StreamFree(stream));
}

TEST_F(EnginePlayback, PositionFollowsPlaybackAndSeeks) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const auto wav = folder / "long.wav";
  WriteSineWav(wav, 4.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  const QWORD length = engine->ChannelGetLength(stream, BASS_POS_BYTE);
  ASSERT_EQ(length, 4 * kBytesPerSecond);
  SyncCounter end;
  engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);

  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(WaitUntil(
      [&] { return engine->ChannelGetPosition(stream, BASS_POS_BYTE) >= kBytesPerSecond / 2; }));
  QWORD last = 0;
  for (int i = 0; i < 5; ++i) {
    const QWORD pos = engine->ChannelGetPosition(stream, BASS_POS_BYTE);
    // Each read is at least the last, below the length, and on a 4-byte frame boundary.
    EXPECT_GE(pos, last) << "never runs backwards";
    EXPECT_LT(pos, length);
    EXPECT_EQ(pos % 4, 0u);
    last = pos;
    std::this_thread::sleep_for(50ms);
  }

  // A seek past the end fails with BASS_ERROR_POSITION, while one to exactly the length is allowed
  // above.
  EXPECT_FALSE(engine->ChannelSetPosition(stream, length + 4, BASS_POS_BYTE));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_POSITION);

  // Seek (not frame aligned) to 3 s while playing: playing goes on from there.
  ASSERT_TRUE(engine->ChannelSetPosition(stream, 3 * kBytesPerSecond + 2, BASS_POS_BYTE));
  const QWORD after = engine->ChannelGetPosition(stream, BASS_POS_BYTE);
  // 3 s plus 2 bytes lands on a frame boundary not before 3 s; playing on may move it further
  // before the read.
  EXPECT_GE(after, 3 * kBytesPerSecond);
  EXPECT_EQ(after % 4, 0u);
  ASSERT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
  EXPECT_EQ(engine->ChannelGetPosition(stream, BASS_POS_BYTE), length);

  // Back into the middle while stopped: the next play without restart goes on from there.
  ASSERT_TRUE(engine->ChannelSetPosition(stream, kBytesPerSecond, BASS_POS_BYTE));
  EXPECT_EQ(engine->ChannelGetPosition(stream, BASS_POS_BYTE), kBytesPerSecond);
  ASSERT_TRUE(engine->ChannelPlay(stream, false));
  // At least one second, since play may already have advanced.
  EXPECT_GE(engine->ChannelGetPosition(stream, BASS_POS_BYTE), kBytesPerSecond);
  ASSERT_TRUE(engine->ChannelStop(stream));
}

TEST_F(EnginePlayback, StopKeepsTheStreamAndRestartPlaysFromTheBeginning) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const auto wav = folder / "two.wav";
  // One second at 440 Hz, then three at 1000 Hz; stopping at 1.5 s is inside the second tone.
  WriteTwoToneWav(wav, 1.0, 440.0, 3.0, 1000.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);

  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(WaitUntil([&] {
    return engine->ChannelGetPosition(stream, BASS_POS_BYTE) >= 3 * kBytesPerSecond / 2;
  }));
  ASSERT_TRUE(engine->ChannelStop(stream));
  EXPECT_GE(engine->ChannelGetPosition(stream, BASS_POS_BYTE), 3 * kBytesPerSecond / 2)
      << "a stopped stream keeps its position";

  // What is heard after the restart is the first tone again.
  Capture capture;
  // The monitor recording starts before the restart so the capture holds the onset of the replayed
  // sound.
  const HRECORD rec = RecordMonitor("tw_sink_b", capture);
  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  EXPECT_LT(engine->ChannelGetPosition(stream, BASS_POS_BYTE), kBytesPerSecond / 2);
  ASSERT_TRUE(WaitUntil([&] {
    return engine->ChannelGetPosition(stream, BASS_POS_BYTE) >= 3 * kBytesPerSecond / 2;
  }));
  ASSERT_TRUE(engine->ChannelStop(rec));
  ASSERT_TRUE(engine->ChannelStop(stream));

  const std::vector<int16_t> samples = capture.Samples();
  const long onset = FirstLoudFrame(samples, 1000);
  ASSERT_GE(onset, 0);
  const size_t window = 44100 / 2;
  // From the onset, half a second must carry the first tone (440 Hz) and hardly any of the second
  // (1000 Hz), which shows that restart began at the start of the file.
  EXPECT_GT(ToneLevel(samples, static_cast<size_t>(onset), window, 0, 440.0), 0.02);
  EXPECT_LT(ToneLevel(samples, static_cast<size_t>(onset), window, 0, 1000.0), 0.002);
}

TEST_F(EnginePlayback, VolumeScalesWhatIsPlayed) {
  ASSERT_TRUE(engine->Init(sinkB, 44100, 0));
  const auto wav = folder / "tone.wav";
  // A 0.4 s tone of amplitude 8000, short enough to replay once for each volume.
  WriteSineWav(wav, 0.4, 440.0, 8000.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  SyncCounter end;
  engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);

  for (const float volume : {1.0f, 0.5f, 0.25f}) {
    SCOPED_TRACE(volume);
    Capture capture;
    const HRECORD rec = RecordMonitor("tw_sink_b", capture);
    ASSERT_TRUE(engine->ChannelSetAttribute(stream, BASS_ATTRIB_VOL, volume));
    const int ends = end.count.load();
    ASSERT_TRUE(engine->ChannelPlay(stream, true));
    // Waiting for a new END, not a fixed count, since the counter keeps its total across the loop.
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() > ends; }));
    // One fifth of a second more is recorded after the end, so the tail passing through the server
    // reaches the capture.
    const uint64_t until = capture.Bytes() + kBytesPerSecond / 5;
    ASSERT_TRUE(WaitUntil([&] { return capture.Bytes() >= until; }));
    ASSERT_TRUE(engine->ChannelStop(rec));
    const std::vector<int16_t> samples = capture.Samples();
    // The heard amplitude must scale with the volume within 3%: at 0.5, 4000 give or take 120.
    EXPECT_NEAR(ToneHeight(samples), 8000 * volume, 8000 * volume * 0.03);
  }
  // An unknown attribute number is rejected.
  EXPECT_FALSE(engine->ChannelSetAttribute(stream, 99, 1.0f));
}

TEST_F(EnginePlayback, StandardFollowsTheServersDefaultSink) {
  const auto wav = folder / "tone.wav";
  WriteSineWav(wav, 0.3, 440.0, 8000.0);
  // Device 1 follows the server's default sink, so changing the default redirects the same stream.
  ASSERT_TRUE(engine->Init(1, 44100, 0));
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  SyncCounter end;
  engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);

  for (const std::string sink : {"tw_sink_a", "tw_sink_b"}) {
    SCOPED_TRACE(sink);
    ASSERT_TRUE(SetServerDefault("sink", sink));
    Capture here, there;
    const HRECORD recHere = RecordMonitor(sink, here);
    // The other sink's monitor is recorded at the same time to show nothing reaches it.
    const HRECORD recThere = RecordMonitor(sink == "tw_sink_a" ? "tw_sink_b" : "tw_sink_a", there);
    const int ends = end.count.load();
    ASSERT_TRUE(engine->ChannelPlay(stream, true));
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() > ends; }));
    const uint64_t until = here.Bytes() + kBytesPerSecond / 5;
    ASSERT_TRUE(WaitUntil([&] { return here.Bytes() >= until; }));
    ASSERT_TRUE(engine->ChannelStop(recHere));
    ASSERT_TRUE(engine->ChannelStop(recThere));
    const std::vector<int16_t> h = here.Samples(), t = there.Samples();
    // Samples are interleaved stereo, so half the sample count is the number of frames; the
    // default sink must peak above 7000 of the tone's 8000, and the other must stay fully silent.
    EXPECT_GT(Peak(h, 0, h.size() / 2), 7000);
    EXPECT_EQ(Peak(t, 0, t.size() / 2), 0);
  }
  // Puts the default back to tw_sink_a so later tests find the server as before.
  EXPECT_TRUE(SetServerDefault("sink", "tw_sink_a"));
}

// A sink chosen by name that is unloaded during play fires the device-failure sync once, with the
// stream and user value 9, and never END; afterwards the stream cannot be played, but it and the
// device can still be freed.
TEST_F(EnginePlayback, UnloadedSinkFiresTheDeviceFailureSyncOnce) {
  const std::string module = LoadModule({"module-null-sink", "sink_name=tw_gone_sink"});
  ASSERT_FALSE(module.empty());
  // The new sink appears in the device list only after the server has set it up, so the lookup is
  // retried.
  ASSERT_TRUE(WaitUntil([&] { return OutputDeviceByDriver(*engine, "tw_gone_sink") >= 0; }));
  const int device = OutputDeviceByDriver(*engine, "tw_gone_sink");
  ASSERT_TRUE(engine->Init(device, 44100, 0));
  const auto wav = folder / "long.wav";
  WriteSineWav(wav, 10.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  SyncCounter fail, end;
  ASSERT_NE(
      engine->ChannelSetSync(stream, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, fail.Proc(), 9),
      0u);
  engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);
  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  // Unloading waits until playback has moved, so the sink vanishes during play.
  ASSERT_TRUE(WaitUntil([&] { return engine->ChannelGetPosition(stream, 0) > 0; }));

  ASSERT_TRUE(UnloadModule(module));
  ASSERT_TRUE(WaitUntil([&] { return fail.count.load() >= 1; }));
  // The 300 ms pause checks that the ONETIME sync does not fire again.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(fail.count.load(), 1);
  EXPECT_EQ(fail.channel.load(), stream);
  EXPECT_EQ(fail.user.load(), 9u);
  EXPECT_EQ(end.count.load(), 0);
  EXPECT_FALSE(engine->ChannelPlay(stream, true)) << "its device is gone";
  EXPECT_TRUE(engine->StreamFree(stream));
  EXPECT_TRUE(engine->Free());
}

TEST_F(EnginePlayback, StandardMovesWithTheServerWhenTheDefaultSinkGoes) {
  // Desktops rescue the streams of a vanished sink; "Standard" lets the
  // server do that instead of failing.  A chosen sink still fails (above).
  // PulseAudio does it with module-rescue-streams; on PipeWire the session
  // manager always does it, and there is no such module.
  std::string rescue;
  // On PipeWire nothing is loaded and rescue stays empty, so the cleanup below unloads only a
  // module that was loaded.
  if (!SoundServerIsPipeWire()) {
    rescue = LoadModule({"module-rescue-streams"});
    ASSERT_FALSE(rescue.empty());
  }
  const std::string module = LoadModule({"module-null-sink", "sink_name=tw_default_gone"});
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(SetServerDefault("sink", "tw_default_gone"));
  ASSERT_TRUE(engine->Init(1, 44100, 0));
  const auto wav = folder / "long.wav";
  WriteSineWav(wav, 10.0);
  const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
  ASSERT_NE(stream, 0u);
  SyncCounter fail;
  engine->ChannelSetSync(stream, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, fail.Proc(), 0);
  ASSERT_TRUE(engine->ChannelPlay(stream, true));
  ASSERT_TRUE(WaitUntil([&] { return engine->ChannelGetPosition(stream, 0) > 0; }));
  ASSERT_TRUE(UnloadModule(module));
  // After the unload the position must advance by more than 44100 bytes, a quarter second at
  // 4-byte frames, to show that playback has moved to another sink.
  const QWORD position = engine->ChannelGetPosition(stream, 0);
  EXPECT_TRUE(WaitUntil([&] { return engine->ChannelGetPosition(stream, 0) > position + 44100; }))
      << "it plays on, on another sink";
  EXPECT_EQ(fail.count.load(), 0);
  // Cleanup results are not asserted; the default sink goes back to tw_sink_a for later tests.
  engine->ChannelStop(stream);
  if (!rescue.empty())
    UnloadModule(rescue);
  SetServerDefault("sink", "tw_sink_a");
}

} // namespace
