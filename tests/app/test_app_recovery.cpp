// A recording an earlier run left unsaved: offered at the next start, kept,
// deleted or taken over as the user answers; its MP3 made anew from the WAV
// file when it is saved as MP3; and the end of the program by a signal,
// which keeps what is unsaved for the next start.

#include "AppTestSupport.h"
#include "ForwardingEngine.h"

#include "app/TerminationSignals.h"
#include "util/SaveDialog.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QProgressDialog>
#include <QTimer>
#include <QtTest/QTest>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using app::TAudioState;
using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;

const QString kSecondQuestion = QStringLiteral(
    "Die gefundene Aufnahme wird sonst endgültig gelöscht!\rMöchten Sie sie doch "
    "speichern?\rJa=Speichern; Nein=Löschen; Abbrechen=Beim nächsten Start erneut fragen");
const QString kSaveAtClose = QStringLiteral("Soll die Aufnahme gespeichert werden?");

// Reads the whole file as raw bytes, so that a test can compare a file before and after a step
// byte for byte.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

fs::path Path(const QString &file) { return file.toStdString(); }

// Frames of a WAV file as its header says, and as `lame --decode` makes of
// an MP3 file.
int64_t WavFrames(const fs::path &wav) { return ReadWav(wav).dataSize / 4; }
// Decodes the MP3 with the lame tool into the scratch file and counts stereo frames, two samples
// each; -1 stands for a decode that failed or gave a file ReadWav could not read.
int64_t DecodedFrames(const fs::path &mp3, const fs::path &scratch) {
  if (Run({"lame", "--quiet", "--decode", mp3.string(), scratch.string()}).exitCode != 0)
    return -1;
  const WavData back = ReadWav(scratch);
  return back.ok ? static_cast<int64_t>(back.samples.size() / 2) : -1;
}

// The recording's sizes agree with the file: exact to the frames it holds.
void ExpectExactRecordingWav(const fs::path &file) {
  // Unlike a check of a live recording, the format fields are not checked, only the sizes: a file
  // of 44 + 4·N bytes needs riffSize 36 + 4·N and dataSize 4·N, with N whole frames.
  const WavData wav = ReadWav(file);
  ASSERT_TRUE(wav.ok) << file;
  EXPECT_EQ(wav.dataOffset, 44u);
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_EQ(wav.dataSize % 4, 0u);
}

// Every save dialog the window opens goes to the handler installed in SetUp, which confirms with
// saveAs_ and saveFilter_, or cancels while saveAs_ is empty.
class RecoveryTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    util::SetSaveDialogHandler([this](util::TSaveDialog &dialog) {
      if (saveAs_.empty())
        return false;
      return dialog.Confirm(QString::fromStdString(saveAs_), saveFilter_);
    });
  }
  // The handler captures this fixture, so it is removed before the base TearDown and cannot be
  // called once the fixture is gone.
  void TearDown() override {
    util::SetSaveDialogHandler(nullptr);
    FormTest::TearDown();
  }

  // What a program killed `seconds` into a recording leaves: the header as
  // written at the start (sizes 0), the sound, half a sample frame, and an
  // MP3 file cut off in the middle.  Its last write was at `endedAt`.
  void LeaveRecording(double seconds, const QDateTime &endedAt) {
    // The temporary directory may not exist yet, since no window has been made when a leftover is
    // written.
    fs::create_directories(Path(paths_.TempDir));
    WriteSineWav(Path(paths_.TempWavFile), seconds);
    {
      // Opened for reading and writing so that the writes overwrite in place instead of
      // truncating; offsets 4 and 40 are the RIFF and data size fields of the 44-byte header, set
      // as the comment above describes.
      std::fstream wav(Path(paths_.TempWavFile), std::ios::in | std::ios::out | std::ios::binary);
      wav.seekp(4);
      wav.write("\x24\0\0\0", 4);
      wav.seekp(40);
      wav.write("\0\0\0\0", 4);
      // Two bytes past the last whole frame, half of a 4-byte stereo frame: for 5 seconds the file
      // holds 44 + 882000 + 2 bytes, and a repair must drop those two.
      wav.seekp(0, std::ios::end);
      wav.write("\x01\x02", 2);
    }
    // A cut-off MP3, which the tests expect never to count as valid.
    std::ofstream(Path(paths_.TempMp3File), std::ios::binary) << "\xff\xfb\x90\x64 cut off";
    // setFileTime needs an open file; this modification time is what the offer reports as the
    // recording's date and time.
    QFile wav(paths_.TempWavFile);
    ASSERT_TRUE(wav.open(QIODevice::ReadWrite));
    ASSERT_TRUE(wav.setFileTime(endedAt, QFileDevice::FileModificationTime));
  }

  // Sets what the dialog handler will answer, then Strg+S opens the dialog; filter 1 saves WAV and
  // 2 MP3 in these tests, as the target names show.
  void Save(const fs::path &target, int filterIndex) {
    saveAs_ = target.string();
    saveFilter_ = filterIndex;
    PressKey(kStrgS);
  }

  std::string saveAs_;
  int saveFilter_ = 1;
};

