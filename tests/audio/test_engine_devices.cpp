// Device lists, device numbers and flags, opening devices, and the recording
// inputs, against the private test sound server.

#include "test_engine_support.h"

#include "audio/PulsePortTypes.h"

#include <gtest/gtest.h>
#include <pulse/def.h>

#include <cstdlib>
#include <regex>
#include <sstream>

using namespace tw::test;
using namespace tw::audio;

namespace {

class EngineDevices : public ::testing::Test {
protected:
  void SetUp() override {
    engine = CreateAudioEngine();
    engine->SetDeviceChangeProc([this] { ++events; });
  }
  // Resetting the engine here destroys it while `events`, which its callback increments, still
  // exists. Members alone would be destroyed in reverse order, so `events` would go first.
  void TearDown() override { engine.reset(); }

  std::unique_ptr<AudioEngine> engine;
  // The test reads this in wait predicates while the device-change callback increments it. Being
  // atomic, it needs no lock even if the callback runs on another thread.
  std::atomic<int> events{0};
};

// The server's volume of a source in percent, as `pactl` reports it.
int SourceVolumePercent(const std::string &source) {
  // Returns -1 when pactl fails or prints no percentage, a value none of the checks accept. If
  // several channels are printed, `regex_search` takes the first match, so only the first
  // percentage counts.
  const CommandResult r = Pactl({"get-source-volume", source});
  std::smatch m;
  // Static, so the pattern is built once and reused on later calls.
  static const std::regex percent(R"((\d+)%)");
  if (r.exitCode != 0 || !std::regex_search(r.out, m, percent))
    return -1;
  return std::stoi(m[1]);
}

TEST(EngineLibrary, ReportsContractVersion) {
  auto engine = CreateAudioEngine();
  // Only the high 16 bits of the version are compared, so differences in the low half do not fail
  // this check.
  EXPECT_EQ(engine->GetVersion() >> 16, BASSVERSION);
  EXPECT_TRUE(engine->SetConfig(BASS_CONFIG_DEV_DEFAULT, 1));
}

// Each source is looked up by its driver name, and its flags must match exactly. Only tw_sine
// carries DEFAULT, and only the two sink monitors carry LOOPBACK.
TEST_F(EngineDevices, RecordingListShowsSourcesWithTheirFlags) {
  struct Case {
    const char *driver;
    const char *name; // empty: only checked for being non-empty
    uint32_t flags;
  };
  const Case cases[] = {
      {"tw_sine", "", BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT},
      {"tw_sine2", "", BASS_DEVICE_ENABLED},
      {"tw_sink_a.monitor", "", BASS_DEVICE_ENABLED | BASS_DEVICE_LOOPBACK},
      {"tw_sink_b.monitor", "", BASS_DEVICE_ENABLED | BASS_DEVICE_LOOPBACK},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.driver);
    // Record numbers come from the engine, not from the server's order, so each case looks its
    // number up instead of assuming one.
    const int device = RecordDeviceByDriver(*engine, c.driver);
    ASSERT_GE(device, 0);
    DeviceInfo info;
    ASSERT_TRUE(engine->RecordGetDeviceInfo(static_cast<uint32_t>(device), info));
    EXPECT_EQ(info.flags, c.flags);
    EXPECT_FALSE(info.name.empty());
    // The name must be set and must differ from the driver name.
    EXPECT_NE(info.name, info.driver) << "the name is the description";
  }
  // Numbers run from 0 without gaps; past the last one there is nothing.
  DeviceInfo info;
  // Probing upward from 0 stops at the first number with no info. With four sources this yields 4,
  // and that failed probe of number 4 leaves the BASS_ERROR_DEVICE code checked below.
  uint32_t count = 0;
  while (engine->RecordGetDeviceInfo(count, info))
    ++count;
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST_F(EngineDevices, PlaybackListStartsWithStandardAndNeverShowsNoOutput) {
  DeviceInfo info;
  // Number 0 has no info, yet Init(0, …) elsewhere still opens it as "no output".
  EXPECT_FALSE(engine->GetDeviceInfo(0, info));

  ASSERT_TRUE(engine->GetDeviceInfo(1, info));
  EXPECT_EQ(info.name, "Standard");
  EXPECT_EQ(info.driver, "default");
  // Standard, driver "default", is always number 1 and flagged DEFAULT.
  EXPECT_EQ(info.flags, BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT);

  const int a = OutputDeviceByDriver(*engine, "tw_sink_a");
  const int b = OutputDeviceByDriver(*engine, "tw_sink_b");
  // Real sinks are numbered from 2, after Standard.
  ASSERT_GE(a, 2);
  ASSERT_GE(b, 2);
  ASSERT_TRUE(engine->GetDeviceInfo(static_cast<uint32_t>(a), info));
  EXPECT_EQ(info.name, "Testausgabe_A");
  // tw_sink_a is the server's default sink, so it shows DEFAULT too. Two playback entries carry
  // the flag at once.
  EXPECT_EQ(info.flags, BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT);
  EXPECT_EQ(OutputFlags(*engine, b), BASS_DEVICE_ENABLED);

  // Starts at Standard (1) and probes the next number. Standard, tw_sink_a and tw_sink_b end the
  // walk at 3.
  uint32_t last = 1;
  while (engine->GetDeviceInfo(last + 1, info))
    ++last;
  EXPECT_EQ(last, 3u) << "Standard plus two sinks";
}

TEST_F(EngineDevices, DefaultFlagsFollowTheServer) {
  // Whether the engine shows `source` and `sink` as the defaults, and the
  // other two not.
  const auto showsDefaults = [&](const char *source, const char *otherSource, const char *sink,
                                 const char *otherSink) {
    // Numbers are looked up again on every call, so the predicate also holds up if a lookup
    // changes between polls.
    return (RecordFlags(*engine, RecordDeviceByDriver(*engine, source)) & BASS_DEVICE_DEFAULT) &&
           !(RecordFlags(*engine, RecordDeviceByDriver(*engine, otherSource)) &
             BASS_DEVICE_DEFAULT) &&
           (OutputFlags(*engine, OutputDeviceByDriver(*engine, sink)) & BASS_DEVICE_DEFAULT) &&
           !(OutputFlags(*engine, OutputDeviceByDriver(*engine, otherSink)) & BASS_DEVICE_DEFAULT);
  };
  // PipeWire 0.3's PulseAudio server now and then stops passing the
  // server's changes to one connection (its log shows the new defaults
  // reaching every new client but never that one): the engine cannot follow
  // what it is never told.  A connection that heard nothing at all is
  // replaced once; one that heard the change and still shows the old
  // defaults is the engine's fault and fails at once.
  const int connections = SoundServerIsPipeWire() ? 2 : 1;
  bool followed = false;
  // A second round runs only on PipeWire, and only when the first connection received no
  // device-change call at all.
  for (int connection = 0; connection < connections && !followed; ++connection) {
    if (connection > 0) {
      // The fixture is rebuilt by hand: the old engine goes first, then SetUp creates a new one
      // and reinstalls the counting callback.
      engine.reset();
      events = 0;
      SetUp();
      // The server is put back on the old defaults, and the new engine must show them before the
      // change is repeated. Otherwise the switch below would not be a change for this connection.
      ASSERT_TRUE(SetServerDefault("source", "tw_sine"));
      ASSERT_TRUE(SetServerDefault("sink", "tw_sink_a"));
      ASSERT_TRUE(WaitUntil(
          [&] { return showsDefaults("tw_sine", "tw_sine2", "tw_sink_a", "tw_sink_b"); }));
      // Calls caused by restoring the old defaults are dropped, so only the coming switch counts.
      events = 0;
    }
    ASSERT_TRUE(SetServerDefault("source", "tw_sine2"));
    ASSERT_TRUE(SetServerDefault("sink", "tw_sink_b"));
    // The defaults are judged only after at least one device-change call, so stale flags cannot
    // pass while the engine has been told nothing.
    followed = WaitUntil([&] {
      return events.load() > 0 && showsDefaults("tw_sine2", "tw_sine", "tw_sink_b", "tw_sink_a");
    });
    // The engine heard the change but shows the old defaults, so no retry follows.
    if (!followed && events.load() > 0)
      break;
  }
  EXPECT_TRUE(followed) << "the engine did not follow the server's new defaults (" << events.load()
                        << " device-change calls)";
  // Standard stays the default output whichever sink is behind it.
  EXPECT_TRUE(OutputFlags(*engine, 1) & BASS_DEVICE_DEFAULT);

  // These use EXPECT so every restoring step runs even if one fails. The server goes back to
  // tw_sine and tw_sink_a, the defaults the other tests check for.
  EXPECT_TRUE(SetServerDefault("source", "tw_sine"));
  EXPECT_TRUE(SetServerDefault("sink", "tw_sink_a"));
  EXPECT_TRUE(
      WaitUntil([&] { return showsDefaults("tw_sine", "tw_sine2", "tw_sink_a", "tw_sink_b"); }));
}

TEST_F(EngineDevices, NumbersStayWithTheirDevicesAcrossUnplugAndReplug) {
  const int sineBefore = RecordDeviceByDriver(*engine, "tw_sine");
  const int bBefore = OutputDeviceByDriver(*engine, "tw_sink_b");
  const std::vector<std::string> load{"module-null-sink", "sink_name=tw_hot",
                                      "sink_properties=device.description=Heiss"};

  // A null sink brings both a sink (tw_hot) and its monitor source (tw_hot.monitor). The module id
  // returned is needed to unload it.
  std::string module = LoadModule(load);
  ASSERT_FALSE(module.empty());
  // The engine's list changes only once the server's event has reached it, so the test polls.
  ASSERT_TRUE(WaitUntil([&] { return OutputDeviceByDriver(*engine, "tw_hot") >= 0; }));
  EXPECT_GT(events.load(), 0) << "the device-change callback ran";
  const int sink = OutputDeviceByDriver(*engine, "tw_hot");
  const int monitor = RecordDeviceByDriver(*engine, "tw_hot.monitor");
  ASSERT_GE(monitor, 0);
  EXPECT_EQ(OutputFlags(*engine, sink), BASS_DEVICE_ENABLED);
  EXPECT_EQ(RecordFlags(*engine, monitor), BASS_DEVICE_ENABLED | BASS_DEVICE_LOOPBACK);

  // Unplugged: still listed under the same numbers, no longer enabled.
  ASSERT_TRUE(UnloadModule(module));
  // The sink keeps its number; only ENABLED is cleared.
  ASSERT_TRUE(WaitUntil([&] { return !(OutputFlags(*engine, sink) & BASS_DEVICE_ENABLED); }));
  EXPECT_TRUE(WaitUntil([&] { return !(RecordFlags(*engine, monitor) & BASS_DEVICE_ENABLED); }));
  EXPECT_EQ(OutputDeviceByDriver(*engine, "tw_hot"), sink);
  EXPECT_EQ(RecordDeviceByDriver(*engine, "tw_hot.monitor"), monitor);
  DeviceInfo info;
  ASSERT_TRUE(engine->GetDeviceInfo(static_cast<uint32_t>(sink), info));
  EXPECT_EQ(info.name, "Heiss");
  // A number that is still listed but disabled fails with BASS_ERROR_DEVICE, the same code an
  // out-of-range number such as 999 gets.
  EXPECT_FALSE(engine->Init(sink, 44100, 0)) << "a gone device cannot be opened";
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_DEVICE);

