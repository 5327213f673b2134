// The device catalogue against the private sound server.

#include "audio/VkSoundcards.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace tw::audio {
namespace {

using test::LoadModule;
using test::Pactl;
using test::UnloadModule;

// Scans the catalogue in order and returns the index of the first entry whose server name matches,
// or -1 when none does (also for an empty catalogue); with two entries of one name, the earlier
// wins.
int IndexOfDriver(const TSoundcards &cards, const std::string &driver) {
  for (int i = 0; i < cards.Count(); ++i)
    if (cards.GetDevice(i).DeviceInfo.driver == driver)
      return i;
  return -1;
}

class SoundcardsTest : public ::testing::Test {
protected:
  // The server defaults are set before the engine is made, so every test starts with tw_sine as
  // default source and tw_sink_a as default sink even when an earlier test moved them.
  void SetUp() override {
    ASSERT_TRUE(test::SetServerDefault("source", "tw_sine"));
    ASSERT_TRUE(test::SetServerDefault("sink", "tw_sink_a"));
    engine_ = CreateAudioEngine();
  }
  // The flags the engine lists for the device whose server name is
  // `driver`; nullopt while it is not listed.
  std::optional<uint32_t> Flags(bool records, const std::string &driver) {
    DeviceInfo info;
    // Recording devices are asked from index 0 and playback devices from 1, as the playback
    // catalogue never lists device 0; the loop ends at the first index the engine reports no info
    // for.
    for (uint32_t i = records ? 0 : 1;
         records ? engine_->RecordGetDeviceInfo(i, info) : engine_->GetDeviceInfo(i, info); ++i)
      if (info.driver == driver)
        return info.flags;
    return std::nullopt;
  }
  // A device that went away stays listed, without BASS_DEVICE_ENABLED.
  bool IsPresent(bool records, const std::string &driver) {
    const std::optional<uint32_t> flags = Flags(records, driver);
    // A device that went away counts as absent whether the engine drops it or keeps it without the
    // enabled flag, so waits on !IsPresent hold either way.
    return flags && (*flags & BASS_DEVICE_ENABLED);
  }
  bool IsDefault(bool records, const std::string &driver) {
    const std::optional<uint32_t> flags = Flags(records, driver);
    return flags && (*flags & BASS_DEVICE_DEFAULT);
  }
  // Waits until the engine's lists show what the server did: it learns of
  // a change from the server's events, a moment later (seconds on a loaded
  // machine).  The catalogue reads the engine's lists.
  static bool EngineShows(const std::function<bool()> &done) {
    // Returns false after 60 seconds without `done`, so the ASSERTs around it stop a test instead
    // of loading stale lists.
    return test::WaitUntil(done, std::chrono::seconds(60));
  }
  std::unique_ptr<AudioEngine> engine_;
};

TEST_F(SoundcardsTest, RecordingCatalogueListsSourcesWithInputsAndTheDefault) {
  // True as third argument makes a recording catalogue; until the first load it is empty and has
  // no standard device.
  TSoundcards cards(*engine_, nullptr, true);
  EXPECT_EQ(cards.Count(), 0);
  EXPECT_EQ(cards.StandardDeviceIndex(), -1);
  // A load returns true when the list differs from the last one; the first load from empty is such
  // a change.
  EXPECT_TRUE(cards.LoadSoundcards(false));
  // Four at least: the two sine sources and the monitors of the two sinks.
  ASSERT_GE(cards.Count(), 4); // two sines, two monitors
  const int sine = IndexOfDriver(cards, "tw_sine");
  ASSERT_GE(sine, 0);
  EXPECT_EQ(cards.StandardDeviceIndex(), sine);
  EXPECT_EQ(cards.StandardDevice(), cards.GetDevice(sine).Device);
  EXPECT_EQ(cards.GetIndexByDevice(cards.GetDevice(sine).Device), sine);
  EXPECT_EQ(cards.GetIndexByDevice(9999), -1);
  for (int i = 0; i < cards.Count(); ++i) {
    EXPECT_FALSE(cards.GetDevice(i).RecordInputs.isEmpty()) << i;
    EXPECT_EQ(cards.DeviceName(i), QString::fromStdString(cards.GetDevice(i).DeviceInfo.name));
  }
}

TEST_F(SoundcardsTest, PlaybackCatalogueStartsWithTheStandardDevice) {
  TSoundcards cards(*engine_, nullptr, false);
  EXPECT_TRUE(cards.LoadSoundcards(false));
  ASSERT_GE(cards.Count(), 3);
  EXPECT_EQ(cards.GetDevice(0).Device, 1u) << "device 0 (no output) is never listed";
  EXPECT_EQ(cards.StandardDeviceIndex(), 0) << "the first default playback device wins";
  EXPECT_TRUE(cards.GetDevice(0).RecordInputs.isEmpty());
  for (int i = 0; i < cards.Count(); ++i)
    EXPECT_NE(cards.GetDevice(i).Device, 0u);
}

TEST_F(SoundcardsTest, OpeningADeviceBetweenLoadsIsNoChange) {
  TSoundcards cards(*engine_, nullptr, true);
  ASSERT_TRUE(cards.LoadSoundcards(false));
  const uint32_t device = cards.StandardDevice();
  // Opening and freeing a recording device between loads are both checked to be no change, and
  // listing must leave the opened device current.
  ASSERT_TRUE(engine_->RecordInit(static_cast<int>(device)));
  EXPECT_FALSE(cards.LoadSoundcards(false));
  EXPECT_EQ(engine_->RecordGetDevice(), static_cast<int>(device))
      << "listing keeps the current recording device";
  engine_->RecordFree();
  EXPECT_FALSE(cards.LoadSoundcards(false));
}

TEST_F(SoundcardsTest, ChangesThatMatterAreReported) {
  TSoundcards record(*engine_, nullptr, true);
  TSoundcards play(*engine_, nullptr, false);
  ASSERT_TRUE(record.LoadSoundcards(false));
  ASSERT_TRUE(play.LoadSoundcards(false));

  // Each change is made on the server and then awaited in the engine's lists, since LoadSoundcards
  // reads those; the second load right after finds nothing new.
  ASSERT_TRUE(test::SetServerDefault("source", "tw_sine2"));
  ASSERT_TRUE(EngineShows([&] { return IsDefault(true, "tw_sine2"); }));
  EXPECT_TRUE(record.LoadSoundcards(false)) << "a new default source";
  EXPECT_EQ(record.StandardDeviceIndex(), IndexOfDriver(record, "tw_sine2"));
  EXPECT_FALSE(record.LoadSoundcards(false));

  ASSERT_TRUE(test::SetServerDefault("sink", "tw_sink_b"));
  ASSERT_TRUE(EngineShows([&] { return IsDefault(false, "tw_sink_b"); }));
  EXPECT_TRUE(play.LoadSoundcards(false)) << "the default sink's flag moved";

  // A null sink brings a sink and its monitor source, so the recording catalogue grows by exactly
  // one; a failed load gives an empty module id.
  const std::string module = LoadModule({"module-null-sink", "sink_name=tw_plugged"});
  ASSERT_FALSE(module.empty());
  ASSERT_TRUE(EngineShows(
      [&] { return IsPresent(false, "tw_plugged") && IsPresent(true, "tw_plugged.monitor"); }));
  const int before = record.Count();
  EXPECT_TRUE(record.LoadSoundcards(false)) << "its monitor is a new source";
  EXPECT_EQ(record.Count(), before + 1);
  EXPECT_TRUE(play.LoadSoundcards(false));
  EXPECT_GE(IndexOfDriver(play, "tw_plugged"), 0);

  // Unloading is awaited in both lists before the count is checked to be back at `before`.
  ASSERT_TRUE(UnloadModule(module));
  ASSERT_TRUE(EngineShows(
      [&] { return !IsPresent(false, "tw_plugged") && !IsPresent(true, "tw_plugged.monitor"); }));
  EXPECT_TRUE(record.LoadSoundcards(false));
  EXPECT_EQ(record.Count(), before);
  EXPECT_EQ(IndexOfDriver(record, "tw_plugged.monitor"), -1);
}

TEST_F(SoundcardsTest, NotifiesOnlyOnAChange) {
  std::vector<std::tuple<uint32_t, uintptr_t, intptr_t>> sent;
  TSoundcards cards(
      *engine_,
      [&](uint32_t msg, uintptr_t wParam, intptr_t lParam) {
        sent.emplace_back(msg, wParam, lParam);
      },
      false);
  // The message carries this Id as its second value: the first changing load with notify true
  // sends exactly the tuple checked below, and a load without change sends nothing.
  cards.Id = 7;
  EXPECT_TRUE(cards.LoadSoundcards(true));
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], std::make_tuple(uint32_t(2024), uintptr_t(7), intptr_t(1)));
  EXPECT_FALSE(cards.LoadSoundcards(true));
  EXPECT_EQ(sent.size(), 1u);

  // The change event, when set, is called instead of the message.
  std::vector<int> events;
  // With the event set, a change calls it with the Id and the message list stays at one entry.
  cards.SetOnDeviceChanged([&](int id) { events.push_back(id); });
  ASSERT_TRUE(test::SetServerDefault("sink", "tw_sink_b"));
  ASSERT_TRUE(EngineShows([&] { return IsDefault(false, "tw_sink_b"); }));
  EXPECT_TRUE(cards.LoadSoundcards(true));
  EXPECT_EQ(events, std::vector<int>{7});
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(SoundcardsTest, DevicesOfOneNameAreNumberedInTheirListOrder) {
  // Two outputs of one description, as two headsets of one make show up.
  // PulseAudio gives the second one the server name tw_twin.2, PipeWire
  // lets both be tw_twin: either way they are two entries the user can
  // tell apart.
  std::vector<std::string> modules;
  for (int i = 0; i < 2; ++i) {
    modules.push_back(LoadModule(
        {"module-null-sink", "sink_name=tw_twin", "sink_properties=device.description=Zwilling"}));
    ASSERT_FALSE(modules.back().empty());
  }
  for (const bool records : {false, true}) {
    SCOPED_TRACE(records ? "recording (the monitors)" : "playback");
    TSoundcards cards(*engine_, nullptr, records);
    std::vector<int> twins;
    // Each poll reloads and collects entries whose server name starts with tw_twin (rfind at 0 is
    // a prefix test), so tw_twin and tw_twin.2 both count; done once two are found.
    ASSERT_TRUE(test::WaitUntil(
        [&] {
          cards.LoadSoundcards(false);
          twins.clear();
          for (int i = 0; i < cards.Count(); ++i)
            if (cards.GetDevice(i).DeviceInfo.driver.rfind("tw_twin", 0) == 0)
              twins.push_back(i);
          return twins.size() == 2;
        },
        std::chrono::seconds(60)));
    const TSoundDevice first = cards.GetDevice(twins[0]), second = cards.GetDevice(twins[1]);
    ASSERT_EQ(first.DeviceInfo.name, second.DeviceInfo.name);
    const QString name = QString::fromStdString(first.DeviceInfo.name);
    EXPECT_EQ(cards.DeviceName(twins[0]), name);
    // Same names are numbered in list order: the first keeps the plain name, the second gets "
    // (2)".
    EXPECT_EQ(cards.DeviceName(twins[1]), name + QStringLiteral(" (2)"));
    EXPECT_NE(first.Device, second.Device);
    EXPECT_FALSE(cards.LoadSoundcards(false)) << "the numbers stay from load to load";
  }
  for (const std::string &module : modules)
    EXPECT_TRUE(UnloadModule(module));
}

TEST(SoundcardsWithoutServerTest, EmptyCatalogueIsNoChange) {
  // The server address is set before the engine is made, pointing at a socket that does not exist,
  // so the engine finds no server; an empty catalogue then loads as no change, with index -1 and
  // device 0.
  setenv("PULSE_SERVER", "unix:/nonexistent/tw-no-server", 1);
  auto engine = CreateAudioEngine();
  TSoundcards record(*engine, nullptr, true);
  TSoundcards play(*engine, nullptr, false);
  EXPECT_FALSE(record.LoadSoundcards(false));
  EXPECT_FALSE(play.LoadSoundcards(false));
  EXPECT_EQ(record.Count(), 0);
  EXPECT_EQ(record.StandardDeviceIndex(), -1);
  EXPECT_EQ(record.StandardDevice(), 0u);
  EXPECT_EQ(play.Count(), 0);
}

} // namespace
} // namespace tw::audio
