// Saving through the save command: the dialog, the append question, the
// messages in their order, and what the target holds afterwards.

#include "AppTestSupport.h"

#include "util/SaveDialog.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using util::MsgResult;

// Opens the file in binary mode and reads every byte into a string. A file that cannot be opened
// yields an empty string, so a comparison against expected content fails instead of throwing.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Reports whether the folder directly holds a file whose name starts with "twg" and whose
// extension is ".tmp". rfind with position 0 can only match at the start of the name. Tests call
// it after failed or refused saves.
bool HasTempLeftovers(const fs::path &folder) {
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("twg", 0) == 0 && entry.path().extension() == ".tmp")
      return true;
  }
  return false;
}

// One user turn in the save dialog: confirm these files one after the other
// (stopping when the dialog closes), or cancel when none is left.
struct DialogScript {
  // Each pair is a full path and the filter index it is confirmed with. The handler tries them in
  // order until one closes the dialog, and an empty list cancels the dialog.
  std::vector<std::pair<std::string, int>> confirms;
  // Counts every opening of the dialog over the whole test, not per Save call.
  int opened = 0;
  // These hold what the dialog showed at its latest opening. They are recorded before anything is
  // confirmed, so a Save({}) that only cancels still captures the dialog's suggestion.
  QString initialDir, fileName, nameField;
  // The filter index the dialog opened with. In these tests 1 saves the WAV recording and 2 the
  // MP3 one.
  int filterIndex = 0;
};

class SavingTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    // The save command calls this handler instead of showing a dialog. It reads script_ through
    // this, so each turn uses the confirms set just before the key press.
    util::SetSaveDialogHandler([this](util::TSaveDialog &dialog) {
      ++script_.opened;
      script_.initialDir = dialog.InitialDir;
      script_.fileName = dialog.FileName;
      script_.nameField = dialog.NameFieldText();
      script_.filterIndex = dialog.FilterIndex;
      // Confirm is true when the dialog accepts the name and closes. A refused name leaves it
      // open, and the next entry is tried.
      for (const auto &[file, index] : script_.confirms)
        if (dialog.Confirm(QString::fromStdString(file), index))
          return true;
      // No entry closed the dialog, so returning false acts as the user cancelling.
      return false;
    });
  }
  void TearDown() override {
    // The handler is removed before the base teardown, so no later dialog reaches into this
    // fixture after it is gone.
    util::SetSaveDialogHandler(nullptr);
    FormTest::TearDown();
  }
  // Stores the script and presses Ctrl+S. The whole dialog turn, including any message boxes, runs
  // inside PressKey.
  void Save(std::vector<std::pair<std::string, int>> confirms) {
    script_.confirms = std::move(confirms);
    PressKey(kStrgS);
  }
  // Ctrl+A starts recording, the wait lasts until data has arrived, and Ctrl+A stops it. This
  // leaves an unsaved, modified recording. The checks are non-fatal, so the form is still returned
  // when they fail.
  app::TForm1_TW &Recorded() {
    auto &form = MakeForm();
    PressKey(kStrgA);
    EXPECT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 0; }));
    PressKey(kStrgA);
    EXPECT_EQ(form.AudioState(), app::TAudioState::arsIdle);
    return form;
  }
  // Builds a path inside the test's own temporary folder.
  std::string Target(const std::string &name) { return (temp_->path() / name).string(); }
  DialogScript script_;
};

