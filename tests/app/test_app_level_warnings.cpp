// The warnings of a running recording, against real-time sources on the
// private sound server: silence after about ten seconds, clipping at once,
// each only so often, switched off from the menu (and still off after a
// restart), and never said within a second of the user's own key.
//
// The warnings' minute: one real recording shows the silence warning after
// about ten seconds; that it is not repeated within the minute, but after
// it, is shown on the fast-clock engine (the recording's clock, which the
// warnings count in, runs twenty times faster), since a real minute and more
// would take most of the suite's time.  The exact timing of both warnings is
// covered by test_level_text.

#include "FastClockEngine.h"
#include "LevelsTestSupport.h"

#include "settings/IniFile.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>

namespace tw::test {
namespace {

using app::TAudioState;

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
  // While the level stays the same, the window looks at the recording once
  // a second of sound, which on this clock is `factor` seconds: each of the
  // two warnings may come that much later.
  constexpr double factor = 10.0;
  MakeForm(true, MakeFastClockEngine(factor));
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(65));
  EXPECT_EQ(TimesSaid(kSilenceWarning), 1) << "not again within the minute";
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) >= 2; }, 30s))
      << RecordedSeconds();
  EXPECT_GE(RecordedSeconds(), 69.9);
  EXPECT_LE(RecordedSeconds(), 70.0 + 2 * factor + 2.0);
  PressKey(kStrgA);
}

TEST_F(LevelsTest, ClippingIsWarnedOfAtOnceButOnlyOnceInTenSeconds) {
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*loud));
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kClippingWarning) > 0; }, 30s));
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
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) == 1; }, 30s));
  EXPECT_GE(sinceKey.elapsed(), 950);
  PressKey(kStrgA);
}

// A warning cut short by a key is said again once the user has left the
// keys alone for a moment; one that had time to be spoken to its end is not.
TEST_F(LevelsTest, AWarningCutShortIsSaidAgainAfterAPause) {
  // The real clock: the warning's minute must not pass during the test.
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) == 1; }, 25s));
  QElapsedTimer sinceKey;
  PressKey({Qt::Key_Shift}); // at once: the warning is cut
  sinceKey.start();
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kSilenceWarning) == 2; }, 10s)) << "said again";
  EXPECT_GE(sinceKey.elapsed(), 950) << "after the pause, not at the key";
  // Heard to its end this time (a slow voice needs some 7 s for it), then a
  // key: nothing is due again.
  ProcessFor(8s);
  PressKey({Qt::Key_Shift});
  ProcessFor(2s);
  EXPECT_EQ(TimesSaid(kSilenceWarning), 2);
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
  ASSERT_TRUE(ProcessUntil([&] { return TimesSaid(kClippingWarning) >= 1; }, 30s));
  PressKey(kStrgA);
}

// The switches live in the settings file's section "Pegel": a file of an
// older version, without it, leaves both on; what the user chose is read
// again at the next start.
TEST_F(LevelsTest, ASwitchedOffWarningStaysOffAfterARestart) {
  ASSERT_TRUE(QDir().mkpath(paths_.TempDir));
  const QString iniFile = paths_.TempDir + QStringLiteral("Tonwiege.ini");
  {
    QFile older(iniFile);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("[MainForm]\nPlayVolume=30\n");
  }
  MakeForm(true, MakeFastClockEngine(20.0));
  PickFromSteuerung(Qt::Key_T); // Warnung bei S&tille: it was on, now off
  EXPECT_EQ(spoken_.back(), QStringLiteral("Warnung bei Stille ausgeschaltet"));
  CloseForm(); // writes the settings

  settings::TIniFile ini(iniFile);
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString(QStringLiteral("Pegel"), QStringLiteral("WarnungStilleS"), {}),
            QStringLiteral("0"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Pegel"), QStringLiteral("WarnungUebersteuerungS"), {}),
            QStringLiteral("1"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("PlayVolume"), 0), 30);

  MakeForm(true, MakeFastClockEngine(20.0));
  auto *menu = Widget<QMenu>("MM_Steuerung");
  PressKey({Qt::Key_S, Qt::AltModifier});
  ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
  EXPECT_FALSE(Action("MM_S_WarnungStille")->isChecked());
  EXPECT_TRUE(Action("MM_S_WarnungUebersteuerung")->isChecked());
  PressKey({Qt::Key_Escape});
  ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
  form_->activateWindow();
  ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == form_.get(); }));
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  ASSERT_TRUE(RecordUntil(30.0));
  ProcessFor(1200ms);
  EXPECT_EQ(TimesSaid(kSilenceWarning), 0);
  PressKey(kStrgA);
}

} // namespace
} // namespace tw::test
