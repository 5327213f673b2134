// Recording through the engine against the private test sound server: the
// captured data, pausing and stopping, effects, the encoder pipe with the
// real `lame`, and a recording device that goes away.

#include "SignalSource.h"
#include "test_engine_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace tw::test;
using namespace tw::audio;
using namespace std::chrono_literals;

namespace {

class EngineRecording : public ::testing::Test {
protected:
  void SetUp() override { engine = CreateAudioEngine(); }
  void TearDown() override { engine.reset(); }

  // Opens the recording device with server name `driver`.
  void Open(const std::string &driver) {
    const int device = RecordDeviceByDriver(*engine, driver);
    ASSERT_GE(device, 0) << driver;
    ASSERT_TRUE(engine->RecordInit(device));
  }

  std::unique_ptr<AudioEngine> engine;
};

std::vector<std::string> LameArgs(const std::filesystem::path &mp3) {
  return {"lame", "-s", "44100", "-b", "256", "-", mp3.string()};
}

TEST_F(EngineRecording, CapturesTheSineToneOnBothChannelsOnlyAfterPlay) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  Capture capture;
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 77);
  ASSERT_NE(rec, 0u) << engine->ErrorGetCode();

  // Paused: nothing arrives until the channel is played.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.Calls(), 0);
  EXPECT_EQ(engine->ChannelGetPosition(rec, BASS_POS_BYTE), 0u);

  ASSERT_TRUE(engine->ChannelPlay(rec, false));
  ASSERT_TRUE(WaitUntil([&] { return capture.Bytes() >= 2 * kBytesPerSecond; }));
  ASSERT_TRUE(engine->ChannelStop(rec));
  EXPECT_EQ(capture.LastHandle(), rec);
  EXPECT_EQ(capture.LastUser(), 77u);

  const std::vector<int16_t> samples = capture.Samples();
  ASSERT_EQ(samples.size() % 2, 0u);
  const size_t frames = samples.size() / 2;
  // Skip the first 100 ms where the source may still be settling.
  const size_t first = 4410;
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_GT(ToneLevel(samples, first, frames - first, channel, 440.0), 0.05);
    EXPECT_LT(ToneLevel(samples, first, frames - first, channel, 1000.0), 0.005);
  }
}

TEST_F(EngineRecording, ProcReturningFalseEndsTheCaptureAndPositionCountsDeliveredBytes) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  Capture capture(3); // asks to stop on its third call
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 1);
  ASSERT_NE(rec, 0u);
  ASSERT_TRUE(engine->ChannelPlay(rec, false));
  ASSERT_TRUE(WaitUntil([&] { return capture.Calls() >= 3; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(capture.Calls(), 3);
  EXPECT_EQ(engine->ChannelGetPosition(rec, BASS_POS_BYTE), capture.Bytes());
  EXPECT_EQ(engine->ChannelBytes2Seconds(rec, kBytesPerSecond), 1.0);
  EXPECT_TRUE(engine->ChannelStop(rec));
}

TEST_F(EngineRecording, StopReturnsOnlyWhenNoCallbackRunsAndFreesTheHandle) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  std::atomic<bool> inProc{false};
  std::atomic<int> calls{0};
  // A slow proc widens the window in which a stop could overlap it.
  RecordProc proc = [&](HRECORD, const void *, uint32_t, uint32_t) {
    inProc = true;
    std::this_thread::sleep_for(5ms);
    ++calls;
    inProc = false;
    return true;
  };
  const HRECORD rec = engine->RecordStart(44100, 2, 0, proc, 0);
  ASSERT_NE(rec, 0u);
  SyncCounter fail;
  ASSERT_NE(engine->ChannelSetSync(rec, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, fail.Proc(), 0),
            0u);
  ASSERT_TRUE(WaitUntil([&] { return calls.load() >= 5; }));
  ASSERT_TRUE(engine->ChannelStop(rec));
  EXPECT_FALSE(inProc.load());
  const int after = calls.load();
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(calls.load(), after);
  EXPECT_EQ(fail.count.load(), 0) << "a stop is no device failure";

  EXPECT_EQ(engine->ChannelGetPosition(rec, BASS_POS_BYTE), kQwordError);
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(engine->ChannelStop(rec));
  EXPECT_FALSE(engine->ChannelPlay(rec, false));
}

TEST_F(EngineRecording, HandlesAreNeverReused) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  std::vector<uint32_t> handles;
  for (int i = 0; i < 3; ++i) {
    const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, nullptr, 0);
    ASSERT_NE(rec, 0u);
    const HSYNC sync = engine->ChannelSetSync(rec, BASS_SYNC_DEV_FAIL, 0, nullptr, 0);
    const HFX fx = engine->ChannelSetFX(rec, BASS_FX_DX8_ECHO, 0);
    ASSERT_NE(sync, 0u);
    ASSERT_NE(fx, 0u);
    EXPECT_TRUE(engine->ChannelRemoveFX(rec, fx));
    EXPECT_FALSE(engine->ChannelRemoveFX(rec, fx)) << "already removed";
    EXPECT_TRUE(engine->ChannelRemoveSync(rec, sync));
    EXPECT_FALSE(engine->ChannelRemoveSync(rec, sync));
    handles.insert(handles.end(), {rec, sync, fx});
    ASSERT_TRUE(engine->ChannelStop(rec));
  }
  std::sort(handles.begin(), handles.end());
  EXPECT_EQ(std::adjacent_find(handles.begin(), handles.end()), handles.end());
}