TEST_F(SavingTest, SavesBothFormatsAndRemembersTheLastSave) {
  auto &form = Recorded();
  ASSERT_TRUE(Widget("BtnSave")->isEnabled());
  // Filter index 1 writes the WAV recording, which must match the temporary WAV byte for byte. A
  // successful save clears the modified flag.
  Save({{Target("neu.wav"), 1}});
  EXPECT_EQ(ReadAll(Target("neu.wav")), ReadAll(paths_.TempWavFile.toStdString()));
  EXPECT_FALSE(form.Modified());
  EXPECT_TRUE(Messages().empty());

  Save({{Target("neu"), 2}}); // the filter's extension is added
  EXPECT_EQ(ReadAll(Target("neu.mp3")), ReadAll(paths_.TempMp3File.toStdString()));
  // The next dialog starts in the folder of the previous save, with a trailing slash, and shows
  // that save's name and filter.
  EXPECT_EQ(script_.initialDir, QString::fromStdString(temp_->path().string()) + u'/');
  EXPECT_EQ(script_.fileName, QStringLiteral("neu.wav"));
  EXPECT_EQ(script_.filterIndex, 1);

  // An empty script only cancels, which records what the dialog now offers: the MP3 save from the
  // turn before.
  Save({});
  EXPECT_EQ(script_.fileName, QStringLiteral("neu.mp3"));
  EXPECT_EQ(script_.filterIndex, 2);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(SavingTest, ExistingFileAsksWhetherToAppend) {
  auto &form = Recorded();
  const std::string target = Target("alt.wav");
  // A one-second sine WAV is already there, so confirming this name raises the append question.
  WriteSineWav(target, 1.0);
  const uint32_t oldData = ReadWav(target).dataSize;
  // The recording's own data size: an append must grow the target's data chunk by exactly this
  // many bytes.
  const uint32_t recorded = ReadWav(paths_.TempWavFile.toStdString()).dataSize;

  // Abbrechen keeps the dialog open; cancelling it then saves nothing.
  Answer(MsgResult::Cancel);
  Save({{target, 1}});
  EXPECT_EQ(ReadWav(target).dataSize, oldData);
  EXPECT_TRUE(form.Modified());

  // Yes appends. The data chunk becomes old plus recorded, and the recording counts as saved.
  Answer(MsgResult::Yes);
  Save({{target, 1}});
  EXPECT_EQ(ReadWav(target).dataSize, oldData + recorded);
  EXPECT_FALSE(form.Modified());

  // No overwrites, so the target becomes a plain copy of the recording.
  Answer(MsgResult::No);
  Save({{target, 1}});
  EXPECT_EQ(ReadAll(target), ReadAll(paths_.TempWavFile.toStdString()));

  const QString question =
      QStringLiteral("Die Datei \"%1\" existiert bereits!\rSoll an die bestehende Datei angehängt "
                     "werden?\rJa=Anhängen; Nein=Überschreiben; Abbrechen=Keine Aktion")
          .arg(QString::fromStdString(target));
  // Each of the three saves asked the same question exactly once. Inside message texts, \r
  // separates the lines.
  EXPECT_EQ(Messages(), (std::vector<QString>{question, question, question}));
}

TEST_F(SavingTest, RefusedAppendShowsItsMessageThenTheGenericOne) {
  Recorded();
  const std::string target = Target("mit-anhang.wav");
  WriteSineWav(target, 0.5);
  // Bytes placed after the data chunk make the file one that an append must refuse.
  std::ofstream(target, std::ios::binary | std::ios::app) << "LIST\x04\0\0\0abcd";
  // A snapshot of the file, because the refused append must leave it byte for byte as it was.
  const std::string before = ReadAll(target);
  Answer(MsgResult::Yes);
  Save({{target, 1}});
  EXPECT_EQ(ReadAll(target), before);
  const QString name = QString::fromStdString(target);
  ASSERT_EQ(Messages().size(), 3u); // the question, then two errors
  EXPECT_EQ(Messages()[1], QStringLiteral("Die WAV-Datei \"%1\" enthält nach dem data-Chunk noch "
                                          "weitere Daten/Chunks.\rAnfügen ist aus "
                                          "Sicherheitsgründen nicht möglich.")
                               .arg(name));
  EXPECT_EQ(Messages()[2],
            QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden!").arg(name));
  // The failed append must leave no temporary file behind, and the recording stays unsaved.
  EXPECT_FALSE(HasTempLeftovers(temp_->path()));
  EXPECT_TRUE(form_->Modified());
}

TEST_F(SavingTest, SaveFileFailuresLeaveEverythingAsItWas) {
  auto &form = Recorded();
  const std::string missing = Target("fehlt/neu.wav");
  // SaveFile takes the path, the filter index and whether to append, with no dialog involved. A
  // folder that does not exist fails with one message that carries the reason on its second line.
  EXPECT_FALSE(form.SaveFile(QString::fromStdString(missing), 1, false));
  EXPECT_EQ(Messages(),
            std::vector<QString>{QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert "
                                                "werden!\rDer Ordner existiert nicht.")
                                     .arg(QString::fromStdString(missing))});
  EXPECT_TRUE(form.Modified());
  EXPECT_FALSE(HasTempLeftovers(temp_->path()));

  // An append whose target has gone is a plain save.
  EXPECT_TRUE(form.SaveFile(QString::fromStdString(Target("weg.wav")), 1, true));
  // The plain save that replaced the missing-target append wrote the whole recording.
  EXPECT_EQ(ReadAll(Target("weg.wav")), ReadAll(paths_.TempWavFile.toStdString()));

  // A read-only target named directly (as the timed save does) is replaced
  // and read-only again.
  const std::string readOnly = Target("fest.wav");
  WriteSineWav(readOnly, 0.2);
  // Only the owner and group may read, so an ordinary user cannot write the file in place.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read);
  EXPECT_TRUE(form.SaveFile(QString::fromStdString(readOnly), 1, false));
  EXPECT_EQ(ReadAll(readOnly), ReadAll(paths_.TempWavFile.toStdString()));
  // Masking with fs::perms::all compares only the permission bits. The replaced file must carry
  // exactly the read-only bits it had before.
  EXPECT_EQ(fs::status(readOnly).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::group_read);
}

TEST_F(SavingTest, Mp3AfterADeadEncoderIsRefusedButWavWorks) {
  // MakeForm is used instead of Recorded because the recording must still be running when its
  // encoder is killed.
  auto &form = MakeForm();
  PressKey(kStrgA);
  ASSERT_TRUE(ProcessUntil([&] { return form.RecordedDataBytes() > 0; }));
  // Exactly one child process named lame must be running during the recording, so the one killed
  // is unambiguous.
  const std::vector<int> encoders = ChildrenNamed("lame");
  ASSERT_EQ(encoders.size(), 1u);
  kill(encoders[0], SIGKILL);
  // Losing the encoder ends the recording. The form is given up to 30 s to return to idle.
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == app::TAudioState::arsIdle; }, 30s));
  // Messages shown before this point are dropped, so only the save's own messages are compared.
  shown_.clear();

  // MP3 is asked for. The dialog opened on WAV, the MP3 save is refused with one message, and no
  // file appears.
  Save({{Target("aufnahme.mp3"), 2}});
  EXPECT_EQ(script_.filterIndex, 1) << "the dialog offers the WAV recording";
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Die MP3-Aufnahme ist nicht vollständig und kann nicht gespeichert "
                            "werden!\rBitte speichern Sie die Aufnahme im WAV-Format.")});
  EXPECT_FALSE(fs::exists(Target("aufnahme.mp3")));
  // The WAV recording is intact, so saving it succeeds and clears the modified flag.
  Save({{Target("aufnahme.wav"), 1}});
  EXPECT_TRUE(fs::exists(Target("aufnahme.wav")));
  EXPECT_FALSE(form.Modified());
}

