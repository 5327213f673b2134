// The input level in the main window, against real-time sources of known
// amplitude on the private sound server: F7 and F8 while recording, idle and
// playing, the meter and its accessible value, the silence and clipping
// warnings, their switches, and the level timer that rests while idle.
//
// The warnings' minute: one real recording shows the silence warning after
// about ten seconds; that it is not repeated within the minute, but after
// it, is shown on the fast-clock engine (the recording's clock, which the
// warnings count in, runs twenty times faster), since a real minute and more
// would take most of the suite's time.  The exact timing of both warnings is
// covered by test_level_text.

#include "AppTestSupport.h"
#include "FastClockEngine.h"
#include "SignalSource.h"

#include "audio/DurationText.h"
#include "base/FreeSpace.h"
#include "settings/IniFile.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

constexpr Key kF7{Qt::Key_F7}; // Pegel ansagen
constexpr Key kF8{Qt::Key_F8}; // Aufnahmestatus ansagen

const QString kSilenceWarning = QStringLiteral(
    "Achtung: seit 10 Sekunden kein Signal. Ist das richtige Aufnahmegerät gewählt?");
const QString kClippingWarning = QStringLiteral("Achtung: Übersteuerung");

class LevelsTest : public FormTest {
protected:
  static void SetUpTestSuite() {
    tone = new SignalSource("tw_app_tone", {"synth", "sine", "440", "vol", "-12dB"});
    quiet = new SignalSource("tw_app_quiet", {"synth", "sine", "440", "vol", "0"});
    // sox's square wave lies 1 dB below full scale; the gain drives it into
    // the limits.
    loud = new SignalSource("tw_app_loud", {"synth", "square", "440", "gain", "3"});
  }
  static void TearDownTestSuite() {
    delete tone;
    delete quiet;
    delete loud;
    tone = quiet = loud = nullptr;
  }
  void SetUp() override {
    FormTest::SetUp();
    for (const SignalSource *s : {tone, quiet, loud})
      ASSERT_TRUE(s->ok()) << s->error();
  }

  // Chooses the recording device `source` as the user does.
  void ChooseSource(const SignalSource &source) {
    const audio::TSoundcards *cards = form_->SoundcardsRecord();
    int index = -1;
    for (int i = 0; i < cards->Count(); ++i)
      if (cards->GetDevice(i).DeviceInfo.driver == source.name())
        index = i;
    ASSERT_GE(index, 0) << source.name();
    Choose("CbInput", index);
    auto *secondPass = Widget<QTimer>("TimerCbInputChange");
    ASSERT_TRUE(ProcessUntil([&] { return !secondPass->isActive(); }));
  }

  // Seconds of sound the running recording has captured, on the engine's
  // clock (the fast clock's when the window has that engine).
  double RecordedSeconds() {
    const audio::HRECORD channel = form_->RecordChannel();
    const audio::QWORD bytes = Engine().ChannelGetPosition(channel, audio::BASS_POS_BYTE);
    return channel == 0 || bytes == audio::kQwordError
               ? 0.0
               : Engine().ChannelBytes2Seconds(channel, bytes);
  }
  bool RecordUntil(double seconds) {
    return ProcessUntil([&] { return RecordedSeconds() >= seconds; }, 30s);
  }

  // What was said since `from` (an index into spoken_).
  std::vector<QString> SaidSince(size_t from) const {
    return {spoken_.begin() + static_cast<std::ptrdiff_t>(std::min(from, spoken_.size())),
            spoken_.end()};
  }
  int TimesSaid(const QString &text) const {
    return static_cast<int>(std::count(spoken_.begin(), spoken_.end(), text));
  }
  // Waits for an answer to F7 or F8 said after spoken_[from]; empty when
  // none came.
  QString WaitForAnswer(size_t from) {
    QString answer;
    ProcessUntil([&] {
      for (const QString &text : SaidSince(from))
        if (text.startsWith(QStringLiteral("Pegel")) || text == QStringLiteral("Stille") ||
            text == QStringLiteral("Übersteuert") || text.startsWith(QStringLiteral("Aufgenommen")))
          answer = text;
      return !answer.isEmpty();
    });
    return answer;
  }
  QString AskForLevel(Key key = kF7) {
    const size_t before = spoken_.size();
    PressKey(key);
    return WaitForAnswer(before);
  }