// Records the monitor of tw_sink_b while the engine plays a short tone into
// that sink; with echo on, the tone keeps sounding after it has ended.
// The measures do not depend on when the tone arrives: on a loaded machine
// the playback may underrun and the tone reach the sink in pieces, so the
// test counts loud 10 ms windows and sums the energy of the whole capture
// instead of looking at fixed spans after the tone's onset.
TEST_F(EngineRecording, EchoAddsATailThatIsGoneWhenTheEffectIsRemoved) {
  TempFolder folder;
  const auto wav = folder / "tone.wav";
  const double toneSeconds = 0.3;
  // The server mixes a newly started stream into what the sink has already
  // rendered ahead; a recording of the sink's monitor has been handed part
  // of that already and misses the new stream's first tens of milliseconds
  // (how many depends on timing).  Silence first, so only silence is missed.
  WriteSineWavAfterSilence(wav, 0.5, toneSeconds, 440.0, 8000.0);
  const int sink = OutputDeviceByDriver(*engine, "tw_sink_b");
  ASSERT_TRUE(engine->Init(sink, 44100, 0));
  ASSERT_NO_FATAL_FAILURE(Open("tw_sink_b.monitor"));

  enum class Fx { None, Echo, EchoRemoved };
  struct Result {
    int loudWindows = 0; // 10 ms windows with sound in them
    double toneRms = 0;  // the whole capture's energy spread over the tone's length
  };
  const auto toneFrames = static_cast<size_t>(toneSeconds * 44100);
  auto run = [&](Fx fx) {
    Result result;
    Capture capture;
    const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
    EXPECT_NE(rec, 0u);
    if (fx != Fx::None) {
      const HFX echo = engine->ChannelSetFX(rec, BASS_FX_DX8_ECHO, 0);
      EXPECT_NE(echo, 0u);
      if (fx == Fx::EchoRemoved) {
        EXPECT_TRUE(engine->ChannelRemoveFX(rec, echo));
      }
    }
    EXPECT_TRUE(engine->ChannelPlay(rec, false));
    // The tone starts only once the monitor delivers: on a loaded machine
    // the recording can otherwise connect after the tone's first pieces
    // have passed, and the capture holds less of the tone's energy.
    EXPECT_TRUE(WaitUntil([&] { return capture.Bytes() > 0; }));
    const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
    EXPECT_NE(stream, 0u);
    SyncCounter end;
    engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);
    EXPECT_TRUE(engine->ChannelPlay(stream, true));
    EXPECT_TRUE(WaitUntil([&] { return end.count.load() == 1; }));
    // Long enough for two echoes of the tone.
    const uint64_t until = capture.Bytes() + 3 * kBytesPerSecond / 2;
    EXPECT_TRUE(WaitUntil([&] { return capture.Bytes() >= until; }));
    EXPECT_TRUE(engine->ChannelStop(rec));
    EXPECT_TRUE(engine->StreamFree(stream));

    const std::vector<int16_t> samples = capture.Samples();
    const size_t frames = samples.size() / 2;
    const size_t window = 441;
    for (size_t first = 0; first + window <= frames; first += window)
      if (Rms(samples, first, window) > 200)
        ++result.loudWindows;
    result.toneRms = Rms(samples, 0, frames) * std::sqrt(double(frames) / double(toneFrames));
    return result;
  };

  const Result plain = run(Fx::None);
  const Result echo = run(Fx::Echo);
  const Result removed = run(Fx::EchoRemoved);
  EXPECT_GT(plain.toneRms, 4000) << "the tone reached the monitor";
  EXPECT_NEAR(plain.loudWindows, 30, 4) << "the sink is silent after the tone";
  EXPECT_GE(echo.loudWindows, plain.loudWindows + 25) << "echoes after the tone";
  EXPECT_NEAR(removed.loudWindows, plain.loudWindows, 4)
      << "a removed effect leaves the data alone";
  EXPECT_NEAR(removed.toneRms, plain.toneRms, plain.toneRms * 0.05);
}