  // Plugged in again: same numbers, enabled again.
  module = LoadModule(load);
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(WaitUntil([&] { return OutputFlags(*engine, sink) & BASS_DEVICE_ENABLED; }));
  EXPECT_TRUE(WaitUntil([&] { return RecordFlags(*engine, monitor) & BASS_DEVICE_ENABLED; }));
  EXPECT_EQ(OutputDeviceByDriver(*engine, "tw_hot"), sink);
  EXPECT_EQ(RecordDeviceByDriver(*engine, "tw_hot.monitor"), monitor);
  // Devices untouched by the hot-plug keep their numbers as well.
  EXPECT_EQ(RecordDeviceByDriver(*engine, "tw_sine"), sineBefore);
  EXPECT_EQ(OutputDeviceByDriver(*engine, "tw_sink_b"), bBefore);
  // Unloading returns the server to the devices the other tests count on, such as the four sources
  // checked earlier.
  ASSERT_TRUE(UnloadModule(module));
}

// The server's indices of the sources or sinks whose name starts with
// `prefix`, in the server's order, as `pactl list short` shows them.
std::vector<std::string> ServerIndices(const std::string &kind, const std::string &prefix) {
  // Each line yields its first two fields, index and name, and the rest of the line is dropped.
  // `rfind(prefix, 0) == 0` is a starts-with test, so for "sources" the twins' monitors
  // (tw_twin.monitor…) match. A line "57 tw_twin.monitor …" adds "57".
  std::istringstream lines(Pactl({"list", "short", kind}).out);
  std::vector<std::string> indices;
  std::string index, name, rest;
  while (lines >> index >> name && std::getline(lines, rest))
    if (name.rfind(prefix, 0) == 0)
      indices.push_back(index);
  return indices;
}

