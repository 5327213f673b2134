// Playback, the skips, the position timer and its watchdogs.

#include "AppTestSupport.h"
#include "FastClockEngine.h"

#include "app/RelayWindow.h"
#include "audio/DurationText.h"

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

// Helpers that convert between seconds and the byte position of the form's current play stream
// through the engine.
class PlaybackTest : public FormTest {
protected:
  // Where playback is, in seconds.
  double PositionSeconds() {
    // The stream is fetched on each call, since each faked recording gives the form a new play
    // stream.
    const audio::HSTREAM stream = form_->PlayStream();
    return Engine().ChannelBytes2Seconds(stream,
                                         Engine().ChannelGetPosition(stream, audio::BASS_POS_BYTE));
  }
  // As if the user had listened up to `seconds`.
  void ListenedUpTo(double seconds) {
    const audio::HSTREAM stream = form_->PlayStream();
    Engine().ChannelSetPosition(stream, Engine().ChannelSeconds2Bytes(stream, seconds),
                                audio::BASS_POS_BYTE);
  }
};

TEST_F(PlaybackTest, PlayStopAndPlayAgainStartsFromTheBeginning) {
  auto &form = MakeForm();
  FakeRecording(10);
  auto *play = Widget<QPushButton>("BtnPlay");
  ASSERT_NE(form.PlayStream(), 0u);
  ASSERT_TRUE(play->isEnabled());
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_EQ(play->text(), QStringLiteral("Stoppen"));
  EXPECT_FALSE(Widget("BtnRecord")->isEnabled());
  // Waits until playback passes 1 s, so that a restart from the beginning can be told apart from
  // going on.
  ASSERT_TRUE(ProcessUntil([&] { return PositionSeconds() > 1.0; }));
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_LT(PositionSeconds(), 0.5);
  PressKey(kStrgW);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaybackTest, EndOfFileStopsPlaybackAndFocusesThePlayButton) {
  auto &form = MakeForm();
  FakeRecording(1.0);
  auto *play = Widget<QPushButton>("BtnPlay");
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  // Tab moves the focus away from the play button; at the end of the file the focus must come back
  // to it.
  PressKey({Qt::Key_Tab}); // the user moved on while listening
  EXPECT_TRUE(Widget("TbVolumeP")->hasFocus());
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == TAudioState::arsIdle; }, 10s));
  EXPECT_EQ(Widget<QLabel>("LblPos")->text(), QStringLiteral("0:01m (172,31 KB)"));
  EXPECT_EQ(play->text(), QStringLiteral("Wiedergabe"));
  EXPECT_TRUE(play->hasFocus());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(PlaybackTest, SkipsStayInsideTheRecording) {
  struct Case {
    const char *what;
    double length;
    double start;
    Key key;
    double expected;
  };
  // A skip is 15 s; back stops at 0, forward stops 3 s before the end (40 − 3 = 37), and in a 2 s
  // recording that limit is below 0, so the position stays 0.
  const Case cases[] = {
      {"back within the first 15 s", 40, 5, kStrgLinks, 0},
      {"back further in", 40, 20, kStrgLinks, 5},
      {"forward", 40, 5, kStrgRechts, 20},
      {"forward within the last 15 s", 40, 30, kStrgRechts, 37},
      {"forward in a recording shorter than 3 s", 2, 0, kStrgRechts, 0},
  };
  auto &form = MakeForm();
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    FakeRecording(c.length);
    PressKey(kStrgW);
    ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
    ListenedUpTo(c.start);
    PressKey(c.key);
    // Playback goes on between the key and the reading, hence the 0.3 s tolerance.
    EXPECT_NEAR(PositionSeconds(), c.expected, 0.3);
    // The time display shows the new position at once, not at its next look.
    EXPECT_TRUE(Widget<QLabel>("LblPos")->text().startsWith(
        audio::DurationToStr(static_cast<int64_t>(c.expected)) + QStringLiteral(" / ")))
        << Widget<QLabel>("LblPos")->text().toStdString();
    // Stops playback so the next case starts from idle with a new recording.
    PressKey(kStrgW);
  }
}