TEST_F(EngineRecording, EncoderWritesAnMp3OfTheRecordedLength) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  TempFolder folder;
  const auto mp3 = folder / "Aufnahme mit Leerzeichen.mp3";
  Capture capture;
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
  ASSERT_NE(rec, 0u);
  const HENCODE encoder =
      engine->Encode_Start(rec, LameArgs(mp3), BASS_ENCODE_AUTOFREE | BASS_UNICODE);
  ASSERT_NE(encoder, 0u) << engine->ErrorGetCode();
  EXPECT_EQ(engine->Encode_IsActive(encoder), 1u);
  ASSERT_TRUE(engine->ChannelPlay(rec, false));
  ASSERT_TRUE(WaitUntil([&] { return capture.Bytes() >= 2 * kBytesPerSecond; }));
  EXPECT_EQ(engine->Encode_IsActive(encoder), 1u);
  // The stop frees the encoder and waits for it: the file is complete now.
  ASSERT_TRUE(engine->ChannelStop(rec));
  EXPECT_EQ(engine->Encode_IsActive(encoder), 0u);
  EXPECT_TRUE(ChildrenNamed("lame").empty());

  const auto decoded = folder / "decoded.wav";
  ASSERT_EQ(tw::test::Run({"lame", "--quiet", "--decode", mp3.string(), decoded.string()}).exitCode,
            0);
  const WavData wav = ReadWav(decoded);
  ASSERT_TRUE(wav.ok);
  const double recordedSeconds = double(capture.Bytes()) / kBytesPerSecond;
  const double decodedSeconds = double(wav.samples.size()) / 2 / 44100;
  EXPECT_NEAR(decodedSeconds, recordedSeconds, 0.06);
  const size_t frames = wav.samples.size() / 2;
  EXPECT_GT(ToneLevel(wav.samples, 4410, frames - 4410, 0, 440.0), 0.05);
}