TEST_F(SavingTest, DialogRefusesFoldersMissingFoldersAndReadOnlyFiles) {
  auto &form = Recorded();
  const std::string readOnly = Target("fest.wav");
  WriteSineWav(readOnly, 0.2);
  // Only the owner may read, which makes the file read-only for every user except root.
  fs::permissions(readOnly, fs::perms::owner_read);
  const bool root = geteuid() == 0; // root may write anyway: then it is asked about
  // As root, the read-only file is treated as an existing target. Cancel on the append question
  // keeps the dialog open for the next entry.
  if (root)
    Answer(MsgResult::Cancel);
  // Four tries in one dialog turn: the test folder itself, a name in a missing folder, the
  // read-only file, and finally a valid name. The expected messages contain none for the folder,
  // so that refusal is silent.
  Save({{temp_->path().string(), 1},
        {Target("fehlt/neu.wav"), 1},
        {readOnly, 1},
        {Target("doch.wav"), 1}});
  EXPECT_TRUE(fs::exists(Target("doch.wav")));
  EXPECT_FALSE(form.Modified());
  std::vector<QString> expected{QStringLiteral("Der Ordner \"%1\" existiert nicht!")
                                    .arg(QString::fromStdString(Target("fehlt")))};
  if (!root)
    expected.push_back(QStringLiteral("Die Datei \"%1\" ist schreibgeschützt!\rBitte wählen Sie "
                                      "einen anderen Dateinamen.")
                           .arg(QString::fromStdString(readOnly)));
  else
    expected.push_back(
        QStringLiteral(
            "Die Datei \"%1\" existiert bereits!\rSoll an die bestehende Datei angehängt "
            "werden?\rJa=Anhängen; Nein=Überschreiben; Abbrechen=Keine Aktion")
            .arg(QString::fromStdString(readOnly)));
  EXPECT_EQ(Messages(), expected);
}