  QProgressBar *Meter() const { return Widget<QProgressBar>("PbPegel"); }
  QString LevelLabel() const { return Widget<QLabel>("LblPegel")->text(); }
  QTimer *LevelTimer() const { return Widget<QTimer>("TimerPegel"); }
  int MeterValue() const {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Meter());
    if (!accessible || !accessible->valueInterface())
      return 1000;
    return accessible->valueInterface()->currentValue().toInt();
  }
  QString MeterDescription() const {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Meter());
    return accessible ? accessible->text(QAccessible::Description) : QString();
  }

  // Opens the menu Steuerung with Alt+S and picks an item by its letter.
  void PickFromSteuerung(Qt::Key letter) {
    auto *menu = Widget<QMenu>("MM_Steuerung");
    PressKey({Qt::Key_S, Qt::AltModifier});
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    PressKey({letter});
    ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
    // Offscreen, no window manager gives the window its activation back
    // once the menu has gone.
    form_->activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == form_.get(); }));
  }

  static inline SignalSource *tone = nullptr, *quiet = nullptr, *loud = nullptr;
};

// "Pegel minus 12 dB" -> -12; 1000 for any other text.
int SaidDecibels(const QString &text) {
  static const QRegularExpression said(QStringLiteral("Pegel minus (\\d+) dB"));
  const QRegularExpressionMatch m = said.match(text);
  return m.hasMatch() ? -m.captured(1).toInt() : 1000;
}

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
  EXPECT_EQ(Meter()->accessibleName(), QStringLiteral("Pegel"));
  for (const auto &c : cases) {
    SCOPED_TRACE((*c.source)->name());
    ASSERT_NO_FATAL_FAILURE(ChooseSource(**c.source));
    PressKey(kStrgA);
    ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
    EXPECT_TRUE(LevelTimer()->isActive());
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
        ProcessUntil([&] { return MeterValue() >= c.minDb && MeterValue() <= c.maxDb; }, 3s))
        << MeterValue();
    PressKey(kStrgA);
    ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
    // Nothing measured: the timer rests and the meter is empty.
    EXPECT_FALSE(LevelTimer()->isActive());
    EXPECT_EQ(MeterValue(), -60);
    EXPECT_TRUE(Meter()->text().isEmpty());
  }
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

TEST_F(LevelsTest, F8SaysRecordedTimeLevelAndRoomOnTheDisk) {
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*tone));
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(2.2));
  PressKey(kStrgA);
  // Idle, nothing is written any more: the room on the disk holds still
  // (other programs may write meanwhile: either reading counts).
  auto room = [&] {
    const int64_t freeBytes = base::FreeBytesOfFolder(paths_.TempDir.toStdString());
    return QStringLiteral("Platz für %1 Aufnahme")
        .arg(audio::DurationToStr(base::RecordingSecondsForFreeBytes(freeBytes)));
  };
  const QString roomBefore = room();
  const QString answer = AskForLevel(kF8);
  const QString roomAfter = room();
  static const QRegularExpression status(
      QStringLiteral("^Aufgenommen: 0:0([234])m\\. (Pegel minus \\d+ dB)\\. (.*)\\.$"));
  const QRegularExpressionMatch m = status.match(answer);
  ASSERT_TRUE(m.hasMatch()) << answer.toStdString();
  EXPECT_GE(SaidDecibels(m.captured(2)), -13);
  EXPECT_LE(SaidDecibels(m.captured(2)), -11);
  EXPECT_TRUE(m.captured(3) == roomBefore || m.captured(3) == roomAfter)
      << m.captured(3).toStdString() << " / " << roomBefore.toStdString();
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

TEST_F(LevelsTest, SilenceIsWarnedOfAfterAboutTenSeconds) {
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) > 0; }, 25s));
  const double at = RecordedSeconds();
  EXPECT_GE(at, 9.9);
  EXPECT_LE(at, 12.5);
  EXPECT_EQ(TimesSaid(kSilenceWarning), 1);
  EXPECT_EQ(LevelLabel(), kSilenceWarning);
  EXPECT_EQ(MeterDescription(), kSilenceWarning);
  PressKey(kStrgA);
}

TEST_F(LevelsTest, SilenceWarningComesAgainOnlyAfterAMinute) {
  MakeForm(true, MakeFastClockEngine(20.0));
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(65));
  EXPECT_EQ(TimesSaid(kSilenceWarning), 1) << "not again within the minute";
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) >= 2; }, 20s))
      << RecordedSeconds();
  EXPECT_GE(RecordedSeconds(), 69.9);
  EXPECT_LE(RecordedSeconds(), 80.0);
  PressKey(kStrgA);
}

TEST_F(LevelsTest, ClippingIsWarnedOfAtOnceButOnlyOnceInTenSeconds) {
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*loud));
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kClippingWarning) > 0; }, 5s));
  EXPECT_EQ(LevelLabel(), kClippingWarning);
  ASSERT_TRUE(RecordUntil(4.0));
  EXPECT_EQ(TimesSaid(kClippingWarning), 1);
  PressKey(kStrgA);
}

