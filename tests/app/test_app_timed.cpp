// Timed recording against the private sound server: set up with Strg+D as a
// user does, the countdown in the right status panel, the stop when the time
// is up, the save to the preset file (appended when so set) and the close.

#include "AppTestSupport.h"

#include "FastClockEngine.h"
#include "settings/IniFile.h"
#include "util/SaveDialog.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QTimer>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

class TimedRecordingTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    target_ = QString::fromStdString((temp_->path() / "zeitaufnahme.wav").string());
    // The file choice in the timed-recording dialog takes the test's file.
    util::SetSaveDialogHandler(
        [this](util::TSaveDialog &dialog) { return dialog.Confirm(target_, 1); });
  }
  void TearDown() override {
    util::SetSaveDialogHandler(nullptr);
    FormTest::TearDown();
  }
  QString Panel1() const { return Widget<QLabel>("StatusPanel1")->text(); }
  // Records from the monitor of a null sink: it delivers in real time, where
  // the sine sources deliver in bursts of seconds, which would make the
  // countdown jump.
  void UseRealTimeSource() {
    auto *input = Widget<QComboBox>("CbInput");
    const int index = input->findText(QStringLiteral("Monitor of Testausgabe_B"));
    ASSERT_GE(index, 0);
    Choose("CbInput", index);
    auto *secondPass = Widget<QTimer>("TimerCbInputChange");
    ASSERT_TRUE(ProcessUntil([&] { return !secondPass->isActive(); }));
  }
  double SavedSeconds() const {
    const WavData wav = ReadWav(target_.toStdString());
    return wav.ok ? wav.dataSize / 176400.0 : -1;
  }

  // In the dialog: timed stop on, the duration set with the keys of the
  // duration field to `seconds` (at most 16), saving to the test's file and
  // closing the program after it as `closeProgram` says.
  void SetUpTimedRecording(int seconds, bool closeProgram) {
    ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
      PressKey({Qt::Key_Space}); // Automatisches Stoppen
      TabTo("LeDauer");
      PressKey({Qt::Key_End}); // 0:00:01
      for (int i = 1; i < seconds; ++i)
        PressKey({Qt::Key_Up});
      TabTo("CBoxSaveFile");
      PressKey({Qt::Key_Space});
      TabTo("BtnFile");
      PressKey({Qt::Key_Space}); // chooses the file
      if (closeProgram) {
        TabTo("CBoxCloseProg");
        PressKey({Qt::Key_Space});
      }
      PressKey({Qt::Key_Return});
    }));
  }

  // Starts a recording with Strg+A and notes every text of the right panel
  // until the recording has stopped.
  std::vector<QString> RecordUntilStopped() {
    std::vector<QString> shown;
    PressKey(kStrgA);
    EXPECT_EQ(form_->AudioState(), TAudioState::arsRecording);
    EXPECT_TRUE(ProcessUntil(
        [&] {
          if (shown.empty() || shown.back() != Panel1())
            shown.push_back(Panel1());
          return form_->AudioState() != TAudioState::arsRecording;
        },
        60s));
    return shown;
  }

  QString target_;
};

// The texts count down second by second (a slow tick may skip one) from the
// set time to AD: 0:00:00.
void ExpectCountdown(const std::vector<QString> &shown, int fromSeconds) {
  ASSERT_GE(shown.size(), 2u);
  EXPECT_EQ(shown.front(), QStringLiteral("AD: 0:00:%1").arg(fromSeconds, 2, 10, QChar(u'0')));
  EXPECT_EQ(shown.back(), QStringLiteral("AD: 0:00:00"));
  for (size_t i = 1; i < shown.size(); ++i)
    EXPECT_LT(shown[i].mid(9).toInt(), shown[i - 1].mid(9).toInt())
        << shown[i - 1].toStdString() << " -> " << shown[i].toStdString();
}

TEST_F(TimedRecordingTest, StopsAfterTheTimeSavesAppendsAndClosesTheProgram) {
  auto &form = MakeForm();
  UseRealTimeSource();
  SetUpTimedRecording(10, false);
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 0:00:10"));

  // First run: a new file, the program stays.
  ExpectCountdown(RecordUntilStopped(), 10);
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 0:00:00")) << "the end stays shown";
  const double first = SavedSeconds();
  EXPECT_EQ(first, 10.0) << "ends on its byte";
  EXPECT_FALSE(form.Modified());
  EXPECT_FALSE(Widget<QTimer>("TimerCloseProg")->isActive());
  EXPECT_TRUE(form.isVisible());

  // Now appending to the file, and closing after the save.
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    TabTo("CBoxAppendFile"); // enabled now that the file exists
    PressKey({Qt::Key_Space});
    TabTo("CBoxCloseProg");
    PressKey({Qt::Key_Space});
    PressKey({Qt::Key_Return});
  }));
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 0:00:10"));

  // Second run: the timed stop is still on.
  ExpectCountdown(RecordUntilStopped(), 10);
  auto *closeTimer = Widget<QTimer>("TimerCloseProg");
  EXPECT_EQ(closeTimer->interval(), 50);
  EXPECT_TRUE(closeTimer->isActive() || !form.isVisible());
  ASSERT_TRUE(ProcessUntil([&] { return !form.isVisible(); })) << "the program closes";
  EXPECT_TRUE(Messages().empty()) << Messages().front().toStdString();
  const double both = SavedSeconds();
  EXPECT_EQ(both, first + 10.0);

  // It closed the normal way: the settings were written.
  settings::TIniFile ini(paths_.TempDir + QStringLiteral("Tonwiege.ini"));
  ASSERT_TRUE(ini.Load());
  EXPECT_EQ(ini.ReadString(QStringLiteral("Aufnahmedauer"), QStringLiteral("Filename"), {}),
            target_);
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Aufnahmedauer"), QStringLiteral("AppendFileS"), false));
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Aufnahmedauer"), QStringLiteral("CloseProgS"), false));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Aufnahmedauer"), QStringLiteral("Seconds"), 0), 10);
}