TEST_F(EngineDevices, DevicesSharingANameStayApart) {
  // PipeWire lets two devices have one server name; PulseAudio calls the
  // second one tw_twin.2.  Either way each keeps a number of its own, plays
  // and records on its own device, and keeps its number when the other goes.
  const std::vector<std::string> load{"module-null-sink", "sink_name=tw_twin",
                                      "sink_properties=device.description=Zwilling"};
  // Playback scanning starts at 2 to skip number 0 and Standard. Either scan ends at the first
  // number without info. The prefix tw_twin catches tw_twin, tw_twin.2 and their monitors, and
  // enabledOnly drops disabled entries.
  const auto twins = [&](bool records, bool enabledOnly) {
    std::vector<int> found;
    DeviceInfo info;
    for (uint32_t i = records ? 0 : 2;
         records ? engine->RecordGetDeviceInfo(i, info) : engine->GetDeviceInfo(i, info); ++i)
      if (info.driver.rfind("tw_twin", 0) == 0 &&
          (!enabledOnly || (info.flags & BASS_DEVICE_ENABLED)))
        found.push_back(static_cast<int>(i));
    return found;
  };
  std::string modules[2];
  for (int k = 0; k < 2; ++k) { // one after the other, so their order is known
    modules[k] = LoadModule(load);
    ASSERT_FALSE(modules[k].empty());
    ASSERT_TRUE(WaitUntil([&] {
      // Waiting for k+1 enabled twins on both lists confirms the engine has taken in module k
      // before the next load.
      return twins(false, true).size() == size_t(k + 1) &&
             twins(true, true).size() == size_t(k + 1);
    }));
  }
  // Both lists include disabled entries and come out in rising number order from the upward scan.
  const std::vector<int> sinks = twins(false, false), monitors = twins(true, false);

  TempFolder folder;
  const auto wav = folder / "tone.wav";
  WriteSineWav(wav, 0.3, 440.0, 8000.0);
  for (int k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    Capture heard[2];
    HRECORD recordings[2];
    for (int m = 0; m < 2; ++m) {
      // In round 0 both monitors are opened here. In round 1 RecordInit fails because they are
      // already open, so RecordSetDevice makes the wanted one current for RecordStart.
      if (!engine->RecordInit(monitors[m])) { // opened in the round before
        ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(monitors[m])));
      }
      // Both monitors record before playback starts, so the tone and any leak onto the other
      // device are captured.
      recordings[m] = engine->RecordStart(44100, 2, 0, heard[m].Proc(), 0);
      ASSERT_NE(recordings[m], 0u);
    }
    // Init makes sinks[k] the current output, and the stream created next plays there.
    ASSERT_TRUE(engine->Init(sinks[k], 44100, 0));
    const HSTREAM stream = engine->StreamCreateFile(false, wav.string(), 0, 0, BASS_UNICODE);
    ASSERT_NE(stream, 0u);
    SyncCounter end;
    engine->ChannelSetSync(stream, BASS_SYNC_END, 0, end.Proc(), 0);
    ASSERT_TRUE(engine->ChannelPlay(stream, true));
    ASSERT_TRUE(WaitUntil([&] { return end.count.load() > 0; }));
    // After the end sync, the playing device's monitor must deliver another fifth of a second of
    // data, so the tone's tail has passed through the server before recording stops.
    const uint64_t until = heard[k].Bytes() + kBytesPerSecond / 5;
    ASSERT_TRUE(WaitUntil([&] { return heard[k].Bytes() >= until; }));
    for (const HRECORD recording : recordings)
      ASSERT_TRUE(engine->ChannelStop(recording));
    // Freeing sinks[k] lets the next round, and the Init checks further down, open the twins
    // afresh.
    ASSERT_TRUE(engine->Free());
    const std::vector<int16_t> here = heard[k].Samples(), there = heard[1 - k].Samples();
    EXPECT_GT(Peak(here, 0, here.size() / 2), 7000) << "the tone reached its device";
    // The other twin's monitor must have stayed fully silent: a peak of exactly 0.
    EXPECT_EQ(Peak(there, 0, there.size() / 2), 0) << "and only that one";
  }

  // The volume set for the second monitor is that one's alone.
  const std::vector<std::string> sources = ServerIndices("sources", "tw_twin");
  ASSERT_EQ(sources.size(), 2u);
  ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(monitors[1])));
  // Input 0 at 0.5 sets this source's server volume to 50 %, while the other twin stays at 100 %.
  ASSERT_TRUE(engine->RecordSetInput(0, BASS_INPUT_ON, 0.5f));
  EXPECT_EQ(SourceVolumePercent(sources[1]), 50);
  EXPECT_EQ(SourceVolumePercent(sources[0]), 100);
  // Both monitors are still open from the rounds above, so each is made current in turn and freed.
  ASSERT_TRUE(engine->RecordFree());
  ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(monitors[0])));
  ASSERT_TRUE(engine->RecordFree());

  // The first one goes: the second keeps its numbers and stays enabled; the
  // first comes back to its old numbers.
  ASSERT_TRUE(UnloadModule(modules[0]));
  // The unloaded twin stays listed but disabled, so only sinks[1] and monitors[1] remain in the
  // enabled lists.
  ASSERT_TRUE(WaitUntil([&] { return twins(false, true) == std::vector<int>{sinks[1]}; }));
  ASSERT_TRUE(WaitUntil([&] { return twins(true, true) == std::vector<int>{monitors[1]}; }));
  EXPECT_FALSE(engine->Init(sinks[0], 44100, 0));
  ASSERT_TRUE(engine->Init(sinks[1], 44100, 0)) << "the one left still opens";
  ASSERT_TRUE(engine->Free());
  modules[0] = LoadModule(load);
  ASSERT_FALSE(modules[0].empty());
  EXPECT_TRUE(
      WaitUntil([&] { return twins(false, true) == sinks && twins(true, true) == monitors; }));
  // Counting disabled entries too, the list equals the old one, so the reload reused numbers
  // instead of appending new ones.
  EXPECT_EQ(twins(false, false), sinks) << "no new numbers";
  for (const std::string &module : modules)
    EXPECT_TRUE(UnloadModule(module));
}