// A warning stands in the window at once, but is said only once the
// speech the user's own key caused has had its second.
TEST_F(LevelsTest, WarningsWaitForTheSpeechOfTheUsersKeys) {
  MakeForm(true, MakeFastClockEngine(20.0));
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  QElapsedTimer sinceKey;
  // Keys every 300 ms until well past the ten seconds of silence.
  while (RecordedSeconds() < 30.0) {
    PressKey(kF2);
    sinceKey.start();
    ProcessFor(300ms);
    ASSERT_EQ(TimesSaid(kSilenceWarning), 0) << "at " << RecordedSeconds() << " s";
  }
  EXPECT_EQ(LevelLabel(), kSilenceWarning) << "shown at once";
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) == 1; }, 5s));
  EXPECT_GE(sinceKey.elapsed(), 950);
  PressKey(kStrgA);
}

TEST_F(LevelsTest, SwitchedOffWarningsStaySilent) {
  MakeForm(true, MakeFastClockEngine(20.0));
  QAction *silence = Action("MM_S_WarnungStille");
  QAction *clipping = Action("MM_S_WarnungUebersteuerung");
  EXPECT_TRUE(silence->isChecked());
  EXPECT_TRUE(clipping->isChecked());
  PickFromSteuerung(Qt::Key_T); // Warnung bei S&tille
  PickFromSteuerung(Qt::Key_B); // Warnung bei Ü&bersteuerung
  EXPECT_EQ(spoken_.back(), QStringLiteral("Warnung bei Übersteuerung ausgeschaltet"));
  EXPECT_FALSE(silence->isChecked());
  EXPECT_FALSE(clipping->isChecked());

  for (SignalSource *source : {quiet, loud}) {
    SCOPED_TRACE(source->name());
    ASSERT_NO_FATAL_FAILURE(ChooseSource(*source));
    PressKey(kStrgA);
    ASSERT_TRUE(RecordUntil(30.0));
    ProcessFor(1200ms); // a warning due would be said by now
    PressKey(kStrgA);
  }
  EXPECT_EQ(TimesSaid(kSilenceWarning), 0);
  EXPECT_EQ(TimesSaid(kClippingWarning), 0);

  // On again: the next recording warns.
  PickFromSteuerung(Qt::Key_B);
  EXPECT_EQ(spoken_.back(), QStringLiteral("Warnung bei Übersteuerung eingeschaltet"));
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kClippingWarning) >= 1; }, 5s));
  PressKey(kStrgA);
}

// The switches are kept in a section of their own; what else the file holds
// stays as it is.
TEST_F(LevelsTest, SwitchesAreKeptInTheSettingsFile) {
  const QString file = QString::fromStdString((temp_->path() / "levels.ini").string());
  {
    settings::TIniFile ini(file);
    ini.WriteString(QStringLiteral("MainForm"), QStringLiteral("FontName"),
                    QStringLiteral("Arial"));
    ASSERT_TRUE(ini.Store());
  }
  MakeForm();
  PickFromSteuerung(Qt::Key_T); // Warnung bei S&tille off
  {
    settings::TIniFile ini(file);
    ASSERT_TRUE(ini.Load());
    form_->WriteLevelSettings(ini);
    ASSERT_TRUE(ini.Store());
  }
  CloseForm();

  settings::TIniFile ini(file);
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadSections(), (QStringList{QStringLiteral("MainForm"), QStringLiteral("Pegel")}));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Pegel"), QStringLiteral("WarnungStilleS"), {}),
            QStringLiteral("0"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Pegel"), QStringLiteral("WarnungUebersteuerungS"), {}),
            QStringLiteral("1"));
  MakeForm();
  form_->ReadLevelSettings(ini);
  PressKey({Qt::Key_S, Qt::AltModifier}); // the menu shows the switches as read
  auto *menu = Widget<QMenu>("MM_Steuerung");
  ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
  EXPECT_FALSE(Action("MM_S_WarnungStille")->isChecked());
  EXPECT_TRUE(Action("MM_S_WarnungUebersteuerung")->isChecked());
  PressKey({Qt::Key_Escape});
  ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));

  // Without the section (a file of an older version) both are on.
  settings::TIniFile older;
  form_->ReadLevelSettings(older);
  PressKey({Qt::Key_S, Qt::AltModifier});
  ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
  EXPECT_TRUE(Action("MM_S_WarnungStille")->isChecked());
  PressKey({Qt::Key_Escape});
}

} // namespace
} // namespace tw::test