// An append that is refused for what the target is says so in its own
// words before the generic box, at once (a pipe nobody writes to included),
// and leaves the target as it was.
TEST_F(SavingTest, RefusedAppendsNameTheirReason) {
  auto &form = Recorded();
  const std::string wavRecording = ReadAll(paths_.TempWavFile.toStdString());
  // A named pipe with mode 0600. Nothing ever writes to it, so anything that opened it for reading
  // would wait.
  ASSERT_EQ(::mkfifo(Target("pipe.wav").c_str(), 0600), 0);
  // A directory whose name carries the MP3 extension.
  fs::create_directories(Target("ordner.mp3"));
  std::ofstream(Target("leer.wav"));
  std::ofstream(Target("text.wav")) << "Dies ist ein Text und keine Aufnahme.";
  std::ofstream(Target("text.mp3")) << "Dies ist ein Text und keine Aufnahme.";
  // The first half of the recording's WAV, so its header promises more data than the file holds.
  std::ofstream(Target("kurz.wav"), std::ios::binary)
      << wavRecording.substr(0, wavRecording.size() / 2);
  // MP3 files of the recording's rates that would not play through.
  ASSERT_TRUE(ProcessUntil([&] { return !form.Mp3Finishing(); }));
  WriteSineWav(Target("ton.wav"), 1.0);
  // lame encodes the sine as mono at 256 kbit/s. The expected reason names stereo MPEG-1 Layer III
  // as the required format.
  ASSERT_EQ(
      test::Run({"lame", "--quiet", "-b", "256", "-m", "m", Target("ton.wav"), Target("mono.mp3")})
          .exitCode,
      0);
  // A complete recording MP3 followed by text that is neither a frame nor a tag.
  std::ofstream(Target("rest.mp3"), std::ios::binary)
      << ReadAll(paths_.TempMp3File.toStdString()) << "kein Frame, kein Tag";
  struct Case {
    std::string name;
    int filterIndex;
    const char *reason; // %1: the file
  };
  const Case cases[] = {
      {"pipe.wav", 1,
       "\"%1\" ist keine gewöhnliche Datei, sondern ein Ordner, ein Gerät oder eine Pipe!\rDie "
       "Datei kann nicht angehängt werden."},
      {"ordner.mp3", 2,
       "\"%1\" ist keine gewöhnliche Datei, sondern ein Ordner, ein Gerät oder eine Pipe!\rDie "
       "Datei kann nicht angehängt werden."},
      {"leer.wav", 1, "Die Datei \"%1\" ist leer!\rDie Datei kann nicht angehängt werden."},
      {"text.wav", 1,
       "Die Datei \"%1\" ist keine WAV-Datei!\rDie Datei kann nicht angehängt werden."},
      {"text.mp3", 2,
       "Die Datei \"%1\" ist keine MP3-Datei!\rDie Datei kann nicht angehängt werden."},
      {"kurz.wav", 1,
       "Die Datei \"%1\" ist beschädigt oder unvollständig!\rDie Datei kann nicht angehängt "
       "werden."},
      {"mono.mp3", 2,
       "Das MP3-Format von \"%1\" stimmt nicht mit der Aufnahme überein!\rBenötigt: MPEG-1 "
       "Layer III, Stereo\rDie Datei kann nicht angehängt werden."},
      {"rest.mp3", 2,
       "Die MP3-Datei \"%1\" enthält nach dem letzten Frame noch Daten, die weder Frames noch "
       "bekannte Tags sind.\rAnfügen ist aus Sicherheitsgründen nicht möglich."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    shown_.clear();
    const QString name = QString::fromStdString(Target(c.name));
    // Only regular files are read for the snapshot, because reading the pipe would block and a
    // directory has no content.
    const std::string before = fs::is_regular_file(Target(c.name)) ? ReadAll(Target(c.name)) : "";
    // Every case is an append that must fail and show its own reason first, then the generic save
    // failure.
    EXPECT_FALSE(form.SaveFile(name, c.filterIndex, true));
    EXPECT_EQ(Messages(),
              (std::vector<QString>{
                  QString::fromUtf8(c.reason).arg(name),
                  QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden!").arg(name)}));
    if (fs::is_regular_file(Target(c.name))) {
      EXPECT_EQ(ReadAll(Target(c.name)), before);
    }
    // A refused append leaves the recording unsaved.
    EXPECT_TRUE(form.Modified());
  }
  EXPECT_FALSE(HasTempLeftovers(temp_->path()));
}

// The program's own temporary files are no target, under whatever name
// they are reached: the dialog refuses them and stays open, and a save
// naming one directly (as the timed save does) fails.  Recording and
// playback keep working on the one file.
TEST_F(SavingTest, TemporaryRecordingFilesAreNeverATarget) {
  auto &form = Recorded();
  // Waits for the MP3 to be finished, so both temporary files keep stable content for the
  // before/after comparison.
  ASSERT_TRUE(ProcessUntil([&] { return !form.Mp3Finishing(); }));
  const std::string wav = paths_.TempWavFile.toStdString();
  const std::string mp3 = paths_.TempMp3File.toStdString();
  // A hard link gives the WAV recording a second name. The final link count of 2 shows that the
  // links still point at the same file.
  fs::create_hard_link(wav, Target("verweis.wav"));
  // A symbolic link to the MP3 recording, reached through an ordinary-looking .mp3 name.
  fs::create_symlink(mp3, Target("verknuepfung.mp3"));
  struct Case {
    const char *what;
    std::string target;
    int filterIndex;
    bool append;
  };
  const Case cases[] = {
      {"the WAV recording", wav, 1, false},
      {"the MP3 recording", mp3, 2, false},
      {"the WAV recording, appended to", wav, 1, true},
      {"a second name of the WAV recording", Target("verweis.wav"), 1, false},
      {"a link to the MP3 recording", Target("verknuepfung.mp3"), 2, true},
  };
  const std::string wavBefore = ReadAll(wav), mp3Before = ReadAll(mp3);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    const QString name = QString::fromStdString(c.target);
    const QString refusal = QStringLiteral("Die Datei \"%1\" ist eine temporäre Datei des "
                                           "Tonwiege!\rSie kann nicht als Ziel gewählt werden.")
                                .arg(name);
    // Only targets not ending in ".tmp" go through the dialog. The rest are tried with SaveFile
    // alone.
    if (fs::path(c.target).extension() != ".tmp") {
      // (A name ending in ".tmp" gets the type's extension in the dialog.)
      Save({{c.target, c.filterIndex}});
      EXPECT_EQ(Messages(), std::vector<QString>{refusal});
      // The refusal in the dialog is shown as a warning.
      EXPECT_TRUE(!shown_.empty() && shown_[0].kind == util::MsgKind::Warning);
      EXPECT_TRUE(form.Modified());
      shown_.clear();
    }
    // Naming the file directly fails with the same refusal, followed by the generic failure.
    EXPECT_FALSE(form.SaveFile(name, c.filterIndex, c.append));
    EXPECT_EQ(Messages(),
              (std::vector<QString>{
                  refusal,
                  QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden!").arg(name)}));
    // No refused attempt may change either recording.
    EXPECT_EQ(ReadAll(wav), wavBefore);
    EXPECT_EQ(ReadAll(mp3), mp3Before);
  }
  // Still one recording: what plays is what is saved.
  EXPECT_EQ(fs::hard_link_count(wav), 2u);
  // Ctrl+W starts playback, which must still work on the WAV recording. The second press stops it
  // before saving.
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), app::TAudioState::arsPlaying);
  PressKey(kStrgW);
  Save({{Target("richtig.wav"), 1}});
  EXPECT_EQ(ReadAll(Target("richtig.wav")), wavBefore);
}

// The extension the user types decides the format, whatever type the
// dialog still shows from the last save, and the name is kept as typed.
TEST_F(SavingTest, TypedExtensionDecidesTheFormat) {
  Recorded();
  // Saving as MP3 first makes the dialog show the MP3 type at its next opening.
  Save({{Target("erst"), 2}});
  ASSERT_TRUE(fs::exists(Target("erst.mp3")));
  const std::string wav = ReadAll(paths_.TempWavFile.toStdString());
  const std::string mp3 = ReadAll(paths_.TempMp3File.toStdString());

  // A typed .wav wins over the MP3 filter the dialog still shows, so the WAV recording is written.
  Save({{Target("close.wav"), 2}});
  EXPECT_EQ(ReadAll(Target("close.wav")), wav);
  Save({});
  EXPECT_EQ(script_.filterIndex, 1) << "the type follows the typed extension";
  // An upper-case .MP3 typed under the WAV filter writes the MP3 recording under exactly that
  // name, with no extension added.
  Save({{Target("x.MP3"), 1}});
  EXPECT_EQ(ReadAll(Target("x.MP3")), mp3);
  EXPECT_FALSE(fs::exists(Target("x.mp3")));
  EXPECT_FALSE(fs::exists(Target("x.MP3.wav")));
  EXPECT_TRUE(Messages().empty());
}

// Before the first save the dialog offers the recording's start as a name,
// with the extension of the type it shows.
TEST_F(SavingTest, DialogSuggestsTheRecordingsStartAsName) {
  // The suggested name has minute precision, and recording may cross a minute boundary. The times
  // before and after are both accepted.
  const QDateTime before = QDateTime::currentDateTime();
  Recorded();
  const QDateTime after = QDateTime::currentDateTime();
  Save({});
  const auto suggestion = [](const QDateTime &at) {
    return QStringLiteral("Aufnahme ") + at.toString(QStringLiteral("yyyy-MM-dd HH-mm")) +
           QStringLiteral(".wav");
  };
  EXPECT_TRUE(script_.nameField == suggestion(before) || script_.nameField == suggestion(after))
      << script_.nameField.toStdString();
  // Before the first save the dialog has no file name. The suggestion is only in the name field.
  EXPECT_TRUE(script_.fileName.isEmpty());
  // Confirming what the field offers saves under that name.
  Save({{(temp_->path() / script_.nameField.toStdString()).string(), 1}});
  EXPECT_TRUE(fs::exists(temp_->path() / script_.nameField.toStdString()));
  Save({});
  // After a save the name field shows the last saved file's name.
  EXPECT_EQ(script_.nameField, QFileInfo(script_.fileName).fileName()) << "the last save";
}

TEST_F(SavingTest, ClosingWithAnUnsavedRecordingAndACancelledDialogStaysOpen) {
  auto &form = Recorded();
  Answer(MsgResult::Yes); // save first: the dialog opens and is cancelled
  // Alt+F4 with an unsaved recording asks whether to save. Yes opens the dialog, which the empty
  // script cancels.
  PressKey(kAltF4);
  EXPECT_EQ(script_.opened, 1);
  EXPECT_TRUE(form.isVisible());
  Answer(MsgResult::Yes); // this time the file is chosen
  // confirms is set directly because the dialog opens from the close question, not from Ctrl+S.
  script_.confirms = {{Target("beim-schliessen.wav"), 1}};
  PressKey(kAltF4);
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(fs::exists(Target("beim-schliessen.wav")));
}

} // namespace
} // namespace tw::test