TEST_F(EngineDevices, OutputDevicesOpenOnceAndBecomeCurrent) {
  const int a = OutputDeviceByDriver(*engine, "tw_sink_a");
  const int b = OutputDeviceByDriver(*engine, "tw_sink_b");

  // -1 opens Standard, number 1, which is why Init(1, …) then fails with ALREADY.
  ASSERT_TRUE(engine->Init(-1, 44100, 0)) << "default = Standard";
  EXPECT_TRUE(OutputFlags(*engine, 1) & BASS_DEVICE_INIT);
  EXPECT_FALSE(engine->Init(1, 44100, 0));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_ALREADY);

  ASSERT_TRUE(engine->Init(a, 44100, 0));
  EXPECT_TRUE(OutputFlags(*engine, a) & BASS_DEVICE_INIT);
  EXPECT_FALSE(OutputFlags(*engine, b) & BASS_DEVICE_INIT);
  // Only opened devices can become current, so b, never opened, gives BASS_ERROR_INIT.
  EXPECT_FALSE(engine->SetDevice(static_cast<uint32_t>(b)));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_INIT);

  ASSERT_TRUE(engine->Init(0, 44100, 0)) << "no output can be opened too";
  EXPECT_FALSE(engine->Init(0, 44100, 0));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(engine->Free()); // frees device 0, the current one
  // Device 0 is no longer open, so it cannot be made current.
  EXPECT_FALSE(engine->SetDevice(0));

  ASSERT_TRUE(engine->SetDevice(1));
  ASSERT_TRUE(engine->Free());
  EXPECT_FALSE(OutputFlags(*engine, 1) & BASS_DEVICE_INIT);
  ASSERT_TRUE(engine->SetDevice(static_cast<uint32_t>(a)));
  ASSERT_TRUE(engine->Free());
  EXPECT_FALSE(OutputFlags(*engine, a) & BASS_DEVICE_INIT);
  // a was the last open device; once it is freed nothing is current, and Free reports
  // BASS_ERROR_INIT.
  EXPECT_FALSE(engine->Free()) << "nothing current any more";
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_INIT);

  EXPECT_FALSE(engine->Init(999, 44100, 0));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST_F(EngineDevices, RecordingDevicesOpenOnceAndBecomeCurrent) {
  const int sine = RecordDeviceByDriver(*engine, "tw_sine");
  const int sine2 = RecordDeviceByDriver(*engine, "tw_sine2");
  const int monitor = RecordDeviceByDriver(*engine, "tw_sink_a.monitor");

  // -1 means no recording device is current.
  EXPECT_EQ(engine->RecordGetDevice(), -1);
  ASSERT_TRUE(engine->RecordInit(-1)) << "default = the server's default source";
  EXPECT_EQ(engine->RecordGetDevice(), sine);
  EXPECT_TRUE(RecordFlags(*engine, sine) & BASS_DEVICE_INIT);
  EXPECT_FALSE(engine->RecordInit(sine));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_ALREADY);
  // -1 resolves to the server's default source, which is already open, so this also fails with
  // ALREADY.
  EXPECT_FALSE(engine->RecordInit(-1));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_ALREADY);

  // Opening another source makes it current.
  ASSERT_TRUE(engine->RecordInit(sine2));
  EXPECT_EQ(engine->RecordGetDevice(), sine2);
  ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(sine)));
  EXPECT_EQ(engine->RecordGetDevice(), sine);
  // The monitor was never opened, so it cannot become current.
  EXPECT_FALSE(engine->RecordSetDevice(static_cast<uint32_t>(monitor)));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_INIT);

  ASSERT_TRUE(engine->RecordFree()); // frees tw_sine, the current one
  EXPECT_EQ(engine->RecordGetDevice(), -1);
  EXPECT_FALSE(RecordFlags(*engine, sine) & BASS_DEVICE_INIT);
  EXPECT_TRUE(RecordFlags(*engine, sine2) & BASS_DEVICE_INIT);
  ASSERT_TRUE(engine->RecordSetDevice(static_cast<uint32_t>(sine2)));
  ASSERT_TRUE(engine->RecordFree());
  // Both sources are freed and nothing is current, so this call fails.
  EXPECT_FALSE(engine->RecordFree());

  EXPECT_FALSE(engine->RecordInit(999));
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_DEVICE);
}

