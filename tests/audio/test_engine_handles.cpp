// The owners of the engine's handles against the real engine and the
// private test sound server: each handle is released once, by its owner, and
// a channel's syncs and effects go with it.

#include "test_engine_support.h"

#include "audio/EngineHandles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace tw::test;
using namespace tw::audio;

namespace {

// A sync callback that does nothing: the tests here only watch the lifetime of the sync's handle,
// not what it reports.
void NoSync(HSYNC, HCHANNEL, uint32_t, uint32_t) {}

// Each test gets a fresh engine with the tw_sine recording device and the tw_sink_a output opened,
// and a one-second tone WAV in a private folder, so no handle carries over between tests.
class EngineHandles : public ::testing::Test {
protected:
  void SetUp() override {
    engine = CreateAudioEngine();
    const int device = RecordDeviceByDriver(*engine, "tw_sine");
    ASSERT_GE(device, 0);
    ASSERT_TRUE(engine->RecordInit(device));
    ASSERT_TRUE(engine->Init(OutputDeviceByDriver(*engine, "tw_sink_a"), 44100, 0));
    WriteSineWav(wav, 1.0);
  }

  // BASS_RECORD_PAUSE means nothing is delivered until a test calls ChannelPlay, so the sync,
  // effect and encoder can be attached before any data flows.
  bool StartPaused(TRecordChannelHandle &channel, RecordProc proc = nullptr) {
    return channel.Start(*engine, 44100, 2, BASS_RECORD_PAUSE, std::move(proc), 0);
  }
  // The engine no longer knows `handle` as a recording channel.
  bool RecordingGone(HRECORD handle) {
    // Only BASS_ERROR_HANDLE counts as gone: a stop that fails for another reason leaves the
    // result false.
    return !engine->ChannelStop(handle) && engine->ErrorGetCode() == BASS_ERROR_HANDLE;
  }
  // Same test as RecordingGone, for a file stream, through StreamFree.
  bool StreamGone(HSTREAM handle) {
    return !engine->StreamFree(handle) && engine->ErrorGetCode() == BASS_ERROR_HANDLE;
  }