// The leftover's last write time; kFound shows it to the minute, and its 0:05m comes from the five
// seconds the test writes.
const QDateTime kEndedAt(QDate(2026, 3, 14), QTime(9, 26, 35));
const QString kFound =
    QStringLiteral("Eine nicht gespeicherte Aufnahme vom 14.03.2026 09:26 (0:05m) wurde gefunden. "
                   "Möchten Sie sie jetzt speichern?");

// Each case starts from a fresh leftover and fresh answers, because the case before may have
// deleted or repaired the files.
TEST_F(RecoveryTest, AnswersDecideWhatBecomesOfTheRecording) {
  struct Case {
    const char *name;
    std::vector<MsgResult> answers;
    bool taken;           // the recording is the window's current one
    bool keptAtNormalEnd; // its files outlive a normal end without a question
  };
  const Case cases[] = {
      {"Ja takes it over", {MsgResult::Yes}, true, false},
      {"Nein, then Ja takes it over", {MsgResult::No, MsgResult::Yes}, true, false},
      {"Nein twice deletes it", {MsgResult::No, MsgResult::No}, false, false},
      {"Nein, then Abbrechen keeps it for the next start",
       {MsgResult::No, MsgResult::Cancel},
       true,
       true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    answers_.clear();
    LeaveRecording(5.0, kEndedAt);
    // The sound alone, 5 × 176400 bytes after the header and without the trailing half frame; a
    // repaired file must hold exactly these bytes.
    const std::string sound = ReadAll(Path(paths_.TempWavFile)).substr(44, 5 * 176400);
    for (MsgResult answer : c.answers)
      Answer(answer);
    // Answers are queued before MakeForm because the offer is shown while the window is being
    // made.
    auto &form = MakeForm();

    ASSERT_GE(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].text, kFound);
    EXPECT_EQ(shown_[0].kind, MsgKind::Question);
    EXPECT_EQ(shown_[0].buttons, MsgButtons::YesNo);
    if (c.answers.size() > 1) {
      ASSERT_EQ(shown_.size(), 2u);
      EXPECT_EQ(shown_[1].text, kSecondQuestion);
      EXPECT_EQ(shown_[1].kind, MsgKind::Warning);
      EXPECT_EQ(shown_[1].buttons, MsgButtons::YesNoCancel);
    }
    // One message per queued answer: Ja to the offer ends the questions, and Nein leads to exactly
    // one more.
    EXPECT_EQ(shown_.size(), c.answers.size());

    EXPECT_EQ(form.Modified(), c.taken);
    EXPECT_EQ(Widget("BtnSave")->isEnabled(), c.taken);
    EXPECT_FALSE(form.Mp3Valid()) << "the MP3 left behind is never saved as it is";
    if (c.taken) {
      // Repaired: whole frames, sizes from the file, the sound untouched.
      ExpectExactRecordingWav(Path(paths_.TempWavFile));
      EXPECT_EQ(ReadAll(Path(paths_.TempWavFile)).substr(44), sound);
      EXPECT_NE(form.PlayStream(), 0u);
      PressKey(kStrgW);
      EXPECT_EQ(form.AudioState(), TAudioState::arsPlaying);
      PressKey(kStrgW);
      EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
    } else {
      EXPECT_EQ(fs::file_size(Path(paths_.TempWavFile)), 0u);
      EXPECT_FALSE(fs::exists(Path(paths_.TempMp3File)));
    }

    // A normal end: a recording taken over is asked about (Nein deletes
    // it); one kept for the next start is not, and stays.
    shown_.clear();
    CloseForm();
    EXPECT_EQ(Messages(), c.taken && !c.keptAtNormalEnd ? std::vector<QString>{kSaveAtClose}
                                                        : std::vector<QString>{});
    EXPECT_EQ(fs::exists(Path(paths_.TempWavFile)), c.keptAtNormalEnd);
    // Two Nein answers at the next start delete the kept recording, which also shows that the
    // offer comes again.
    if (c.keptAtNormalEnd) {
      // The next start offers it again.
      Answer(MsgResult::No);
      Answer(MsgResult::No);
      MakeForm();
      EXPECT_EQ(Messages(), (std::vector<QString>{kFound, kSecondQuestion}));
      CloseForm();
      EXPECT_FALSE(fs::exists(Path(paths_.TempWavFile)));
    }
  }
}

