// Device selection and hot-plug in the main window, with devices plugged
// and unplugged on the private sound server.

#include "AppTestSupport.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <sstream>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

// Counts how often a device list is rebuilt.
struct RebuildCounter {
  // Each rowsRemoved signal of the box's model counts as one rebuild. The lambda captures this, so
  // the counter has to stay alive while the model can still emit.
  explicit RebuildCounter(QComboBox *box) {
    QObject::connect(box->model(), &QAbstractItemModel::rowsRemoved, [this] { ++rebuilds; });
  }
  int rebuilds = 0;
};

// Returns the index of the first device whose driver name matches, or -1 when none does.
int IndexOfDriver(const audio::TSoundcards &cards, const std::string &driver) {
  for (int i = 0; i < cards.Count(); ++i)
    if (cards.GetDevice(i).DeviceInfo.driver == driver)
      return i;
  return -1;
}

// Modules loaded through Plug are remembered, so TearDown can unload whatever a test left plugged.
class DevicesTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    // Fixes the defaults to the sine source and the first sink, so every test starts from the same
    // standard devices.
    Pactl({"set-default-source", "tw_sine"});
    Pactl({"set-default-sink", "tw_sink_a"});
  }
  void TearDown() override {
    // The modules are unloaded after the base fixture's teardown. Ones already removed by Unplug
    // are no longer in the list.
    FormTest::TearDown();
    for (const std::string &module : modules_)
      UnloadModule(module);
  }
  std::string Plug(const std::vector<std::string> &args) {
    std::string module = LoadModule(args);
    // An empty module id means loading failed. It is not recorded, and callers assert on the empty
    // result.
    if (!module.empty())
      modules_.push_back(module);
    return module;
  }
  void Unplug(const std::string &module) {
    UnloadModule(module);
    // Drops the module from the list so TearDown does not unload it a second time.
    std::erase(modules_, module);
  }
  QComboBox *Input() const { return Widget<QComboBox>("CbInput"); }
  QComboBox *Output() const { return Widget<QComboBox>("CbOutput"); }
  QString InputType() const { return Widget<QLabel>("LblInputTyp")->text(); }
  std::vector<std::string> modules_;
};

TEST_F(DevicesTest, FirstShowSelectsAndOpensTheDefaultDevices) {
  auto &form = MakeForm();
  ASSERT_GE(Input()->currentIndex(), 0);
  EXPECT_EQ(Input()->currentIndex(), form.SoundcardsRecord()->StandardDeviceIndex());
  EXPECT_EQ(Output()->currentIndex(), 0); // "Standard"
  // Sine sources have no ports: the input type is unknown.
  EXPECT_EQ(InputType(), QStringLiteral("Typ: Unbekannt"));
  EXPECT_TRUE(Widget("BtnRecord")->isEnabled());
  EXPECT_TRUE(Messages().empty());
}

// The devices are listed once the window is on the screen, yet before the
// event loop turns again: nothing is drawn, no key is read and no screen
// reader asks before the lists are filled and the focus is on the input.
TEST_F(DevicesTest, FirstShowListsTheDevicesBeforeTheWindowIsDrawn) {
  // The window is built but not shown, so the test can tell that the device lists are filled by
  // the show itself.
  auto &form = MakeForm(/*show=*/false);
  ASSERT_TRUE(form.StartupOk());
  EXPECT_EQ(Input()->count(), 0) << "the server is not asked before the window is shown";
  EXPECT_EQ(Output()->count(), 0);

  form.show(); // no event is processed from here to the checks
  EXPECT_GT(Input()->count(), 0);
  EXPECT_EQ(Input()->currentIndex(), form.SoundcardsRecord()->StandardDeviceIndex());
  EXPECT_GT(Output()->count(), 0);
  EXPECT_EQ(Output()->currentIndex(), 0);
  // The focus is already on the input list when show returns.
  EXPECT_EQ(form.focusWidget(), Input());
  EXPECT_TRUE(Widget("BtnRecord")->isEnabled());
  EXPECT_FALSE(form.windowIcon().isNull());
}

TEST_F(DevicesTest, PluggedDeviceAppearsOnceAfterABurstAndTheSelectionStays) {
  MakeForm();
  const QString selected = Input()->currentText();
  const int before = Input()->count();
  // Counting starts after the window is built, so only rebuilds caused by the plugging below are
  // counted.
  RebuildCounter counter(Input());
  for (const char *name : {"tw_plug_1", "tw_plug_2", "tw_plug_3"})
    ASSERT_FALSE(Plug({"module-sine-source", std::string("source_name=") + name}).empty());
  // Three modules loaded back to back must end up as three more entries.
  ASSERT_TRUE(ProcessUntil([&] { return Input()->count() == before + 3; }, 30s));
  // Waits past any further refresh, so a second rebuild would be counted before the check.
  ProcessFor(1500ms); // no second refresh follows
  EXPECT_EQ(counter.rebuilds, 1);
  EXPECT_EQ(Input()->currentText(), selected);
  EXPECT_EQ(InputType(), QStringLiteral("Typ: Unbekannt")) << "reopened";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, UnpluggedSelectionFallsBackToTheDefault) {
  const std::string module = Plug({"module-sine-source", "source_name=tw_plug_sel"});
  ASSERT_FALSE(module.empty());
  auto &form = MakeForm();
  // The plugged source is looked up by its driver name because its index depends on what the
  // server already lists.
  const int plugged = IndexOfDriver(*form.SoundcardsRecord(), "tw_plug_sel");
  ASSERT_GE(plugged, 0);
  Choose("CbInput", plugged);
  const int count = Input()->count();
  Unplug(module);
  // Waits until the list has shrunk by one. The selection must then land on the standard device
  // rather than on a neighbouring entry.
  ASSERT_TRUE(ProcessUntil([&] { return Input()->count() == count - 1; }, 30s));
  EXPECT_EQ(Input()->currentIndex(), form.SoundcardsRecord()->StandardDeviceIndex());
  EXPECT_EQ(InputType(), QStringLiteral("Typ: Unbekannt")) << "and opened";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, ChangesDuringARecordingWaitUntilItStops) {
  auto &form = MakeForm();
  const int before = Input()->count();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  // The input list is disabled while recording.
  EXPECT_FALSE(Input()->isEnabled());
  ASSERT_FALSE(Plug({"module-sine-source", "source_name=tw_plug_rec"}).empty());
  // Gives the hot-plug notice time to arrive; the list must still be unchanged afterwards.
  ProcessFor(1500ms);
  EXPECT_EQ(Input()->count(), before);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  PressKey(kStrgA);
  // No event processing comes between the stop and this check, so the stop itself must refresh the
  // list, including the device plugged during the recording.
  EXPECT_EQ(Input()->count(), before + 1) << "the stop refreshes the lists";
  EXPECT_TRUE(Input()->isEnabled());
}