  // Members are built in declaration order, so folder must come before wav, whose initialiser uses
  // it; destruction runs the other way, releasing the engine before the folder.
  TempFolder folder;
  std::filesystem::path wav = folder / "tone.wav";
  std::unique_ptr<AudioEngine> engine;
};

// Resetting the channel owner must also clear the sync and effect owners that were set through it,
// and the emptied owner can start a new channel.
TEST_F(EngineHandles, RecordChannelStopsOnceAndItsSyncsAndEffectsGoWithIt) {
  HRECORD second = 0;
  {
    TRecordChannelHandle channel;
    ASSERT_TRUE(StartPaused(channel));
    const HRECORD first = channel.get();
    TSyncHandle sync;
    TFxHandle echo;
    ASSERT_TRUE(sync.Set(channel, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, NoSync, 0));
    ASSERT_TRUE(echo.Set(channel, BASS_FX_DX8_ECHO, 0));
    // Only the channel owner is reset; the sync and effect owners are left alone and must notice
    // that their handles went with the channel.
    channel.reset();
    EXPECT_FALSE(channel);
    EXPECT_TRUE(RecordingGone(first));
    EXPECT_EQ(sync.get(), 0u) << "went with its channel";
    EXPECT_EQ(echo.get(), 0u) << "went with its channel";

    // The same owner starts again after reset, and the engine hands out a different handle from
    // the first.
    ASSERT_TRUE(StartPaused(channel));
    second = channel.get();
    EXPECT_NE(second, first);
  }
  // second is kept outside the block so it can still be checked after the owner's destructor has
  // run.
  EXPECT_TRUE(RecordingGone(second)) << "the destructor stops it";
}

// Releasing a sync or an effect takes it off its channel while the channel keeps running, and an
// owner holding no channel cannot be given either.
TEST_F(EngineHandles, SyncsAndEffectsComeOffARunningChannel) {
  TRecordChannelHandle channel;
  ASSERT_TRUE(StartPaused(channel));
  // Unpauses the recording so the sync and effect are removed from a running channel.
  ASSERT_TRUE(engine->ChannelPlay(channel.get(), false));
  TSyncHandle sync;
  TFxHandle reverb;
  ASSERT_TRUE(sync.Set(channel, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, NoSync, 0));
  ASSERT_TRUE(reverb.Set(channel, BASS_FX_DX8_REVERB, 0));
  const HSYNC syncHandle = sync.get();
  const HFX fxHandle = reverb.get();
  sync.reset();
  reverb.reset();
  EXPECT_EQ(sync.get(), 0u);
  EXPECT_EQ(reverb.get(), 0u);
  // A second removal through the engine fails, which shows that reset took them off rather than
  // only forgetting the numbers.
  EXPECT_FALSE(engine->ChannelRemoveSync(channel.get(), syncHandle)) << "already removed";
  EXPECT_FALSE(engine->ChannelRemoveFX(channel.get(), fxHandle)) << "already removed";
  EXPECT_TRUE(engine->ChannelPlay(channel.get(), false)) << "the channel runs on";

  // Nothing is set on a channel that is not there.
  TRecordChannelHandle none;
  EXPECT_FALSE(reverb.Set(none, BASS_FX_DX8_REVERB, 0));
  EXPECT_FALSE(sync.Set(none, BASS_SYNC_DEV_FAIL, 0, NoSync, 0));
}

// Stop ends the engine's channel but the owner keeps its number until reset, and an effect set on
// it keeps its own handle until its own reset.
TEST_F(EngineHandles, StoppedChannelKeepsItsHandleUntilReset) {
  TRecordChannelHandle channel;
  ASSERT_TRUE(StartPaused(channel));
  TFxHandle echo;
  ASSERT_TRUE(echo.Set(channel, BASS_FX_DX8_ECHO, 0));
  const HRECORD handle = channel.get();
  EXPECT_TRUE(channel.Stop());
  EXPECT_FALSE(channel.Stop()) << "stopped once";
  EXPECT_TRUE(RecordingGone(handle));
  EXPECT_EQ(channel.get(), handle);
  EXPECT_NE(echo.get(), 0u) << "held until reset() takes it off the channel it was set on";
  echo.reset();
  EXPECT_EQ(echo.get(), 0u);
  channel.reset();
  EXPECT_FALSE(channel);
}

TEST_F(EngineHandles, MovesHandTheHandleOnAndAssignmentReleasesTheOldOne) {
  TRecordChannelHandle a;
  ASSERT_TRUE(StartPaused(a));
  const HRECORD first = a.get();
  TRecordChannelHandle b(std::move(a));
  EXPECT_FALSE(a);
  EXPECT_EQ(b.get(), first);
  // a was moved from; resetting it must leave b's channel running, as the ChannelPlay below shows.
  a.reset(); // holds nothing: the channel stays
  EXPECT_TRUE(engine->ChannelPlay(first, false));

  TRecordChannelHandle c;
  ASSERT_TRUE(StartPaused(c));
  const HRECORD second = c.get();
  // Move assignment releases c's own channel (second) before taking b's.
  c = std::move(b);
  EXPECT_TRUE(RecordingGone(second));
  EXPECT_EQ(c.get(), first);

  TFxHandle echo;
  ASSERT_TRUE(echo.Set(c, BASS_FX_DX8_ECHO, 0));
  const HFX fxHandle = echo.get();
  // The moved-from effect owner holds 0, so its reset leaves the effect on the channel, and the
  // direct ChannelRemoveFX still finds it.
  TFxHandle moved(std::move(echo));
  EXPECT_EQ(echo.get(), 0u);
  EXPECT_EQ(moved.get(), fxHandle);
  echo.reset(); // holds nothing: the effect stays
  EXPECT_TRUE(engine->ChannelRemoveFX(c.get(), fxHandle));

  c.reset();
  EXPECT_TRUE(RecordingGone(first));
}

// CreateFromFile on an owner that already holds a stream frees the old stream, and its END sync
// with it, before opening the new one; if opening fails, the owner ends up empty.
TEST_F(EngineHandles, NewStreamFreesTheOldOneWithItsSyncs) {
  TStreamHandle stream;
  ASSERT_TRUE(stream.CreateFromFile(*engine, wav.string(), BASS_UNICODE));
  const HSTREAM first = stream.get();
  TSyncHandle end;
  ASSERT_TRUE(end.Set(stream, BASS_SYNC_END, 0, NoSync, 0));
  ASSERT_TRUE(stream.CreateFromFile(*engine, wav.string(), BASS_UNICODE));
  EXPECT_NE(stream.get(), first);
  EXPECT_TRUE(StreamGone(first));
  EXPECT_EQ(end.get(), 0u) << "went with its stream";

  const HSTREAM second = stream.get();
  EXPECT_FALSE(stream.CreateFromFile(*engine, (folder / "missing.wav").string(), BASS_UNICODE));
  EXPECT_FALSE(stream);
  EXPECT_TRUE(StreamGone(second)) << "freed before the failed attempt";
}

TEST_F(EngineHandles, EncoderResetTellsWhetherItFinishedItsFile) {
  const auto failing = folder / "failing-encoder";
  WriteScript(failing, "cat >/dev/null\nexit 1");
  struct Case {
    std::vector<std::string> argv;
    bool finished;
  };
  // lame turns stdin (44100 Hz, 256 kbit/s) into ok.mp3 and is expected to finish; the failing
  // script is expected not to.
  const Case cases[] = {
      {{"lame", "-s", "44100", "-b", "256", "-", (folder / "ok.mp3").string()}, true},
      {{failing.string(), "-", (folder / "no.mp3").string()}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argv.front());
    Capture capture;
    TRecordChannelHandle channel;
    ASSERT_TRUE(StartPaused(channel, capture.Proc()));
    TEncoderHandle encoder;
    // BASS_ENCODE_AUTOFREE ties the encoder to the channel, so stopping the channel ends it too.
    ASSERT_TRUE(encoder.Start(channel, c.argv, BASS_ENCODE_AUTOFREE));
    ASSERT_TRUE(engine->ChannelPlay(channel.get(), false));
    // Two RecordProc calls ensure data has reached the encoder before it is stopped.
    ASSERT_TRUE(WaitUntil([&] { return capture.Calls() >= 2; }));
    const HENCODE handle = encoder.get();
    channel.Stop(); // ends the auto-freed encoder with it
    // reset reports whether the encoder finished its file: true for lame, false for the script
    // that exits 1.
    EXPECT_EQ(encoder.reset(), c.finished);
    EXPECT_FALSE(encoder);
    EXPECT_FALSE(engine->Encode_Stop(handle)) << "stopped once";
    // An owner holding nothing reports true from reset.
    EXPECT_TRUE(encoder.reset()) << "nothing held";
  }

  TRecordChannelHandle none;
  TEncoderHandle encoder;
  EXPECT_FALSE(encoder.Start(none, cases[0].argv, 0));
}

} // namespace