TEST_F(PlaybackTest, EndMessageOfAnEarlierPlaybackIsIgnored) {
  auto &form = MakeForm();
  FakeRecording(10);
  PressKey(kStrgW);
  // Each start of playback gets a new generation; an end message carrying an older generation must
  // not stop the current playback.
  const uint32_t first = form.PlayGeneration();
  PressKey(kStrgW);
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_NE(form.PlayGeneration(), first);
  form.HandleAudioMessage(app::WM_PLAY_END, form.PlayStream(), first);
  EXPECT_EQ(form.AudioState(), TAudioState::arsPlaying);
  form.HandleAudioMessage(app::WM_PLAY_END, form.PlayStream(), form.PlayGeneration());
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(PlaybackTest, UnpluggedOutputStopsPlaybackWithItsMessage) {
  // A removable output device is made as a null sink; an empty module id means it could not be
  // loaded.
  const std::string moduleId = LoadModule({"module-null-sink", "sink_name=tw_unplug_sink",
                                           "sink_properties=device.description=Wegsteckbar"});
  ASSERT_FALSE(moduleId.empty());

  auto &form = MakeForm();
  const int index = Widget<QComboBox>("CbOutput")->findText(QStringLiteral("Wegsteckbar"));
  ASSERT_GE(index, 0);
  Choose("CbOutput", index);
  FakeRecording(20);
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  ProcessFor(300ms);
  // Unloading the module removes the device while it plays; the test waits until a message is
  // shown.
  ASSERT_TRUE(UnloadModule(moduleId));
  ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Das Wiedergabegerät ist ausgefallen oder wurde getrennt!\rDie "
                            "Wiedergabe wurde beendet.")});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(PlaybackTest, VolumeSlidersShowTheirPercentAndStayInRange) {
  MakeForm();
  auto *volume = Widget<QSlider>("TbVolumeP");
  auto *percent = Widget<QLabel>("LblVolumePProzent");
  // Without a settings file the playback volume is 80.
  EXPECT_EQ(volume->value(), 80);
  EXPECT_EQ(percent->text(), QStringLiteral("80%"));
  // 80 + 30 × 2 would be 140, but the slider stops at 100; one Strg+Ab then gives 98.
  for (int i = 0; i < 30; ++i)
    PressKey(kStrgAuf);
  EXPECT_EQ(volume->value(), 100);
  EXPECT_EQ(percent->text(), QStringLiteral("100%"));
  PressKey(kStrgAb);
  EXPECT_EQ(percent->text(), QStringLiteral("98%"));
}

TEST_F(PlaybackTest, KilledEncoderStopsTheRecordingWithinATick) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  // Waits until more than 176400 bytes of data are recorded before killing the encoder.
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 44100 * 4; }));
  // Exactly one child process named lame must be running during the recording.
  const std::vector<int> encoders = ChildrenNamed("lame");
  ASSERT_EQ(encoders.size(), 1u);
  kill(encoders[0], SIGKILL);
  ASSERT_TRUE(ProcessUntil([&] { return !shown_.empty(); }, 30s));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Der MP3-Konverter wurde während der Aufnahme unerwartet "
                            "beendet!\rDie Aufnahme wurde beendet. Die vorhandene WAV-Aufnahme "
                            "kann gespeichert werden.")});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  // The MP3 is marked invalid and its temporary file removed, while the WAV keeps a header whose
  // data size matches the file: file size − 44.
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
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == TAudioState::arsIdle; }, 20s));
  // Reaching the limit ends the recording without a message and leaves a valid MP3.
  EXPECT_TRUE(Messages().empty());
  EXPECT_TRUE(form.Mp3Valid());
}

} // namespace
} // namespace tw::test