TEST_F(EngineDevices, SourceWithoutPortsHasOneInputWithTheSourceVolume) {
  // The test tone's pipe source has no volume of its own on PipeWire 1.4.
  if (SoundServerIsPipeWireAtLeast(1, 4))
    GTEST_SKIP() << "PipeWire 1.4's pipe source keeps its volume at 100 %";
  const int sine = RecordDeviceByDriver(*engine, "tw_sine");
  // Input names exist only for an opened recording device.
  EXPECT_FALSE(engine->RecordGetInputName(0).has_value()) << "no device opened yet";
  ASSERT_TRUE(engine->RecordInit(sine));

  DeviceInfo info;
  ASSERT_TRUE(engine->RecordGetDeviceInfo(static_cast<uint32_t>(sine), info));
  // The single input carries the device's own description as its name.
  EXPECT_EQ(engine->RecordGetInputName(0), info.name);
  EXPECT_FALSE(engine->RecordGetInputName(1).has_value());

  ASSERT_TRUE(engine->RecordSetInput(0, BASS_INPUT_ON, 0.5f));
  float volume = -1;
  // The volume comes back through the pointer. The return value holds only flags: 0 means no type
  // bits and not OFF.
  const uint32_t input = engine->RecordGetInput(0, &volume);
  ASSERT_NE(input, kInputError);
  EXPECT_EQ(input, 0u) << "untyped and on";
  EXPECT_NEAR(volume, 0.5f, 0.01f);
  EXPECT_EQ(SourceVolumePercent("tw_sine"), 50) << "the server's volume changed";

  // -1 keeps the volume; OFF is accepted for a port that cannot go off.
  ASSERT_TRUE(engine->RecordSetInput(0, BASS_INPUT_OFF, -1.0f));
  ASSERT_TRUE(engine->RecordSetInput(0, 0, -1.0f));
  EXPECT_EQ(SourceVolumePercent("tw_sine"), 50);

  EXPECT_FALSE(engine->RecordSetInput(1, BASS_INPUT_ON, 1.0f)) << "past the last input";
  // Input numbers past the last input return kInputError instead of flags.
  EXPECT_EQ(engine->RecordGetInput(1, &volume), kInputError);

  ASSERT_TRUE(engine->RecordSetInput(0, 0, 1.0f));
  EXPECT_EQ(SourceVolumePercent("tw_sine"), 100);
  ASSERT_NE(engine->RecordGetInput(0, &volume), kInputError);
  EXPECT_NEAR(volume, 1.0f, 0.01f);
  ASSERT_TRUE(engine->RecordFree());
  // With no recording device open, input queries fail again.
  EXPECT_EQ(engine->RecordGetInput(0, &volume), kInputError);
}