TEST_F(DevicesTest, PlaybackDeviceThatCannotBeOpenedIsReportedOnce) {
  const std::string module = Plug(
      {"module-null-sink", "sink_name=tw_plug_out", "sink_properties=device.description=Kurz"});
  ASSERT_FALSE(module.empty());
  auto &form = MakeForm();
  int index = -1;
  // Waits until the new sink shows up under its description and keeps its index for the later
  // choice.
  ASSERT_TRUE(ProcessUntil([&] { return (index = Output()->findText("Kurz")) >= 0; }, 30s));
  auto *refresh = Widget<QTimer>("TimerSoundcards");
  // With the refresh timer stopped, the list is not rebuilt, so the stale entry stays selectable
  // after the unplug.
  refresh->stop();
  Unplug(module);
  // The timer starting again shows that the unplug was noticed.
  ASSERT_TRUE(ProcessUntil([&] { return refresh->isActive(); })) << "the device change arrived";
  refresh->stop(); // the user is quicker than the refresh
  Choose("CbOutput", index);
  auto *secondPass = Widget<QTimer>("TimerCbOutputChange");
  ASSERT_TRUE(ProcessUntil([&] { return !secondPass->isActive(); })); // the silent second pass
  // Exactly one message: neither the first pass nor the silent second pass repeats it.
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Das Wiedergabegerät konnte nicht initialisiert werden!")});
  // No playback stream is left open after the failure.
  EXPECT_EQ(form.PlayStream(), 0u);
}

TEST_F(DevicesTest, CommandRightAfterASelectionKeepsItsDevices) {
  // The second, silent pass of a selection must not reopen a device under a
  // recording or playback that started within those 5 ms.
  auto &form = MakeForm();
  // Reselecting the current input sets off the delayed second pass, and the recording starts
  // before that pass runs.
  Choose("CbInput", Input()->currentIndex());
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  // Waits for real data, so the stop yields a valid MP3.
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 0; }));
  PressKey(kStrgA);
  EXPECT_TRUE(form.Mp3Valid());

  Choose("CbOutput", Output()->currentIndex());
  // The stream handle is kept to show that playback still uses the same stream after the second
  // pass.
  const uint32_t stream = form.PlayStream();
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  // Long enough for the pending second pass to have run.
  ProcessFor(100ms);
  EXPECT_EQ(form.PlayStream(), stream);
  PressKey(kStrgW);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, ReselectingAPlaybackDeviceBeforeARecordingIsSilent) {
  auto &form = MakeForm();
  // Picks the last output entry. Once its second pass is over, no stream is open, because nothing
  // has been played.
  Choose("CbOutput", Output()->count() - 1);
  auto *secondPass = Widget<QTimer>("TimerCbOutputChange");
  ASSERT_TRUE(ProcessUntil([&] { return !secondPass->isActive(); }));
  EXPECT_EQ(form.PlayStream(), 0u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, RecordingVolumeFollowsTheInput) {
  MakeForm();
  // The server-side volume is changed before reselecting, so the slider takes it up when the input
  // is opened again.
  ASSERT_EQ(Pactl({"set-source-volume", "tw_sine", "30%"}).exitCode, 0);
  Choose("CbInput", Input()->currentIndex());
  EXPECT_EQ(Widget<QSlider>("TbVolumeR")->value(), 30);
  EXPECT_EQ(Widget<QLabel>("LblVolumeRProzent")->text(), QStringLiteral("30%"));
  // EXPECT does not end the test on failure, so this step runs either way and leaves the source at
  // 100%.
  Pactl({"set-source-volume", "tw_sine", "100%"});
}

TEST_F(DevicesTest, NoRecordingDeviceLeftEmptiesTheList) {
  // Unplug every source the server has (the test server's own modules too).
  const CommandResult modules = Pactl({"list", "short", "modules"});
  MakeForm();
  std::istringstream lines(modules.out);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("module-sine-source") != std::string::npos ||
        line.find("module-null-sink") != std::string::npos)
      UnloadModule(line.substr(0, line.find('\t')));
  // Both lists empty once every sine source and null sink is gone.
  ASSERT_TRUE(ProcessUntil([&] { return Input()->count() == 0; }, 30s));
  EXPECT_EQ(InputType(), QStringLiteral("Typ: Kein Aufnahmegerät"));
  EXPECT_FALSE(Widget("BtnRecord")->isEnabled());
  EXPECT_EQ(Output()->count(), 0);
  EXPECT_FALSE(Widget("BtnPlay")->isEnabled());
  EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace tw::test
