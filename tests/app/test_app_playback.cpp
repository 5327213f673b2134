// Playback, the skips, the position timer and its watchdogs.

#include "AppTestSupport.h"
#include "FastClockEngine.h"

#include "app/RelayWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <csignal>
#include <fstream>
#include <unistd.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

double PositionSeconds(app::TForm1_TW &form) {
  auto &engine = form.Engine();
  return engine.ChannelBytes2Seconds(
      form.PlayStream(), engine.ChannelGetPosition(form.PlayStream(), audio::BASS_POS_BYTE));
}

class PlaybackTest : public FormTest {};

TEST_F(PlaybackTest, PlayStopAndPlayAgainStartsFromTheBeginning) {
  auto &form = MakeForm();
  FakeRecording(10);
  ASSERT_NE(form.PlayStream(), 0u);
  ASSERT_TRUE(form.BtnPlay->isEnabled());
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_EQ(form.BtnPlay->text(), QStringLiteral("Stoppen"));
  EXPECT_FALSE(form.BtnRecord->isEnabled());
  ASSERT_TRUE(ProcessUntil([&] { return PositionSeconds(form) > 1.0; }));
  form.BtnPlay->click();
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_LT(PositionSeconds(form), 0.5);
  form.BtnPlay->click();
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaybackTest, EndOfFileStopsPlaybackAndFocusesThePlayButton) {
  auto &form = MakeForm();
  form.activateWindow();
  FakeRecording(1.0);
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  form.TbVolumeP->setFocus(); // the user moved on while listening
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == TAudioState::arsIdle; }, 10s));
  EXPECT_EQ(form.LblPos->text(), QStringLiteral("0:01m (172,31 KB)"));
  EXPECT_EQ(form.BtnPlay->text(), QStringLiteral("Wiedergabe"));
  EXPECT_TRUE(form.BtnPlay->hasFocus());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaybackTest, SkipsStayInsideTheRecording) {
  struct Case {
    const char *what;
    double length;
    double start;
    int tag;
    double expected;
  };
  const Case cases[] = {
      {"back within the first 15 s", 40, 5, 1, 0},
      {"back further in", 40, 20, 1, 5},
      {"forward", 40, 5, 2, 20},
      {"forward within the last 15 s", 40, 30, 2, 37},
      {"forward in a recording shorter than 3 s", 2, 0, 2, 0},
  };
  auto &form = MakeForm();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeRecording(c.length);
    form.BtnPlay->click();
    ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
    auto &engine = form.Engine();
    engine.ChannelSetPosition(form.PlayStream(),
                              engine.ChannelSeconds2Bytes(form.PlayStream(), c.start),
                              audio::BASS_POS_BYTE);
    form.BtnLeftRightClick(c.tag);
    EXPECT_NEAR(PositionSeconds(form), c.expected, 0.3);
    form.BtnPlay->click();
  }
}

TEST_F(PlaybackTest, EndMessageOfAnEarlierPlaybackIsIgnored) {
  auto &form = MakeForm();
  FakeRecording(10);
  form.BtnPlay->click();
  const uint32_t first = form.PlayGeneration();
  form.BtnPlay->click();
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_NE(form.PlayGeneration(), first);
  form.HandleAudioMessage(app::WM_PLAY_END, form.PlayStream(), first);
  EXPECT_EQ(form.AudioState(), TAudioState::arsPlaying);
  form.HandleAudioMessage(app::WM_PLAY_END, form.PlayStream(), form.PlayGeneration());
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(PlaybackTest, UnpluggedOutputStopsPlaybackWithItsMessage) {
  const std::string moduleId = LoadModule({"module-null-sink", "sink_name=tw_unplug_sink",
                                           "sink_properties=device.description=Wegsteckbar"});
  ASSERT_FALSE(moduleId.empty());

  auto &form = MakeForm();
  const int index = form.CbOutput->findText(QStringLiteral("Wegsteckbar"));
  ASSERT_GE(index, 0);
  form.CbOutput->setCurrentIndex(index);
  FakeRecording(20);
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  ProcessFor(300ms);
  ASSERT_TRUE(UnloadModule(moduleId));
  ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Das Wiedergabegerät ist ausgefallen oder wurde getrennt!\rDie "
                            "Wiedergabe wurde beendet.")});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(PlaybackTest, VolumeSlidersShowTheirPercentAndStayInRange) {
  auto &form = MakeForm();
  EXPECT_EQ(form.TbVolumeP->value(), 50);
  EXPECT_EQ(form.LblVolumePProzent->text(), QStringLiteral("50%"));
  for (int i = 0; i < 30; ++i)
    form.MM_S_PlayLauterLeiserClick(1);
  EXPECT_EQ(form.TbVolumeP->value(), 100);
  EXPECT_EQ(form.LblVolumePProzent->text(), QStringLiteral("100%"));
  form.MM_S_PlayLauterLeiserClick(2);
  EXPECT_EQ(form.LblVolumePProzent->text(), QStringLiteral("98%"));
}

TEST_F(PlaybackTest, KilledEncoderStopsTheRecordingWithinATick) {
  auto &form = MakeForm();
  form.BtnRecord->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 44100 * 4; }));
  const std::vector<int> encoders = ChildrenNamed("lame");
  ASSERT_EQ(encoders.size(), 1u);
  kill(encoders[0], SIGKILL);
  ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }, 3s));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Der MP3-Konverter wurde während der Aufnahme unerwartet "
                            "beendet!\rDie Aufnahme wurde beendet. Die vorhandene WAV-Aufnahme "
                            "kann gespeichert werden.")});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_FALSE(form.Mp3Valid());
  EXPECT_FALSE(QFile::exists(paths_.TempMp3File));
  const WavData wav = ReadWav(paths_.TempWavFile.toStdString());
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_GT(wav.dataSize, 44100u * 4);
}

TEST_F(PlaybackTest, ThreeHourLimitStopsTheRecordingSilently) {
  // 10800 s of recording pass in a few seconds.
  auto &form = MakeForm(true, MakeFastClockEngine(2700.0));
  form.BtnRecord->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == TAudioState::arsIdle; }, 20s));
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(form.Mp3Valid());
}

} // namespace
} // namespace tw::test