// The port type is consulted first, and the name is only used when the type is UNKNOWN. The table
// expects name matching to ignore case ("HDMI-In") and to leave generic names such as "input" or
// "" UNDEF.
TEST(EnginePortTypes, PortTypesAndNamesMapToInputTypes) {
  struct Case {
    int type;
    const char *name;
    uint32_t expected;
  };
  const Case cases[] = {
      {PA_DEVICE_PORT_TYPE_MIC, "analog-input-mic", BASS_INPUT_TYPE_MIC},
      {PA_DEVICE_PORT_TYPE_HEADSET, "analog-input-headset-mic", BASS_INPUT_TYPE_MIC},
      {PA_DEVICE_PORT_TYPE_LINE, "analog-input-linein", BASS_INPUT_TYPE_LINE},
      {PA_DEVICE_PORT_TYPE_SPDIF, "iec958-stereo-input", BASS_INPUT_TYPE_DIGITAL},
      {PA_DEVICE_PORT_TYPE_HDMI, "hdmi-input", BASS_INPUT_TYPE_DIGITAL},
      {PA_DEVICE_PORT_TYPE_ANALOG, "analog-input", BASS_INPUT_TYPE_ANALOG},
      {PA_DEVICE_PORT_TYPE_AUX, "analog-input-aux", BASS_INPUT_TYPE_AUX},
      {PA_DEVICE_PORT_TYPE_PHONE, "phone-input", BASS_INPUT_TYPE_PHONE},
      {PA_DEVICE_PORT_TYPE_SPEAKER, "speaker", BASS_INPUT_TYPE_SPEAKER},
      // A known type wins over what the name suggests.
      {PA_DEVICE_PORT_TYPE_LINE, "analog-input-mic", BASS_INPUT_TYPE_LINE},
      // Types that say nothing about an input's kind.
      {PA_DEVICE_PORT_TYPE_USB, "usb-input", BASS_INPUT_TYPE_UNDEF},
      {PA_DEVICE_PORT_TYPE_HEADPHONES, "analog-output-headphones", BASS_INPUT_TYPE_UNDEF},
      // Unknown type: the usual port names still tell.
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input-rear-mic", BASS_INPUT_TYPE_MIC},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input-linein", BASS_INPUT_TYPE_LINE},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "iec958-stereo-input", BASS_INPUT_TYPE_DIGITAL},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "HDMI-In", BASS_INPUT_TYPE_DIGITAL},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-input", BASS_INPUT_TYPE_ANALOG},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "analog-output-headphones", BASS_INPUT_TYPE_UNDEF},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "", BASS_INPUT_TYPE_UNDEF},
      {PA_DEVICE_PORT_TYPE_UNKNOWN, "input", BASS_INPUT_TYPE_UNDEF},
  };
  for (const Case &c : cases)
    EXPECT_EQ(InputTypeForPort(c.type, c.name), c.expected) << c.type << " " << c.name;
}