TEST_F(EngineRecording, KilledEncoderIsReportedWhileTheRecordingGoesOn) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  TempFolder folder;
  Capture capture;
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
  ASSERT_NE(rec, 0u);
  const HENCODE encoder = engine->Encode_Start(rec, LameArgs(folder / "a.mp3"), 0);
  ASSERT_NE(encoder, 0u);
  ASSERT_TRUE(engine->ChannelPlay(rec, false));
  ASSERT_TRUE(WaitUntil([&] { return capture.Calls() >= 5; }));

  const std::vector<int> lame = ChildrenNamed("lame");
  ASSERT_EQ(lame.size(), 1u);
  ASSERT_EQ(kill(lame.front(), SIGKILL), 0);
  EXPECT_TRUE(WaitUntil([&] { return engine->Encode_IsActive(encoder) == 0; }));

  const int calls = capture.Calls();
  EXPECT_TRUE(WaitUntil([&] { return capture.Calls() >= calls + 10; }))
      << "the recording does not depend on the encoder";
  // Without AUTOFREE the encoder outlives its channel until stopped.
  ASSERT_TRUE(engine->ChannelStop(rec));
  EXPECT_EQ(engine->Encode_IsActive(encoder), 0u);
  EXPECT_FALSE(engine->Encode_Stop(encoder)) << "its file is not complete";
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_UNKNOWN);
  EXPECT_FALSE(engine->Encode_Stop(encoder));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(EngineRecording, AutoFreedEncoderTellsOnceHowItFinished) {
  // A real lame finishes its file; an encoder that fails at the end of its
  // input (exit status 1) does not.
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  TempFolder folder;
  const auto failing = folder / "failing-encoder";
  WriteScript(failing, "cat >/dev/null\nexit 1");
  struct Case {
    std::vector<std::string> argv;
    bool finished;
  };
  const Case cases[] = {{LameArgs(folder / "ok.mp3"), true},
                        {{failing.string(), "-", (folder / "no.mp3").string()}, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.argv.front());
    Capture capture;
    const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
    ASSERT_NE(rec, 0u);
    const HENCODE encoder = engine->Encode_Start(rec, c.argv, BASS_ENCODE_AUTOFREE);
    ASSERT_NE(encoder, 0u);
    ASSERT_TRUE(engine->ChannelPlay(rec, false));
    ASSERT_TRUE(WaitUntil([&] { return capture.Calls() >= 2; }));
    ASSERT_TRUE(engine->ChannelStop(rec));
    EXPECT_EQ(engine->Encode_Stop(encoder), c.finished);
    EXPECT_FALSE(engine->Encode_Stop(encoder)) << "told once";
  }
}

// An encoder with a notify procedure is never waited for: neither the
// ChannelStop that frees it with its channel nor Encode_Stop waits, even for
// one that hangs; the procedure is told once, on an engine thread, whether
// the file was finished.
TEST_F(EngineRecording, EncoderWithANotifyEndsWithoutBeingWaitedFor) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  TempFolder folder;
  const auto failing = folder / "failing-encoder";
  WriteScript(failing, "cat >/dev/null\nexit 1");
  struct Case {
    const char *what;
    std::vector<std::string> argv;
    uint32_t flags;
    bool hang; // stopped by SIGSTOP before the stop
    uint32_t status;
  };
  const Case cases[] = {
      {"lame, freed with its channel", LameArgs(folder / "ok.mp3"), BASS_ENCODE_AUTOFREE, false,
       BASS_ENCODE_NOTIFY_FREE},
      {"lame, stopped on its own", LameArgs(folder / "ok2.mp3"), 0, false, BASS_ENCODE_NOTIFY_FREE},
      {"failing encoder",
       {failing.string(), "-", (folder / "no.mp3").string()},
       BASS_ENCODE_AUTOFREE,
       false,
       BASS_ENCODE_NOTIFY_ENCODER},
      {"hung lame", LameArgs(folder / "hung.mp3"), BASS_ENCODE_AUTOFREE, true,
       BASS_ENCODE_NOTIFY_ENCODER},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Capture capture;
    const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
    ASSERT_NE(rec, 0u);
    const HENCODE encoder = engine->Encode_Start(rec, c.argv, c.flags);
    ASSERT_NE(encoder, 0u);
    std::mutex mutex;
    std::vector<std::pair<uint32_t, uint32_t>> told; // status, user
    ASSERT_TRUE(engine->Encode_SetNotify(
        encoder,
        [&](HENCODE handle, uint32_t status, uint32_t user) {
          std::lock_guard<std::mutex> lock(mutex);
          EXPECT_EQ(handle, encoder);
          told.emplace_back(status, user);
        },
        77));
    ASSERT_TRUE(engine->ChannelPlay(rec, false));
    ASSERT_TRUE(WaitUntil([&] { return capture.Bytes() > kBytesPerSecond / 4; }));
    int pid = 0;
    if (c.hang) {
      const auto lames = ChildrenNamed("lame");
      ASSERT_EQ(lames.size(), 1u);
      pid = lames[0];
      ASSERT_EQ(kill(pid, SIGSTOP), 0);
      ASSERT_TRUE(WaitUntil([&] { return ProcessState(pid) == 'T'; }));
    }
    if (c.flags & BASS_ENCODE_AUTOFREE) {
      ASSERT_TRUE(engine->ChannelStop(rec));
      EXPECT_TRUE(engine->Encode_Stop(encoder));
    } else {
      EXPECT_TRUE(engine->Encode_Stop(encoder));
      ASSERT_TRUE(engine->ChannelStop(rec));
    }
    if (c.hang) {
      EXPECT_EQ(ProcessState(pid), 'T') << "the stop returned while the encoder hangs";
    }
    auto toldOnce = [&] {
      std::lock_guard<std::mutex> lock(mutex);
      return !told.empty();
    };
    ASSERT_TRUE(WaitUntil(toldOnce, 30s));
    {
      std::lock_guard<std::mutex> lock(mutex);
      EXPECT_EQ(told, (std::vector<std::pair<uint32_t, uint32_t>>{{c.status, 77u}}));
    }
    if (c.hang) {
      EXPECT_NE(ProcessState(pid), 'T') << "given up and ended";
    }
    if (c.status == BASS_ENCODE_NOTIFY_FREE) {
      EXPECT_EQ(
          tw::test::Run({"lame", "--quiet", "--decode", c.argv.back(), (folder / "d.wav").string()})
              .exitCode,
          0);
    }
  }
}

