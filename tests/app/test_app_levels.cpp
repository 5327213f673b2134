// The input level in the main window, against real-time sources of known
// amplitude on the private sound server: F7 and F8 while recording, idle and
// playing, the meter and its accessible value, and the level timer that
// rests while idle.

#include "LevelsTestSupport.h"

#include "audio/DurationText.h"
#include "base/FreeSpace.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QSlider>

namespace tw::test {
namespace {

using app::TAudioState;

TEST_F(LevelsTest, F7WhileRecordingSaysShowsAndMetersTheLevel) {
  auto &form = MakeForm();
  const struct {
    SignalSource *const *source;
    int minDb, maxDb; // what F7 says and the meter's value
    const char *word; // what F7 says instead of a number, if anything
  } cases[] = {
      {&tone, -13, -11, nullptr},
      {&quiet, -60, -60, "Stille"},
      {&loud, 0, 0, "Übersteuert"},
  };
  // A progress bar named "Pegel" whose value is the level in decibels.
  QAccessibleInterface *meter = QAccessible::queryAccessibleInterface(Meter());
  ASSERT_NE(meter, nullptr);
  EXPECT_EQ(meter->role(), QAccessible::ProgressBar);
  EXPECT_EQ(MeterText(QAccessible::Name), QStringLiteral("Pegel"));
  ASSERT_NE(meter->valueInterface(), nullptr);
  EXPECT_EQ(meter->valueInterface()->minimumValue().toInt(), -60);
  EXPECT_EQ(meter->valueInterface()->maximumValue().toInt(), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE((*c.source)->name());
    ASSERT_NO_FATAL_FAILURE(ChooseSource(**c.source));
    PressKey(kStrgA);
    ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
    // The recording thread wakes the window when the meter changes: no
    // timer ticks while recording.
    EXPECT_FALSE(LevelTimer()->isActive());
    ASSERT_TRUE(RecordUntil(1.3));
    const QString answer = AskForLevel();
    if (c.word) {
      EXPECT_EQ(answer, QString::fromUtf8(c.word));
    } else {
      EXPECT_GE(SaidDecibels(answer), c.minDb) << answer.toStdString();
      EXPECT_LE(SaidDecibels(answer), c.maxDb) << answer.toStdString();
    }
    // Shown beside the meter and kept as the meter's description.
    EXPECT_EQ(LevelLabel(), answer);
    EXPECT_EQ(MeterDescription(), answer);
    // The meter follows the level as it comes.
    EXPECT_TRUE(
        ProcessUntil([&] { return MeterValue() >= c.minDb && MeterValue() <= c.maxDb; }, 30s))
        << MeterValue();
    EXPECT_EQ(MeterText(QAccessible::Value),
              c.word ? QString::fromUtf8(c.word) : QStringLiteral("%1 dB").arg(MeterValue()));
    PressKey(kStrgA);
    ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
    // Nothing measured: the timer rests and the meter is empty.
    EXPECT_FALSE(LevelTimer()->isActive());
    EXPECT_EQ(MeterValue(), -60);
    EXPECT_TRUE(MeterText(QAccessible::Value).isEmpty());
  }
}

// No timer ticks while recording: the meter still follows the sound when
// its level changes (here by the recording volume), and the time display
// each recorded second.
TEST_F(LevelsTest, MeterFollowsALevelChangeWhileRecording) {
  auto &form = MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*tone));
  auto *volume = Widget<QSlider>("TbVolumeR");
  auto *time = Widget<QLabel>("LblPos");
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return MeterValue() >= -13 && MeterValue() <= -11; }, 30s))
      << MeterValue();
  const QString before = time->text();
  ASSERT_TRUE(ProcessUntil([&] { return time->text() != before; }, 30s)) << "the next second";
  EXPECT_FALSE(LevelTimer()->isActive());

  volume->setValue(volume->value() / 4);
  EXPECT_TRUE(ProcessUntil([&] { return MeterValue() < -16; }, 30s)) << MeterValue();
  EXPECT_EQ(MeterText(QAccessible::Value), QStringLiteral("%1 dB").arg(MeterValue()));
  volume->setValue(volume->maximum());
  EXPECT_TRUE(ProcessUntil([&] { return MeterValue() >= -13; }, 30s)) << MeterValue();
  EXPECT_FALSE(LevelTimer()->isActive());
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(MeterValue(), -60);
}

