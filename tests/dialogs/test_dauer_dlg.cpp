// The timed-recording dialog, used from the keyboard as a user does: the
// duration keys and step buttons, their enabling, the file choice with its
// append question and check, the check on OK, the spoken texts, captions,
// accessible texts, tab order and layout.

#include "DialogTestSupport.h"

#include "dialogs/TDauerDlg.h"
#include "util/TextMeasure.h"

#include <QAccessible>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <fstream>

namespace tw::test {
namespace {

using dialogs::TAufnahmedauerSettings;
using dialogs::TDauerDlg;
using util::MsgResult;

// Exercises the timed-recording dialog through simulated keys, clicks and accessibility queries.
// Each test builds a fresh dialog with Open and then reads widget state and
// GetAufnahmedauerSettings. The fixture fills a main-window save dialog in SetUp, and Open hands
// it to the dialog with the settings so the file choice can be compared against it.
// DauerDlgFileTest writes real WAV and MP3 files into the temporary folder so the append check
// meets fitting and unfitting files. Spoken texts, shown messages, save-dialog calls and modal
// ends are collected by the DialogTest base, and tests clear them before the step they check.
const util::TAppFont kFont{QStringLiteral("DejaVu Sans"), 12, false, 0x000000, 0};

// Fixture shared by every test here; it keeps the dialog in dlg_ so helpers can find its children
// by object name.
class DauerDlgTest : public DialogTest {
protected:
  void SetUp() override {
    DialogTest::SetUp();
    // These fields are filled before any Open, because Open passes mainSaveDialog_ to the dialog
    // and the file tests compare the save dialog they see against it.
    mainSaveDialog_.Title = QStringLiteral("Aufnahme speichern unter");
    mainSaveDialog_.DefaultExt = QStringLiteral("WAV");
    mainSaveDialog_.Filter = QStringLiteral("WAV-Format (*.WAV)|*.WAV|MP3-Format (*.MP3)|*.MP3");
    // Path("") gives the temporary folder itself; the new-file test expects the save dialog to
    // carry this folder unchanged.
    mainSaveDialog_.InitialDir = Path("");
  }
  void TearDown() override {
    // The dialog is destroyed before the base's TearDown runs, so it is gone before anything the
    // base clears.
    dlg_.reset();
    DialogTest::TearDown();
  }

  // The settings a first start gives: 15 seconds, KeinName.wav, all off.
  TAufnahmedauerSettings Defaults() const {
    // Only these three fields are set; the flags keep the struct's defaults, which the first test
    // shows to be unticked.
    TAufnahmedauerSettings s;
    s.Seconds = 15;
    s.Filename = Path("KeinName.wav");
    s.FilterIndex = 1;
    return s;
  }
  // Joins AName onto the per-test temporary folder, so every file a test touches lives there.
  QString Path(const char *AName) const {
    return QString::fromStdString((temp_->path() / AName).string());
  }

  // Each call replaces any earlier dialog in dlg_, which is how loops and the second Open in the
  // file-name test start clean. The settings go in before the dialog is shown, so enabling and
  // focus already reflect them when keys arrive.
  TDauerDlg &Open(const TAufnahmedauerSettings &ASettings, const util::TAppFont &AFont = kFont,
                  uint32_t ABackColor = 0xFFFFFF) {
    dlg_ = std::make_unique<TDauerDlg>(owner_.get(), AFont, ABackColor, tolk_.get());
    dlg_->SetAufnahmedauerSettings(ASettings, mainSaveDialog_);
    ShowAndActivate(*dlg_);
    return *dlg_;
  }
  // Looks a child up by its object name; W defaults to QWidget, and callers name a subclass only
  // when they need its API.
  template <typename W = QWidget> W *C(const char *AName) { return Find<W>(dlg_.get(), AName); }
  QString Duration() { return C<QLineEdit>("LeDauer")->text(); }
  bool Enabled(const char *AName) { return C(AName)->isEnabled(); }
  bool Checked(const char *AName) { return C<QCheckBox>(AName)->isChecked(); }
  // Moves the focus with Tab to the control named AName.
  void TabTo(const char *AName) {
    // The limit of 20 presses is more than one full round of the 13 tab stops, so a control that
    // cannot get the focus fails the assertion below instead of looping forever.
    for (int i = 0; i < 20 && FocusName() != QLatin1String(AName); ++i)
      Press(Qt::Key_Tab);
    // A failing ASSERT inside this helper only returns from the helper; the calling test goes on.
    ASSERT_EQ(FocusName(), QLatin1String(AName));
  }