TEST(EngineWithoutServer, ListsNothingAndOpensNothing) {
  // Point the client library at a server that does not exist, only while the
  // engine connects.
  const char *old = std::getenv("PULSE_SERVER");
  const std::string saved = old ? old : "";
  TempFolder folder;
  // A unix socket path inside a fresh temp folder, where no server listens.
  ASSERT_EQ(setenv("PULSE_SERVER", ("unix:" + (folder / "no-server").string()).c_str(), 1), 0);
  auto engine = CreateAudioEngine();
  // The variable is restored right after creation, since only the connection at creation needs the
  // bogus server.
  if (old)
    setenv("PULSE_SERVER", saved.c_str(), 1);
  else
    unsetenv("PULSE_SERVER");

  DeviceInfo info;
  EXPECT_FALSE(engine->RecordGetDeviceInfo(0, info));
  // Playback entries may still be listed, but none of them is enabled.
  for (uint32_t i = 1; engine->GetDeviceInfo(i, info); ++i)
    EXPECT_FALSE(info.flags & BASS_DEVICE_ENABLED) << i;
  EXPECT_FALSE(engine->RecordInit(-1));
  EXPECT_NE(engine->ErrorGetCode(), BASS_OK);
  EXPECT_FALSE(engine->Init(-1, 44100, 0));
  EXPECT_NE(engine->ErrorGetCode(), BASS_OK);
  // No recording device could be opened, so RecordStart has nothing current and returns 0 with
  // BASS_ERROR_INIT.
  EXPECT_EQ(engine->RecordStart(44100, 2, BASS_RECORD_PAUSE, nullptr, 0), 0u);
  EXPECT_EQ(engine->ErrorGetCode(), BASS_ERROR_INIT);
  // Device 0 opens without a server, unlike every real output.
  EXPECT_TRUE(engine->Init(0, 44100, 0)) << "no output needs no server";
}

} // namespace