TEST_F(LevelsTest, F7WhileIdleOrPlayingMeasuresTheRecordingDeviceBriefly) {
  auto &form = MakeForm();
  EXPECT_FALSE(LevelTimer()->isActive()) << "an idle window does not tick";
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*tone));
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "idle");
    if (playing) {
      // The playback is a full-scale-free tone of its own; F7 reports the
      // recording input, not what plays.
      FakeRecording(20);
      PressKey(kStrgW);
      ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
    }
    const size_t before = spoken_.size();
    PressKey(kF7);
    // The answer waits for a short measurement; the meter shows it meanwhile.
    EXPECT_TRUE(LevelTimer()->isActive());
    const QString answer = WaitForAnswer(before);
    ASSERT_FALSE(answer.isEmpty());
    EXPECT_EQ(SaidSince(before).size(), 1u) << "said once, when ready";
    EXPECT_GE(SaidDecibels(answer), -13) << answer.toStdString();
    EXPECT_LE(SaidDecibels(answer), -11) << answer.toStdString();
    EXPECT_EQ(LevelLabel(), answer);
    EXPECT_GE(MeterValue(), -13);
    EXPECT_LE(MeterValue(), -11);
    // The monitoring channel closes two seconds later, and the timer rests.
    QElapsedTimer closing;
    closing.start();
    ASSERT_TRUE(ProcessUntil([&] { return !LevelTimer()->isActive(); }, 10s));
    EXPECT_GE(closing.elapsed(), 1500);
    EXPECT_EQ(MeterValue(), -60);
    EXPECT_EQ(LevelLabel(), answer) << "the text stays until the next one";
    if (playing) {
      EXPECT_EQ(form.AudioState(), TAudioState::arsPlaying);
      PressKey(kStrgW);
    }
  }
  EXPECT_TRUE(Messages().empty());
}

// F7 at the very start of a recording waits for its first second; stopped
// before that, the answer comes from the device as it is then.
TEST_F(LevelsTest, AQuestionOutlivesTheRecordingItWasAskedIn) {
  auto &form = MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*tone));
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  const size_t before = spoken_.size();
  PressKey(kF7);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  const QString answer = WaitForAnswer(before);
  EXPECT_GE(SaidDecibels(answer), -13) << answer.toStdString();
  EXPECT_LE(SaidDecibels(answer), -11) << answer.toStdString();
  ASSERT_TRUE(ProcessUntil([&] { return !LevelTimer()->isActive(); }, 10s));
}

TEST_F(LevelsTest, F8SaysRecordedTimeLevelAndRoomOnTheDisk) {
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*tone));
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(2.2));
  PressKey(kStrgA);
  // Idle, nothing is written any more.  Other programs may write or delete
  // meanwhile: the room said lies between a reading before and one after.
  auto roomSeconds = [&] {
    return base::RecordingSecondsForFreeBytes(
        base::FreeBytesOfFolder(paths_.TempDir.toStdString()));
  };
  const int64_t roomBefore = roomSeconds();
  const QString answer = AskForLevel(kF8);
  const int64_t roomAfter = roomSeconds();
  static const QRegularExpression status(
      QStringLiteral("^Aufgenommen: 0:0([234])m\\. (Pegel minus \\d+ dB)\\. (.*)\\.$"));
  const QRegularExpressionMatch m = status.match(answer);
  ASSERT_TRUE(m.hasMatch()) << answer.toStdString();
  EXPECT_GE(SaidDecibels(m.captured(2)), -13);
  EXPECT_LE(SaidDecibels(m.captured(2)), -11);
  bool roomSaid = false;
  for (int64_t s = std::min(roomBefore, roomAfter); s <= std::max(roomBefore, roomAfter); ++s)
    roomSaid = roomSaid || m.captured(3) ==
                               QStringLiteral("Platz für %1 Aufnahme").arg(audio::DurationToStr(s));
  EXPECT_TRUE(roomSaid) << m.captured(3).toStdString() << " / "
                        << audio::DurationToStr(roomBefore).toStdString() << " .. "
                        << audio::DurationToStr(roomAfter).toStdString();
  EXPECT_EQ(LevelLabel(), answer);

  // While recording, at once from the recording.
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(1.2));
  const size_t before = spoken_.size();
  PressKey(kF8);
  ASSERT_GT(spoken_.size(), before);
  static const QRegularExpression recording(QStringLiteral(
      "^Aufgenommen: 0:0[12]m\\. Pegel minus 1[123] dB\\. Platz für .* Aufnahme\\.$"));
  EXPECT_TRUE(recording.match(spoken_.back()).hasMatch()) << spoken_.back().toStdString();
  PressKey(kStrgA);
}

} // namespace
} // namespace tw::test