TEST_F(EngineRecording, MissingEncoderProgramStartsNothing) {
  ASSERT_NO_FATAL_FAILURE(Open("tw_sine"));
  TempFolder folder;
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, nullptr, 0);
  ASSERT_NE(rec, 0u);
  const HENCODE encoder = engine->Encode_Start(
      rec, {"tw-no-such-encoder", "-", (folder / "x.mp3").string()}, BASS_ENCODE_AUTOFREE);
  EXPECT_EQ(encoder, 0u);
  EXPECT_NE(engine->ErrorGetCode(), BASS_OK);
  EXPECT_TRUE(ChildrenNamed("tw-no-such-encoder").empty());
  EXPECT_FALSE(std::filesystem::exists(folder / "x.mp3"));
  // The channel itself is unharmed.
  EXPECT_TRUE(engine->ChannelPlay(rec, false));
  EXPECT_TRUE(engine->ChannelStop(rec));
}

TEST_F(EngineRecording, UnloadedSourceFiresTheDeviceFailureSyncOnce) {
  // A source both servers have (PipeWire's has no module-sine-source).
  SignalSource gone("tw_gone", {"synth", "sine", "600", "vol", "-6dB"});
  ASSERT_TRUE(gone.ok()) << gone.error();
  ASSERT_TRUE(WaitUntil([&] { return RecordDeviceByDriver(*engine, "tw_gone") >= 0; }));
  ASSERT_NO_FATAL_FAILURE(Open("tw_gone"));
  const int device = engine->RecordGetDevice();

  Capture capture;
  const HRECORD rec = engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, capture.Proc(), 0);
  ASSERT_NE(rec, 0u);
  SyncCounter fail;
  ASSERT_NE(engine->ChannelSetSync(rec, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0, fail.Proc(), 42),
            0u);
  ASSERT_TRUE(engine->ChannelPlay(rec, false));
  ASSERT_TRUE(WaitUntil([&] { return capture.Calls() >= 3; }));

  gone.Stop();
  ASSERT_TRUE(WaitUntil([&] { return fail.count.load() >= 1; }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(fail.count.load(), 1);
  EXPECT_EQ(fail.channel.load(), rec);
  EXPECT_EQ(fail.user.load(), 42u);
  const int calls = capture.Calls();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(capture.Calls(), calls) << "no data from a gone device";

  EXPECT_TRUE(engine->ChannelStop(rec));
  EXPECT_TRUE(WaitUntil([&] { return !(RecordFlags(*engine, device) & BASS_DEVICE_ENABLED); }));
  EXPECT_TRUE(engine->RecordFree());
}

} // namespace