// A file is offered only if it holds at least one whole frame in this program's format; anything
// else is made anew, empty, without a question.
TEST_F(RecoveryTest, FilesWithoutSoundAreNotOffered) {
  struct Case {
    const char *name;
    std::string bytes;
  };
  const auto header = [] {
    const std::vector<uint8_t> h = MakeWavHeader(0);
    return std::string(h.begin(), h.end());
  }();
  // A mono header with 4000 bytes of data has sound, but not the recording's format, so it is not
  // offered either.
  const auto mono = [] {
    const std::vector<uint8_t> h = MakeWavHeader(4000, 1);
    return std::string(h.begin(), h.end()) + std::string(4000, '\x11');
  }();
  for (const Case &c :
       {Case{"only the header", header}, Case{"the header and half a frame", header + "\x01\x02"},
        Case{"not a recording of this program", mono}}) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    fs::create_directories(Path(paths_.TempDir));
    std::ofstream(Path(paths_.TempWavFile), std::ios::binary) << c.bytes;
    auto &form = MakeForm();
    EXPECT_TRUE(Messages().empty());
    EXPECT_FALSE(form.Modified());
    EXPECT_EQ(fs::file_size(Path(paths_.TempWavFile)), 0u) << "made anew";
    CloseForm();
  }
}

// The engine reports another version so that startup fails; the leftover WAV and MP3 must survive
// that start and its close unchanged.
TEST_F(RecoveryTest, FailedStartKeepsTheRecordingOfAnEarlierRun) {
  class OtherVersion : public ForwardingEngine {
  public:
    using ForwardingEngine::ForwardingEngine;
    uint32_t GetVersion() override { return 0x02030000; }
  };
  LeaveRecording(1.0, kEndedAt);
  const std::string before = ReadAll(Path(paths_.TempWavFile));
  auto &form = MakeForm(false, std::make_unique<OtherVersion>(audio::CreateAudioEngine()));
  ASSERT_FALSE(form.StartupOk());
  CloseForm();
  EXPECT_EQ(ReadAll(Path(paths_.TempWavFile)), before);
  EXPECT_TRUE(fs::exists(Path(paths_.TempMp3File)));
}

TEST_F(RecoveryTest, SavedAsWavItIsTheRepairedFile) {
  LeaveRecording(2.0, kEndedAt);
  Answer(MsgResult::Yes);
  auto &form = MakeForm();
  const fs::path target = temp_->path() / "gerettet.wav";
  // Filter 1 saves WAV, so the saved file must equal the repaired temporary file byte for byte.
  Save(target, 1);
  EXPECT_EQ(ReadAll(target), ReadAll(Path(paths_.TempWavFile)));
  ExpectExactRecordingWav(target);
  EXPECT_FALSE(form.Modified());
  CloseForm();
  EXPECT_FALSE(fs::exists(Path(paths_.TempWavFile))) << "saved: nothing left to keep";
}

TEST_F(RecoveryTest, SavedAsMp3ItIsEncodedAnewWithItsProgressSpoken) {
  // The usual umask: the encoder's own file would be readable by all.
  const mode_t oldMask = ::umask(022);
  LeaveRecording(5.0, kEndedAt);
  Answer(MsgResult::Yes);
  auto &form = MakeForm();
  shown_.clear();
  const fs::path target = temp_->path() / "gerettet.mp3";
  Save(target, 2);
  EXPECT_TRUE(Messages().empty());
  ASSERT_TRUE(fs::exists(target));
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(form.Mp3Valid());
  // The MP3 is encoded anew into the temporary MP3 path and that file is what gets saved, so both
  // must match.
  EXPECT_EQ(ReadAll(target), ReadAll(Path(paths_.TempMp3File)));
  EXPECT_EQ(fs::status(Path(paths_.TempMp3File)).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write)
      << "private, as the MP3 file of a live recording";
  ::umask(oldMask);
  const int64_t frames = WavFrames(Path(paths_.TempWavFile));
  const int64_t decoded = DecodedFrames(target, temp_->path() / "decoded.wav");
  // An MP3 frame holds 1152 samples, so the decoded length may differ from the WAV by up to one
  // such frame.
  EXPECT_LE(std::abs(frames - decoded), 1152) << frames << " vs " << decoded;

  // Only the spoken progress lines are compared; they come in quarters of the encoding.
  std::vector<QString> progress;
  for (const QString &s : spoken_)
    if (s.endsWith(QStringLiteral("umgewandelt")))
      progress.push_back(s);
  EXPECT_EQ(progress, (std::vector<QString>{
                          QStringLiteral("25% umgewandelt"), QStringLiteral("50% umgewandelt"),
                          QStringLiteral("75% umgewandelt"), QStringLiteral("100% umgewandelt")}));
}