// The recording ends on the set length whatever pieces the source hands
// over: the real-time monitor in small ones, the sine source in bursts of a
// second and more.  The saved file says so, WAV to the byte, MP3 as
// `lame --decode` reads it.
TEST_F(TimedRecordingTest, EndsOnTheSetLengthWhateverTheSourcesPieces) {
  struct Case {
    const char *what;
    bool realTimeSource;
    const char *file;
  };
  const Case cases[] = {
      {"real-time source, WAV", true, "klein.wav"},
      {"source in bursts, WAV", false, "schub.wav"},
      {"source in bursts, MP3", false, "schub.mp3"},
  };
  constexpr int kSeconds = 3;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    target_ = QString::fromStdString((temp_->path() / c.file).string());
    // Each case sets the dialog up from the start, as on a first run.
    QFile::remove(paths_.TempDir + QStringLiteral("Tonwiege.ini"));
    auto &form = MakeForm();
    if (c.realTimeSource)
      UseRealTimeSource();
    SetUpTimedRecording(kSeconds, false);
    RecordUntilStopped();
    ASSERT_TRUE(QFile::exists(target_));
    EXPECT_FALSE(form.Modified());
    if (QString::fromLatin1(c.file).endsWith(QStringLiteral(".wav"))) {
      const WavData wav = ReadWav(target_.toStdString());
      ASSERT_TRUE(wav.ok);
      EXPECT_EQ(wav.dataSize, uint32_t(kSeconds) * 176400u);
      EXPECT_EQ(wav.fileSize, 44u + uint64_t(kSeconds) * 176400u);
    } else {
      const auto decoded = temp_->path() / "decoded.wav";
      const CommandResult lame =
          tw::test::Run({"lame", "--quiet", "--decode", target_.toStdString(), decoded.string()});
      ASSERT_EQ(lame.exitCode, 0);
      const WavData wav = ReadWav(decoded);
      ASSERT_TRUE(wav.ok);
      const double seconds = double(wav.samples.size() / 2) / 44100.0;
      EXPECT_NEAR(seconds, kSeconds, 0.05) << "decoded " << seconds << " s";
    }
    CloseForm();
  }
}

TEST_F(TimedRecordingTest, StoppedByHandBeforeTheTimeNeitherSavesNorCloses) {
  auto &form = MakeForm();
  UseRealTimeSource();
  SetUpTimedRecording(10, true);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return Panel1() == QStringLiteral("AD: 0:00:09"); }));
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_FALSE(QFile::exists(target_));
  EXPECT_FALSE(Widget<QTimer>("TimerCloseProg")->isActive());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 0:00:10")) << "the set time, ready for the next";
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TimedRecordingTest, TheThreeHourLimitSavesButKeepsTheProgramOpen) {
  // 10800 s of recording pass in a few seconds.
  auto &form = MakeForm(true, MakeFastClockEngine(2700.0));
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space});
    TabTo("LeDauer");
    PressKey({Qt::Key_Home}); // 3:00:00
    TabTo("CBoxSaveFile");
    PressKey({Qt::Key_Space});
    TabTo("BtnFile");
    PressKey({Qt::Key_Space});
    TabTo("CBoxCloseProg");
    PressKey({Qt::Key_Space});
    PressKey({Qt::Key_Return});
  }));
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 3:00:00"));
  RecordUntilStopped();
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 0:00:00"));
  EXPECT_TRUE(QFile::exists(target_));
  EXPECT_FALSE(form.Modified());
  EXPECT_FALSE(Widget<QTimer>("TimerCloseProg")->isActive());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(TimedRecordingTest, ADurationAlreadyPassedSwitchesTheTimedStopOff) {
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 2 * 176400; }));
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space});
    TabTo("LeDauer");
    PressKey({Qt::Key_End}); // one second, already passed
    PressKey({Qt::Key_Return});
  }));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Die aktuelle Aufnahme überschreitet bereits die angegebene "
                            "Aufnahmedauer!\rAutomatisches Stoppen wird deaktiviert.")});
  EXPECT_EQ(shown_.front().kind, util::MsgKind::Information);
  EXPECT_EQ(Panel1(), QString());
  EXPECT_FALSE(Widget("StatusPanel1")->isVisible());
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording) << "the recording goes on";
  PressKey(kStrgA);
}

} // namespace
} // namespace tw::test
