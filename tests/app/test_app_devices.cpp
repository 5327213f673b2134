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
  explicit RebuildCounter(QComboBox *box) {
    QObject::connect(box->model(), &QAbstractItemModel::rowsRemoved, [this] { ++rebuilds; });
  }
  int rebuilds = 0;
};

int IndexOfDriver(const audio::TSoundcards &cards, const std::string &driver) {
  for (int i = 0; i < cards.Count(); ++i)
    if (cards.GetDevice(i).DeviceInfo.driver == driver)
      return i;
  return -1;
}

void Choose(QComboBox *box, int index) {
  box->setCurrentIndex(index);
  emit box->activated(index);
}

class DevicesTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    Pactl({"set-default-source", "tw_sine"});
    Pactl({"set-default-sink", "tw_sink_a"});
  }
  void TearDown() override {
    FormTest::TearDown();
    for (const std::string &module : modules_)
      UnloadModule(module);
  }
  std::string Plug(const std::vector<std::string> &args) {
    std::string module = LoadModule(args);
    if (!module.empty())
      modules_.push_back(module);
    return module;
  }
  void Unplug(const std::string &module) {
    UnloadModule(module);
    std::erase(modules_, module);
  }
  std::vector<std::string> modules_;
};

TEST_F(DevicesTest, FirstShowSelectsAndOpensTheDefaultDevices) {
  auto &form = MakeForm();
  ASSERT_GE(form.CbInput->currentIndex(), 0);
  EXPECT_EQ(form.CbInput->currentIndex(), form.SoundcardsRecord()->StandardDeviceIndex());
  EXPECT_EQ(form.CbOutput->currentIndex(), 0); // "Standard"
  // Sine sources have no ports: the input type is unknown.
  EXPECT_EQ(form.LblInputTyp->text(), QStringLiteral("Typ: Unbekannt"));
  EXPECT_TRUE(form.BtnRecord->isEnabled());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, PluggedDeviceAppearsOnceAfterABurstAndTheSelectionStays) {
  auto &form = MakeForm();
  const QString selected = form.CbInput->currentText();
  const int before = form.CbInput->count();
  RebuildCounter counter(form.CbInput);
  for (const char *name : {"tw_plug_1", "tw_plug_2", "tw_plug_3"})
    ASSERT_FALSE(Plug({"module-sine-source", std::string("source_name=") + name}).empty());
  ASSERT_TRUE(ProcessUntil([&] { return form.CbInput->count() == before + 3; }, 5s));
  ProcessFor(1500ms); // no second refresh follows
  EXPECT_EQ(counter.rebuilds, 1);
  EXPECT_EQ(form.CbInput->currentText(), selected);
  EXPECT_EQ(form.LblInputTyp->text(), QStringLiteral("Typ: Unbekannt")) << "reopened";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, UnpluggedSelectionFallsBackToTheDefault) {
  const std::string module = Plug({"module-sine-source", "source_name=tw_plug_sel"});
  ASSERT_FALSE(module.empty());
  auto &form = MakeForm();
  const int plugged = IndexOfDriver(*form.SoundcardsRecord(), "tw_plug_sel");
  ASSERT_GE(plugged, 0);
  Choose(form.CbInput, plugged);
  const int count = form.CbInput->count();
  Unplug(module);
  ASSERT_TRUE(ProcessUntil([&] { return form.CbInput->count() == count - 1; }, 5s));
  EXPECT_EQ(form.CbInput->currentIndex(), form.SoundcardsRecord()->StandardDeviceIndex());
  EXPECT_EQ(form.LblInputTyp->text(), QStringLiteral("Typ: Unbekannt")) << "and opened";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, ChangesDuringARecordingWaitUntilItStops) {
  auto &form = MakeForm();
  const int before = form.CbInput->count();
  form.BtnRecord->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_FALSE(form.CbInput->isEnabled());
  ASSERT_FALSE(Plug({"module-sine-source", "source_name=tw_plug_rec"}).empty());
  ProcessFor(1500ms);
  EXPECT_EQ(form.CbInput->count(), before);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  form.BtnRecord->click();
  EXPECT_EQ(form.CbInput->count(), before + 1) << "the stop refreshes the lists";
  EXPECT_TRUE(form.CbInput->isEnabled());
}

TEST_F(DevicesTest, PlaybackDeviceThatCannotBeOpenedIsReportedOnce) {
  const std::string module =
      Plug({"module-null-sink", "sink_name=tw_plug_out", "sink_properties=device.description=Kurz"});
  ASSERT_FALSE(module.empty());
  auto &form = MakeForm();
  int index = -1;
  ASSERT_TRUE(ProcessUntil([&] { return (index = form.CbOutput->findText("Kurz")) >= 0; }, 3s));
  form.TimerSoundcards->stop();
  Unplug(module);
  ProcessFor(100ms);
  form.TimerSoundcards->stop(); // the user is quicker than the refresh
  Choose(form.CbOutput, index);
  ProcessFor(100ms); // the silent second pass
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Das Wiedergabegerät konnte nicht initialisiert werden!")});
  EXPECT_EQ(form.PlayStream(), 0u);
}

TEST_F(DevicesTest, CommandRightAfterASelectionKeepsItsDevices) {
  // The second, silent pass of a selection must not reopen a device under a
  // recording or playback that started within those 5 ms.
  auto &form = MakeForm();
  Choose(form.CbInput, form.CbInput->currentIndex());
  form.BtnRecord->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 0; }));
  form.BtnRecord->click();
  EXPECT_TRUE(form.Mp3Valid());

  Choose(form.CbOutput, form.CbOutput->currentIndex());
  const uint32_t stream = form.PlayStream();
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  ProcessFor(100ms);
  EXPECT_EQ(form.PlayStream(), stream);
  form.BtnPlay->click();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, ReselectingAPlaybackDeviceBeforeARecordingIsSilent) {
  auto &form = MakeForm();
  Choose(form.CbOutput, form.CbOutput->count() - 1);
  ProcessFor(50ms);
  EXPECT_EQ(form.PlayStream(), 0u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(DevicesTest, RecordingVolumeFollowsTheInput) {
  auto &form = MakeForm();
  ASSERT_EQ(Pactl({"set-source-volume", "tw_sine", "30%"}).exitCode, 0);
  ProcessFor(100ms);
  Choose(form.CbInput, form.CbInput->currentIndex());
  EXPECT_EQ(form.TbVolumeR->value(), 30);
  EXPECT_EQ(form.LblVolumeRProzent->text(), QStringLiteral("30%"));
  Pactl({"set-source-volume", "tw_sine", "100%"});
}

TEST_F(DevicesTest, NoRecordingDeviceLeftEmptiesTheList) {
  // Unplug every source the server has (the test server's own modules too).
  const CommandResult modules = Pactl({"list", "short", "modules"});
  auto &form = MakeForm();
  std::istringstream lines(modules.out);
  std::string line;
  while (std::getline(lines, line))
    if (line.find("module-sine-source") != std::string::npos ||
        line.find("module-null-sink") != std::string::npos)
      UnloadModule(line.substr(0, line.find('\t')));
  ASSERT_TRUE(ProcessUntil([&] { return form.CbInput->count() == 0; }, 5s));
  EXPECT_EQ(form.LblInputTyp->text(), QStringLiteral("Typ: Kein Aufnahmegerät"));
  EXPECT_FALSE(form.BtnRecord->isEnabled());
  EXPECT_EQ(form.CbOutput->count(), 0);
  EXPECT_FALSE(form.BtnPlay->isEnabled());
  EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace tw::test