TEST_F(RecoveryTest, EscCancelsTheMp3AndLeavesTheWavAsItWas) {
  // 60 seconds gives 60 × 176400 bytes to encode, enough for the encoding to still be running when
  // Esc arrives.
  LeaveRecording(60.0, kEndedAt); // long enough to be busy when Esc comes
  Answer(MsgResult::Yes);
  auto &form = MakeForm();
  const std::string wavBefore = ReadAll(Path(paths_.TempWavFile));
  shown_.clear();

  // The user presses Esc as soon as the progress is shown.
  bool progressSeen = false;
  // The timer can only fire while Save runs if events are processed while the progress is shown,
  // so progressSeen also shows the window keeps responding.
  QTimer esc;
  esc.setInterval(1);
  QObject::connect(&esc, &QTimer::timeout, [&] {
    auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
    if (!dialog || dialog->objectName() != QStringLiteral("ProgressMp3"))
      return;
    progressSeen = true;
    esc.stop();
    // Esc goes to the focused widget if there is one, as a key press of the user would.
    QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
  });
  esc.start();
  const fs::path target = temp_->path() / "abgebrochen.mp3";
  Save(target, 2);
  // Stopped again in case the progress dialog never appeared.
  esc.stop();

  EXPECT_TRUE(progressSeen);
  EXPECT_TRUE(Messages().empty()) << "a cancel is no failure";
  EXPECT_FALSE(fs::exists(target));
  EXPECT_FALSE(fs::exists(Path(paths_.TempMp3File)));
  // A cancel must also end the encoder process, not only drop its file.
  EXPECT_TRUE(ChildrenNamed("lame").empty());
  EXPECT_EQ(ReadAll(Path(paths_.TempWavFile)), wavBefore);
  EXPECT_TRUE(form.Modified());
  EXPECT_FALSE(form.Mp3Valid());
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(RecoveryTest, SignalsEndTheProgramKeepingWhatIsUnsaved) {
  struct Case {
    const char *name;
    int signalNumber;
    enum { Recording, Stopped, Saved } before;
    bool kept;
  };
  // Only a save leaves nothing to keep, so only then are both temporary files gone after the
  // signal.
  const Case cases[] = {
      {"SIGTERM while recording", SIGTERM, Case::Recording, true},
      {"SIGHUP with an unsaved recording", SIGHUP, Case::Stopped, true},
      {"SIGINT after a save", SIGINT, Case::Saved, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    answers_.clear();
    auto &form = MakeForm();
    // The callback ends the window through EndBySignal, which must ask nothing, as the check on
    // Messages below requires.
    app::TerminationSignals terminationSignals([&form](int) { form.EndBySignal(); });
    ASSERT_TRUE(terminationSignals.Installed());
    PressKey(kStrgA);
    // 176400 bytes is one second of sound, so each case has more than a second recorded.
    ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 176400; }));
    if (c.before != Case::Recording)
      PressKey(kStrgA);
    if (c.before == Case::Saved)
      Save(temp_->path() / "gesichert.wav", 1);

    // The signal goes to this very process; processing events then lets the window react until it
    // is hidden.
    ASSERT_EQ(::kill(::getpid(), c.signalNumber), 0);
    ASSERT_TRUE(ProcessUntil([&] { return !form.isVisible(); }));
    EXPECT_TRUE(Messages().empty()) << "no questions";
    EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
    if (c.before == Case::Recording)
      ExpectExactRecordingWav(Path(paths_.TempWavFile)); // exact, as after a stop
    // The encoder finishes its file in the background; the program's end
    // waits for it, as the process does before it exits.
    form_.reset();
    if (c.before == Case::Recording) {
      const int64_t frames = WavFrames(Path(paths_.TempWavFile));
      const int64_t decoded = DecodedFrames(Path(paths_.TempMp3File), temp_->path() / "d.wav");
      EXPECT_LE(std::abs(frames - decoded), 1152) << frames << " vs " << decoded;
    }
    EXPECT_EQ(fs::exists(Path(paths_.TempWavFile)), c.kept);
    EXPECT_EQ(fs::exists(Path(paths_.TempMp3File)), c.kept);
    if (c.kept) {
      // Ja takes the kept recording over at the next start; Nein at the close deletes it, so the
      // next case starts with no leftover.
      Answer(MsgResult::Yes);
      auto &next = MakeForm();
      ASSERT_EQ(shown_.size(), 1u);
      EXPECT_TRUE(
          shown_[0].text.startsWith(QStringLiteral("Eine nicht gespeicherte Aufnahme vom ")));
      EXPECT_TRUE(next.Modified());
      Answer(MsgResult::No);
      CloseForm();
    }
  }
}

} // namespace
} // namespace tw::test