  util::TSaveDialog mainSaveDialog_;
  std::unique_ptr<TDauerDlg> dlg_;
};

// With the defaults, the box starts unticked; ticking it must enable only the controls whose step
// still fits the range.
TEST_F(DauerDlgTest, DefaultsShowFifteenSecondsAndTickingEnablesTheSteps) {
  Open(Defaults());
  EXPECT_EQ(Duration(), QStringLiteral("0:00:15"));
  EXPECT_EQ(FocusName(), QStringLiteral("CBoxAktiv"));
  // UD1 is left out because the arrows stay enabled while everything else is disabled.
  for (const char *name : {"LeDauer", "BtnMinM", "BtnMaxM", "BtnMinH", "BtnMaxH", "CBoxSaveFile",
                           "LeFilename", "BtnFile", "CBoxAppendFile", "CBoxCloseProg"})
    EXPECT_FALSE(Enabled(name)) << name;
  // The arrows stay enabled even while the automatic stop is off.
  EXPECT_TRUE(Enabled("UD1"));

  Press(Qt::Key_Space); // ticks CBoxAktiv
  ASSERT_TRUE(Checked("CBoxAktiv"));
  EXPECT_TRUE(Enabled("LeDauer"));
  EXPECT_TRUE(Enabled("CBoxSaveFile"));
  // 15 − 60 would fall below the minimum of 1 second, so the minute-down button stays off; 15 −
  // 3600 likewise disables the hour-down button.
  EXPECT_FALSE(Enabled("BtnMinM")); // 15 s: not a whole minute to take away
  EXPECT_TRUE(Enabled("BtnMaxM"));
  EXPECT_FALSE(Enabled("BtnMinH"));
  EXPECT_TRUE(Enabled("BtnMaxH"));
  // The file name only enables together with both the automatic stop and the save box.
  EXPECT_FALSE(Enabled("LeFilename")); // saving is not ticked

  spoken_.clear();
  // Alt with + is the accelerator of the "&+1M" caption, so it presses BtnMaxM without moving the
  // focus: 15 + 60 = 75 s, shown as 0:01:15.
  Press(Qt::Key_Plus, Qt::AltModifier); // "&+1M"
  ASSERT_TRUE(WaitFor([&] { return Duration() == QStringLiteral("0:01:15"); }))
      << Duration().toStdString();
  EXPECT_EQ(FocusName(), QStringLiteral("CBoxAktiv")); // an accelerator clicks in place
  // At 75 s one minute can be taken away (75 − 60 = 15 ≥ 1), but one hour cannot.
  EXPECT_FALSE(Enabled("BtnMinH"));
  EXPECT_TRUE(Enabled("BtnMinM"));
  // The screen reader follows the field only while it has the focus.
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Aufnahmedauer 1 Minute 15 Sekunden")});

  // Return goes to OK as the default button while the focus is still on the check box.
  Press(Qt::Key_Return); // OK is the default button
  ASSERT_EQ(dlg_->result(), QDialog::Accepted);
  const TAufnahmedauerSettings s = dlg_->GetAufnahmedauerSettings();
  EXPECT_TRUE(s.Aktiv);
  // 15 + 60 = 75.
  EXPECT_EQ(s.Seconds, 75);
  EXPECT_EQ(s.Filename, Path("KeinName.wav"));
  EXPECT_EQ(s.FilterIndex, 1);
}

TEST_F(DauerDlgTest, KeysInTheDurationEditStepOrJumpAndDropStepsOutOfRange) {
  struct Case {
    int start;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char *text;
    int seconds;
  };
  // PageUp and PageDown step by 15 s, Up and Down by 1 s, Home jumps to 10800 and End to 1. A step
  // that would leave 1..10800 is dropped rather than clamped. For example, 10790 + 15 = 10805
  // keeps 10790, while 10785 + 15 = 10800 is taken. Likewise 15 − 15 = 0 keeps 15, while 16 − 15 =
  // 1 is taken.
  const Case cases[] = {
      {10790, Qt::Key_PageUp, Qt::NoModifier, "2:59:50", 10790}, // +15 would leave the range
      {10790, Qt::Key_Up, Qt::NoModifier, "2:59:51", 10791},
      {10790, Qt::Key_Home, Qt::NoModifier, "3:00:00", 10800},
      {10800, Qt::Key_Up, Qt::NoModifier, "3:00:00", 10800},
      {10785, Qt::Key_PageUp, Qt::NoModifier, "3:00:00", 10800},
      {100, Qt::Key_PageUp, Qt::ControlModifier, "0:01:55", 115}, // modifiers do not matter
      {100, Qt::Key_PageDown, Qt::ShiftModifier, "0:01:25", 85},
      {15, Qt::Key_PageDown, Qt::NoModifier, "0:00:15", 15}, // 0 is below the range
      {16, Qt::Key_PageDown, Qt::NoModifier, "0:00:01", 1},
      {15, Qt::Key_Down, Qt::NoModifier, "0:00:14", 14},
      {1, Qt::Key_Down, Qt::NoModifier, "0:00:01", 1},
      {3600, Qt::Key_End, Qt::NoModifier, "0:00:01", 1},
      {1, Qt::Key_End, Qt::NoModifier, "0:00:01", 1},
      {10800, Qt::Key_End, Qt::AltModifier, "0:00:01", 1},
      {1, Qt::Key_Home, Qt::NoModifier, "3:00:00", 10800},
      {100, Qt::Key_Left, Qt::NoModifier, "0:01:40", 100}, // other keys keep their meaning
      {100, Qt::Key_Right, Qt::NoModifier, "0:01:40", 100},
  };
  // Each case opens its own dialog, so no case inherits the value or focus of the one before.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " key " << std::hex << c.key);
    TAufnahmedauerSettings s = Defaults();
    s.Aktiv = true;
    s.Seconds = c.start;
    Open(s);
    spoken_.clear();
    // With the stop ticked, one Tab leads from CBoxAktiv to the duration edit.
    Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), QStringLiteral("LeDauer"));
    // The screen reader reads the field (a spin button) itself.
    EXPECT_TRUE(spoken_.empty());
    // The key goes to the read-only edit; the dialog turns it into a step on the duration instead
    // of an edit of the text.
    Press(c.key, c.modifiers);
    EXPECT_EQ(Duration(), QString::fromLatin1(c.text));
    EXPECT_EQ(dlg_->GetAufnahmedauerSettings().Seconds, c.seconds);
    EXPECT_EQ(FocusName(), QStringLiteral("LeDauer"));
    // None of these keys may close the dialog or move the focus away.
    EXPECT_TRUE(dlg_->isVisible());
  }
}

// Clicking an arrow steps by one second and obeys the same 1..10800 limits as the keys.
TEST_F(DauerDlgTest, TheArrowsStepBySecondsWithinTheRange) {
  struct Case {
    int start;
    bool upper;
    const char *text;
  };
  const Case cases[] = {
      {15, true, "0:00:16"},
      {15, false, "0:00:14"},
      {10800, true, "3:00:00"},
      {1, false, "0:00:01"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    TAufnahmedauerSettings s = Defaults();
    s.Aktiv = true;
    s.Seconds = c.start;
    Open(s);
    QWidget *arrows = C("UD1");
    // The press is placed 2 px below the top for the upper arrow and 3 px above the bottom for the
    // lower one, inside the half the case names.
    const QPoint at(arrows->width() / 2, c.upper ? 2 : arrows->height() - 3);
    QTest::mousePress(arrows, Qt::LeftButton, {}, at);
    QTest::mouseRelease(arrows, Qt::LeftButton, {}, at);
    EXPECT_EQ(Duration(), QLatin1String(c.text));
    // The dialog opened with the focus on CBoxAktiv, and a click on the arrows leaves it there.
    EXPECT_EQ(FocusName(), QStringLiteral("CBoxAktiv")); // the arrows take no focus
  }
}

TEST_F(DauerDlgTest, StepButtonsFollowTheDurationAndHandTheFocusOnWhenTheyRunOut) {
  struct Case {
    int start;
    const char *button;
    const char *text;
    bool pressedStaysEnabled;
    const char *heard; // said by the program while the focus stays on the button
  };
  // A button that disables itself after the press hands the focus to the duration edit, and the
  // screen reader reads that edit on its own. A button that stays enabled keeps the focus, so the
  // program speaks the new duration itself. For example, 61 − 60 = 1 disables BtnMinM, whereas
  // 7201 − 3600 = 3601 still leaves an hour to take away.
  const Case cases[] = {
      {61, "BtnMinM", "0:00:01", false, nullptr},
      {180, "BtnMinM", "0:02:00", true, "Aufnahmedauer 2 Minuten"},
      {10740, "BtnMaxM", "3:00:00", false, nullptr},
      {3601, "BtnMinH", "0:00:01", false, nullptr},
      {7201, "BtnMinH", "1:00:01", true, "Aufnahmedauer 1 Stunde 1 Sekunde"},
      {7200, "BtnMaxH", "3:00:00", false, nullptr},
      {100, "BtnMaxH", "1:01:40", true, "Aufnahmedauer 1 Stunde 1 Minute 40 Sekunden"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.button + std::string(" from ") + std::to_string(c.start));
    TAufnahmedauerSettings s = Defaults();
    s.Aktiv = true;
    s.Seconds = c.start;
    Open(s);
    // The step buttons are only tab stops while enabled, and every start value here enables the
    // button under test.
    TabTo(c.button);
    // Cleared after tabbing, so only what the button press itself causes is compared.
    spoken_.clear();
    Press(Qt::Key_Space);
    EXPECT_EQ(Duration(), QLatin1String(c.text));
    EXPECT_EQ(Enabled(c.button), c.pressedStaysEnabled);
    if (c.pressedStaysEnabled) {
      EXPECT_EQ(FocusName(), QLatin1String(c.button));
      EXPECT_EQ(spoken_, std::vector<QString>{QString::fromUtf8(c.heard)});
    } else {
      EXPECT_EQ(FocusName(), QStringLiteral("LeDauer"));
      EXPECT_TRUE(spoken_.empty()); // the screen reader reads the field itself
    }
  }
}

TEST_F(DauerDlgTest, EnablingOfTheStepButtonsAtTheirLimits) {
  struct Case {
    int seconds;
    bool minM, maxM, minH, maxH;
  };
  // A step button is enabled exactly when its step keeps the duration within 1..10800. BtnMinM
  // needs more than 60, BtnMinH more than 3600, BtnMaxM at most 10740 and BtnMaxH at most 7200.
  // Each limit is tried on both sides, for example 60 and 61, or 7200 and 7201.
  const Case cases[] = {
      {1, false, true, false, true},     {60, false, true, false, true},
      {61, true, true, false, true},     {3600, true, true, false, true},
      {3601, true, true, true, true},    {7200, true, true, true, true},
      {7201, true, true, true, false},   {10740, true, true, true, false},
      {10741, true, false, true, false}, {10800, true, false, true, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.seconds);
    TAufnahmedauerSettings s = Defaults();
    s.Aktiv = true;
    s.Seconds = c.seconds;
    Open(s);
    EXPECT_EQ(Enabled("BtnMinM"), c.minM);
    EXPECT_EQ(Enabled("BtnMaxM"), c.maxM);
    EXPECT_EQ(Enabled("BtnMinH"), c.minH);
    EXPECT_EQ(Enabled("BtnMaxH"), c.maxH);
  }
}

// Unticking the stop disables all dependent controls and their labels. The other check boxes, the
// duration and the file name keep their values and are stored on OK.
TEST_F(DauerDlgTest, UntickingDisablesEverythingButKeepsTheValues) {
  // Creates an empty Sammlung.wav, so the file named in the settings exists when the dialog opens.
  QFile(Path("Sammlung.wav")).open(QIODevice::WriteOnly);
  TAufnahmedauerSettings s;
  s.Aktiv = true;
  s.Seconds = 3725;
  s.SaveFileS = true;
  s.Filename = Path("Sammlung.wav");
  s.FilterIndex = 1;
  s.AppendFileS = true;
  s.CloseProgS = true;
  Open(s);
  // 3725 s = 1 h, 2 min and 5 s.
  EXPECT_EQ(Duration(), QStringLiteral("1:02:05"));
  for (const char *name : {"LeDauer", "BtnMinM", "BtnMaxM", "BtnMinH", "BtnMaxH", "CBoxSaveFile",
                           "LeFilename", "BtnFile", "CBoxAppendFile", "CBoxCloseProg"})
    EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_EQ(C<QLineEdit>("LeFilename")->text(), Path("Sammlung.wav"));

  Press(Qt::Key_Space); // unticks CBoxAktiv
  for (const char *name : {"LeDauer", "BtnMinM", "BtnMaxM", "BtnMinH", "BtnMaxH", "CBoxSaveFile",
                           "LeFilename", "BtnFile", "CBoxAppendFile", "CBoxCloseProg"})
    EXPECT_FALSE(Enabled(name)) << name;
  EXPECT_FALSE(C("LeDauerLabel")->isEnabled());
  EXPECT_FALSE(C("LeFilenameLabel")->isEnabled());
  for (const char *name : {"CBoxSaveFile", "CBoxAppendFile", "CBoxCloseProg"})
    EXPECT_TRUE(Checked(name)) << name;
  EXPECT_EQ(Duration(), QStringLiteral("1:02:05"));

  Press(Qt::Key_Return);
  ASSERT_EQ(dlg_->result(), QDialog::Accepted);
  // The whole settings struct is compared, so any field OK changed other than Aktiv would fail
  // here.
  TAufnahmedauerSettings expected = s;
  expected.Aktiv = false;
  EXPECT_EQ(dlg_->GetAufnahmedauerSettings(), expected);
}

// The box is ticked with Space and the dialog is then left with Escape.
TEST_F(DauerDlgTest, CancelKeepsNothing) {
  TAufnahmedauerSettings s = Defaults();
  Open(s);
  Press(Qt::Key_Space);
  Press(Qt::Key_Escape);
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
  EXPECT_FALSE(dlg_->isVisible());
  // No message box is shown on cancel.
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(modalEnds_, 1); // the main window refreshes its status bar
}

// The file choice: a new file leaves the append box as it was; an existing
// one is asked about and, for appending, checked.
class DauerDlgFileTest : public DauerDlgTest {
protected:
  // Opens the dialog with saving on and the file `AFilename`, and moves the
  // focus to the file button.
  void OpenWithSaving(const QString &AFilename, bool AAppend) {
    // Saving is on and the stop ticked, so the file name, file button and append box are all
    // enabled before the focus moves to the file button.
    TAufnahmedauerSettings s = Defaults();
    s.Aktiv = true;
    s.SaveFileS = true;
    s.Filename = AFilename;
    s.AppendFileS = AAppend;
    Open(s);
    TabTo("BtnFile");
  }
  // lame's CBR MP3 of one second of tone.
  QString MakeMp3(const char *AName, int AKbps) {
    // The one-second tone is written as WAV first and then encoded by the lame command at a
    // constant bitrate of AKbps.
    const std::string wav = (temp_->path() / "tone.wav").string();
    WriteSineWav(wav, 1.0);
    const std::string mp3 = (temp_->path() / AName).string();
    const CommandResult r =
        tw::test::Run({"lame", "--quiet", "-b", std::to_string(AKbps), "--cbr", wav, mp3});
    // A failed encode is reported, but the path is still returned, so the case it feeds fails
    // visibly instead of being skipped.
    EXPECT_EQ(r.exitCode, 0) << "lame";
    return QString::fromStdString(mp3);
  }
  QString MakeWav(const char *AName, uint16_t AChannels) {
    const std::string file = (temp_->path() / AName).string();
    // The header built by MakeWavHeader is followed by 4000 zero bytes, since resize fills the new
    // bytes with zeros.
    std::vector<uint8_t> bytes = MakeWavHeader(4000, AChannels);
    bytes.resize(bytes.size() + 4000);
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return QString::fromStdString(file);
  }
  static QString Question(const QString &AFile) {
    // The question and its answers are separated by \r; %1 takes the chosen file's full path.
    return QStringLiteral("Die Datei \"%1\" existiert bereits!\rSoll nach der Aufnahme an die "
                          "bestehende Datei angehängt werden?\rJa=Anhängen; Nein=Überschreiben; "
                          "Abbrechen=Keine Aktion")
        .arg(AFile);
  }
};

TEST_F(DauerDlgFileTest, ANewFileKeepsTheAppendStateAndIsStored) {
  // alt.wav exists and append is ticked, so the append box starts enabled.
  QFile(Path("alt.wav")).open(QIODevice::WriteOnly);
  OpenWithSaving(Path("alt.wav"), true);
  EXPECT_TRUE(Enabled("CBoxAppendFile"));
  util::TSaveDialog seen;
  // Stands in for the user of the save dialog: it keeps a copy of what the dialog was given and
  // confirms neu.mp3 with filter index 2.
  saveDialogUser_ = [&](util::TSaveDialog &d) {
    seen = d;
    return d.Confirm(Path("neu.mp3"), 2);
  };
  spoken_.clear();
  Press(Qt::Key_Space); // "&Wählen"
  ASSERT_EQ(saveDialogOpened_, 1);
  // The save dialog came from the main window's, opened in the file's folder.
  EXPECT_EQ(seen.Title, QStringLiteral("Aufnahme speichern unter"));
  EXPECT_EQ(seen.DefaultExt, QStringLiteral("WAV"));
  EXPECT_EQ(seen.Filter, mainSaveDialog_.Filter);
  EXPECT_EQ(seen.FileName, Path("alt.wav"));
  EXPECT_EQ(seen.InitialDir, Path(""));

  // neu.mp3 does not exist, so no question comes up, and the append tick stays as it was, now
  // disabled.
  EXPECT_TRUE(shown_.empty()); // nothing asked about a new file
  EXPECT_EQ(C<QLineEdit>("LeFilename")->text(), Path("neu.mp3"));
  // Cursor position 0 puts the edit's view at the start of the path.
  EXPECT_EQ(C<QLineEdit>("LeFilename")->cursorPosition(), 0);
  EXPECT_EQ(FocusName(), QStringLiteral("LeFilename"));
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Dateiname")});
  EXPECT_FALSE(Enabled("CBoxAppendFile"));
  EXPECT_TRUE(Checked("CBoxAppendFile"));

  Press(Qt::Key_Return);
  ASSERT_EQ(dlg_->result(), QDialog::Accepted);
  const TAufnahmedauerSettings got = dlg_->GetAufnahmedauerSettings();
  EXPECT_EQ(got.Filename, Path("neu.mp3"));
  // The filter index chosen in the save dialog is kept along with the name.
  EXPECT_EQ(got.FilterIndex, 2);
  EXPECT_TRUE(got.AppendFileS);
}

TEST_F(DauerDlgFileTest, AnExistingFileIsAskedAboutAndCheckedForAppending) {
  const QString mp3At256 = MakeMp3("passt.mp3", 256);
  const QString mp3At128 = MakeMp3("klein.mp3", 128);
  const QString wav = MakeWav("AUFNAHME.WAV", 2);
  const QString mono = MakeWav("mono.wav", 1);
  const QString noWav = Path("leer.wav");
  QFile(noWav).open(QIODevice::WriteOnly);
  struct Case {
    QString file;
    int filterIndex;
    MsgResult answer;
    bool closes;      // the save dialog takes the file
    bool appendAfter; // the append box afterwards (it starts unticked)
    QString error;    // the check's message, if any
  };
  // The question appears for each existing file. With Yes the file is checked for appending, and a
  // failing check shows an error and refuses the choice, so the save dialog stays open. With No
  // the file is taken for overwriting and the append box unticked. Cancel refuses the choice
  // without a check. The check expects an MP3 at 256 kbps and 44100 Hz and a WAV with a fitting
  // header; an empty file cannot be loaded at all.
  const Case cases[] = {
      {mp3At256, 2, MsgResult::Yes, true, true, {}},
      {mp3At128, 2, MsgResult::Yes, false, false,
       QStringLiteral("Die Bit- und Samplerate von \"%1\" stimmt nicht mit der Vorgabe "
                      "überein!\rBenötigt: Bitrate 256, Samplerate 44100\rDie Datei kann nicht "
                      "angehängt werden.")
           .arg(mp3At128)},
      {mp3At128, 2, MsgResult::No, true, false, {}},
      {wav, 1, MsgResult::Yes, true, true, {}}, // the extension counts without case
      {wav, 1, MsgResult::Cancel, false, false, {}},
      {mono, 1, MsgResult::Yes, false, false,
       QStringLiteral("Der Wave-Header von \"%1\" stimmt nicht mit der Vorgabe überein!\rDie "
                      "Datei kann nicht angehängt werden.")
           .arg(mono)},
      {noWav, 1, MsgResult::Yes, false, false,
       QStringLiteral("Die Datei \"%1\" konnte nicht geladen werden!").arg(noWav)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.file.toStdString() + " answer " + std::to_string(int(c.answer)));
    // Each case starts again from KeinName.wav with append unticked, so appendAfter shows only
    // what the answer did.
    OpenWithSaving(Path("KeinName.wav"), false);
    shown_.clear();
    // Queues the reply the next message box will receive, here the answer to the question.
    Answer(c.answer);
    bool confirmed = true;
    // The return value tells the save dialog whether it may close with this file; confirmed keeps
    // it for the check below.
    saveDialogUser_ = [&](util::TSaveDialog &d) {
      confirmed = d.Confirm(c.file, c.filterIndex);
      return confirmed; // a refused choice: the user then cancels
    };
    Press(Qt::Key_Space);
    EXPECT_EQ(confirmed, c.closes);
    // An error message follows the question, never replaces it.
    const QStringList expected =
        c.error.isEmpty() ? QStringList{Question(c.file)} : QStringList{Question(c.file), c.error};
    const std::vector<QString> messages = Messages();
    EXPECT_EQ(QStringList(messages.begin(), messages.end()), expected);
    if (!c.error.isEmpty()) {
      EXPECT_EQ(shown_.back().kind, util::MsgKind::Error);
    }
    EXPECT_EQ(shown_.front().buttons, util::MsgButtons::YesNoCancel);
    EXPECT_EQ(Checked("CBoxAppendFile"), c.appendAfter);
    // A taken file moves the focus to the name edit; a refused one leaves it on the file button.
    EXPECT_EQ(FocusName(), c.closes ? QStringLiteral("LeFilename") : QStringLiteral("BtnFile"));
    EXPECT_EQ(dlg_->GetAufnahmedauerSettings().Filename, c.closes ? c.file : Path("KeinName.wav"));
  }
}

TEST_F(DauerDlgFileTest, SpaceInTheFileNameOpensTheChoice) {
  OpenWithSaving(Path("KeinName.wav"), false);
  // Shift+Tab goes from the file button back to the name edit.
  Press(Qt::Key_Backtab);
  ASSERT_EQ(FocusName(), QStringLiteral("LeFilename"));
  const QString before = C<QLineEdit>("LeFilename")->text();
  // Space in the read-only name edit opens the file choice instead of typing a blank.
  Press(Qt::Key_Space);
  EXPECT_EQ(saveDialogOpened_, 1);
  EXPECT_EQ(C<QLineEdit>("LeFilename")->text(), before); // the blank was not typed
  EXPECT_EQ(FocusName(), QStringLiteral("BtnFile"));     // cancelled
}

TEST_F(DauerDlgFileTest, OkWithSavingNeedsAFileName) {
  TAufnahmedauerSettings s = Defaults();
  s.Aktiv = true;
  s.SaveFileS = true;
  // An empty name with saving ticked makes OK refuse to close.
  s.Filename.clear();
  Open(s);
  spoken_.clear();
  Press(Qt::Key_Return);
  EXPECT_EQ(Messages(),
            std::vector<QString>{QStringLiteral("Es muss ein Dateiname angegeben werden!")});
  EXPECT_EQ(shown_.back().kind, util::MsgKind::Information);
  EXPECT_TRUE(dlg_->isVisible());
  // The focus goes to the name edit and its name is spoken, so the user lands where the name is
  // missing.
  EXPECT_EQ(FocusName(), QStringLiteral("LeFilename"));
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Dateiname")});

  // Without the automatic save no name is needed; Cancel never asks.
  shown_.clear();
  // Unticking the save box removes the need for a name, so the second Return closes without a
  // message.
  TabTo("CBoxSaveFile");
  Press(Qt::Key_Space);
  Press(Qt::Key_Return);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);

  // The same settings again: Escape closes at once, without the check that OK runs.
  Open(s);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
}

TEST_F(DauerDlgTest, TabOrderSpokenTextsAndLabels) {
  QFile(Path("da.wav")).open(QIODevice::WriteOnly);
  TAufnahmedauerSettings s = Defaults();
  s.Aktiv = true;
  // 3700 s enables all four step buttons (3700 > 3600 and 3700 ≤ 7200), so each of them is a tab
  // stop.
  s.Seconds = 3700;
  s.SaveFileS = true;
  s.Filename = Path("da.wav");
  Open(s);
  spoken_.clear();
  std::vector<QString> order{FocusName()};
  // 13 presses walk all 13 stops and come back to CBoxAktiv.
  for (int i = 0; i < 13; ++i) {
    Press(Qt::Key_Tab);
    order.push_back(FocusName());
  }
  // The arrows take no focus of their own: the duration edit has their keys.
  const std::vector<QString> expected{"CBoxAktiv", "LeDauer",        "BtnMinM",       "BtnMaxM",
                                      "BtnMinH",   "BtnMaxH",        "CBoxSaveFile",  "LeFilename",
                                      "BtnFile",   "CBoxAppendFile", "CBoxCloseProg", "BtnOk",
                                      "BtnCancel", "CBoxAktiv"};
  EXPECT_EQ(order, expected);
  // Over the whole round the program itself speaks only for the file name edit and the file
  // button.
  EXPECT_EQ(spoken_, (std::vector<QString>{QStringLiteral("Dateiname"),
                                           QStringLiteral("Dateiname wählen")}));

  // A label's accelerator and a click on a label focus its edit.
  Press(Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(FocusName(), QStringLiteral("LeDauer"));
  QTest::mouseClick(C("LeFilenameLabel"), Qt::LeftButton);
  EXPECT_EQ(FocusName(), QStringLiteral("LeFilename"));
  QTest::mouseClick(C("LeDauerLabel"), Qt::LeftButton);
  EXPECT_EQ(FocusName(), QStringLiteral("LeDauer"));
}

TEST_F(DauerDlgTest, TheDurationFieldIsASpinButtonWithTheDurationAsValue) {
  TAufnahmedauerSettings s = Defaults();
  s.Aktiv = true;
  s.Seconds = 3;
  Open(s);
  QAccessibleInterface *field = QAccessible::queryAccessibleInterface(C("LeDauer"));
  ASSERT_NE(field, nullptr);
  // The read-only edit is exposed as a spin box whose value is the duration in seconds, alongside
  // its shown text.
  EXPECT_EQ(field->role(), QAccessible::SpinBox);
  EXPECT_EQ(field->text(QAccessible::Name), QStringLiteral("Aufnahmedauer"));
  // Named by its name alone: no label relation whose caption would be read
  // in its place.
  EXPECT_TRUE(field->relations(QAccessible::Label).isEmpty());
  ASSERT_NE(field->textInterface(), nullptr);
  EXPECT_EQ(field->textInterface()->text(0, field->textInterface()->characterCount()),
            QStringLiteral("0:00:03"));
  QAccessibleValueInterface *value = field->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(value->currentValue().toInt(), 3);
  EXPECT_EQ(value->minimumValue().toInt(), 1);
  EXPECT_EQ(value->maximumValue().toInt(), 10800);
  // The value set through the interface goes the way of a key.
  value->setCurrentValue(20);
  EXPECT_EQ(Duration(), QStringLiteral("0:00:20"));
  value->setCurrentValue(20000);
  EXPECT_EQ(Duration(), QStringLiteral("0:00:20"));
}

TEST_F(DauerDlgTest, CaptionsHintsAndAccessibleTexts) {
  Open(Defaults());
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Aufnahmedauer wählen"));
  struct Case {
    const char *name;
    const char16_t *caption; // shown text (label for the edits)
    const char16_t *accessibleName;
    const char16_t *hint;
  };
  // The caption's ampersand marks the accelerator and is left out of the accessible name. The hint
  // serves both as tool tip and accessible description. The edits show their caption on a label
  // named after the edit plus "Label"; the arrows have none.
  const Case cases[] = {
      {"CBoxAktiv", u"Au&tomatisches Stoppen aktivieren", u"Automatisches Stoppen aktivieren",
       u"Aktiviert/deaktiviert die automatische Aufnahmedauer"},
      {"LeDauer", u"Aufnahme&dauer:", u"Aufnahmedauer", u"Wie lange aufgenommen werden soll"},
      {"UD1", nullptr, u"Aufnahmedauer", u"Wie lange aufgenommen werden soll"},
      {"BtnMinM", u"&-1M", u"-1M", u"1 Minute weniger"},
      {"BtnMaxM", u"&+1M", u"+1M", u"1 Minute mehr"},
      {"BtnMinH", u"-&1H", u"-1H", u"1 Stunde weniger"},
      {"BtnMaxH", u"+1&H", u"+1H", u"1 Stunde mehr"},
      {"CBoxSaveFile", u"Automatisches &Speichern aktivieren",
       u"Automatisches Speichern aktivieren",
       u"Aktiviert/deaktiviert die automatische Speicherung"},
      {"LeFilename", u"Datei&name:", u"Dateiname", u"Aufnahme wird in diese Datei gespeichert"},
      {"BtnFile", u"&Wählen", u"Wählen", u"Dateiname für die Speicherung wählen"},
      {"CBoxAppendFile", u"An &vorhandene Datei anhängen", u"An vorhandene Datei anhängen",
       u"Aktiviert/deaktiviert das Anhängen an eine vorhandene Datei"},
      {"CBoxCloseProg", u"&Programm nach dem Speichern schließen",
       u"Programm nach dem Speichern schließen",
       u"Aktiviert/deaktiviert das automatische Beenden des Programms nach erfolgreichem "
       u"Speichern"},
      {"BtnOk", u"O&K", u"OK", u"Übernimmt die vorgenommenen Einstellungen"},
      {"BtnCancel", u"&Abbrechen", u"Abbrechen",
       u"Schließt das Fenster und verwirft die vorgenommenen Änderungen"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    QWidget *w = C(c.name);
    ASSERT_NE(w, nullptr);
    if (c.caption) {
      QString shown;
      // Buttons and check boxes carry their caption themselves; any other widget is an edit whose
      // caption sits on its label.
      if (auto *button = qobject_cast<QAbstractButton *>(w))
        shown = button->text();
      else
        shown = C<QLabel>((std::string(c.name) + "Label").c_str())->text();
      EXPECT_EQ(shown, QString::fromUtf16(c.caption));
    }
    EXPECT_EQ(w->toolTip(), QString::fromUtf16(c.hint));
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf16(c.accessibleName));
    EXPECT_EQ(a->text(QAccessible::Description), QString::fromUtf16(c.hint));
  }
  // The arrows read as a spin button with the duration as its value.
  QAccessibleInterface *ud = QAccessible::queryAccessibleInterface(C("UD1"));
  EXPECT_EQ(ud->role(), QAccessible::SpinBox);
  // The arrows expose the same value as the edit: 15 s, read as 0:00:15.
  EXPECT_EQ(ud->text(QAccessible::Value), QStringLiteral("0:00:15"));
  ASSERT_NE(ud->valueInterface(), nullptr);
  EXPECT_EQ(ud->valueInterface()->currentValue().toInt(), 15);
  EXPECT_EQ(ud->valueInterface()->maximumValue().toInt(), 10800);
  // Both edits are read-only, so typing cannot change them; keys and the file choice go through
  // the dialog.
  EXPECT_TRUE(C<QLineEdit>("LeDauer")->isReadOnly());
  EXPECT_TRUE(C<QLineEdit>("LeFilename")->isReadOnly());
}

TEST_F(DauerDlgTest, LayoutFollowsTheFontAndTheMainWindow) {
  // 16-point bold text colour 0x00FFFF with back colour 0x800000; the expectations below read
  // these with the low byte as red, giving (255, 255, 0) and (0, 0, 128).
  const util::TAppFont font{QStringLiteral("DejaVu Sans"), 16, true, 0x00FFFF, 0};
  QFile(Path("da.wav")).open(QIODevice::WriteOnly);
  TAufnahmedauerSettings s = Defaults();
  s.Filename = Path("da.wav");
  Open(s, font, 0x800000);
  const QFont qfont = util::ToQFont(font);
  auto *ok = C<QPushButton>("BtnOk");
  auto *cancel = C<QPushButton>("BtnCancel");
  auto *file = C<QPushButton>("BtnFile");
  auto *append = C("CBoxAppendFile");
  auto *aktiv = C("CBoxAktiv");
  auto *dauer = C("LeDauer");
  auto *filename = C("LeFilename");
  auto *ud = C("UD1");
  // The client width is fixed at 1150 whatever the font.
  const int clientWidth = 1200 - 50;
  EXPECT_EQ(dlg_->width(), clientWidth);
  // QRect::bottom() is top + height − 1, so + 1 gives the OK button's lower edge and 10 px of
  // margin follow.
  EXPECT_EQ(dlg_->height(), ok->geometry().bottom() + 1 + 10);

  // Fonts and colours: fields and check boxes whole, buttons only the font.
  EXPECT_EQ(aktiv->font().pointSize(), 16);
  EXPECT_TRUE(aktiv->font().bold());
  EXPECT_EQ(aktiv->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 0));
  EXPECT_EQ(dauer->palette().color(QPalette::Base), QColor(0, 0, 128));
  EXPECT_EQ(C("LeDauerLabel")->palette().color(QPalette::Window), QColor(0, 0, 128));
  EXPECT_EQ(ok->font().pointSize(), 16);
  // Buttons take the font but not the text colour.
  EXPECT_NE(ok->palette().color(QPalette::ButtonText), QColor(255, 255, 0));

  EXPECT_EQ(aktiv->pos(), QPoint(10, 10));
  // Widths come from the caption measured in the dialog's font with "MM" appended as padding.
  EXPECT_EQ(aktiv->width(),
            util::GetCaptionWidth(qfont, QStringLiteral("Automatisches Stoppen aktivierenMM")));
  EXPECT_EQ(aktiv->height(), util::GetControlHeight(qfont, aktiv));
  // Every button as wide as the longest caption, the step and file buttons
  // as their own.
  EXPECT_EQ(ok->width(), util::GetCaptionWidth(qfont, QStringLiteral("AbbrechenMM")));
  EXPECT_EQ(cancel->width(), ok->width());
  EXPECT_EQ(ok->height(), util::GetControlHeight(qfont, ok));
  EXPECT_EQ(file->width(), util::GetCaptionWidth(qfont, QStringLiteral("WählenMM")));
  // The step row starts 20 px below the stop box; the buttons follow the arrows at 5 px gaps, each
  // as wide as "MMM" and as high as OK.
  const int stepTop = aktiv->y() + aktiv->height() + 20;
  int left = ud->x() + ud->width() + 5;
  for (const char *name : {"BtnMinM", "BtnMaxM", "BtnMinH", "BtnMaxH"}) {
    SCOPED_TRACE(name);
    QWidget *step = C(name);
    EXPECT_EQ(
        step->geometry(),
        QRect(left, stepTop, util::GetCaptionWidth(qfont, QStringLiteral("MMM")), ok->height()));
    left = step->x() + step->width() + 5;
  }
  // The edits: label 5 px to the left, centred; the arrows at the edit's right edge.
  QWidget *label = C("LeDauerLabel");
  EXPECT_EQ(label->x(), 10);
  EXPECT_EQ(label->x() + label->width() + 5, dauer->x());
  EXPECT_EQ(label->y(), dauer->y() + (dauer->height() - label->height()) / 2);
  EXPECT_EQ(dauer->width(), util::GetCaptionWidth(qfont, QStringLiteral("MMMMMMM")));
  EXPECT_EQ(dauer->y(), stepTop + (ok->height() - dauer->height()) / 2);
  EXPECT_EQ(ud->x(), dauer->x() + dauer->width());
  EXPECT_EQ(ud->y(), dauer->y());
  EXPECT_EQ(ud->height(), dauer->height());
  // The file row fills the width: edit, 5, button, 10, check box, 10.
  EXPECT_EQ(C("CBoxSaveFile")->y(), stepTop + ok->height() + 20);
  EXPECT_EQ(file->y(), C("CBoxSaveFile")->y() + C("CBoxSaveFile")->height() + 10);
  // The file name label sits at x = 10, so the edit starts after the label's width, its 5 px gap
  // and that margin.
  EXPECT_EQ(filename->x(), C("LeFilenameLabel")->width() + 5 + 10);
  EXPECT_EQ(filename->y(), file->y() + (file->height() - filename->height()) / 2);
  EXPECT_EQ(filename->x() + filename->width() + 5, file->x());
  EXPECT_EQ(append->x(), file->x() + file->width() + 10);
  EXPECT_EQ(append->y(), filename->y());
  // The append box is stretched to end 10 px before the right edge, which is how the row fills the
  // width.
  EXPECT_EQ(append->x() + append->width(), clientWidth - 10);
  EXPECT_EQ(C("CBoxCloseProg")->pos(), QPoint(10, file->y() + file->height() + 10));
  // OK and Cancel at equal gaps.
  EXPECT_EQ(ok->y(), C("CBoxCloseProg")->y() + C("CBoxCloseProg")->height() + 20);
  // Integer division gives equal gaps left of, between and right of the buttons. With a button
  // width of 120, x = (1150 − 240) / 3 = 303 and Cancel starts at 120 + 606 = 726, which leaves
  // 1150 − 846 = 304 on the right.
  EXPECT_EQ(ok->x(), (clientWidth - 2 * ok->width()) / 3);
  EXPECT_EQ(cancel->x(), ok->width() + 2 * ok->x());
  EXPECT_EQ(cancel->y(), ok->y());
  // Centred over the main window.
  const QRect main = owner_->frameGeometry();
  EXPECT_EQ(dlg_->frameGeometry().left(),
            main.left() + (main.width() - dlg_->frameGeometry().width()) / 2);
  EXPECT_EQ(dlg_->frameGeometry().top(),
            main.top() + (main.height() - dlg_->frameGeometry().height()) / 2);
}

} // namespace
} // namespace tw::test
