// The settings file as the program reads it at start and writes it when it
// closes: defaults, limits, unknown keys, its encoding and files it cannot
// read or write.

#include "AppTestSupport.h"

#include "settings/IniFile.h"
#include "util/SpecialFolders.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSlider>
#include <QStringEncoder>
#include <optional>

namespace tw::test {
namespace {

using settings::TIniFile;
using util::MsgResult;

// The question closing asks when the settings cannot be written. No keeps the window open, Yes
// closes all the same.
const QString kSaveQuestion = QStringLiteral(
    "Die Einstellungen konnten nicht gespeichert werden!\rSoll das Programm trotzdem "
    "geschlossen werden?");

// How the test writes the file: not at all, as UTF-8, as UTF-16 with its
// mark, or as read-only UTF-8.
enum class TFile { None, Utf8, Utf16, ReadOnly };

class SettingsTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    // The music folder is the default save folder. It is created so a fresh start finds it.
    music_ = util::GetSpecialFolderPath(util::CSIDL_MYMUSIC);
    ASSERT_FALSE(music_.isEmpty());
    ASSERT_TRUE(QDir().mkpath(music_));
    // The settings file lives in the temporary folder, which must exist before a case writes to
    // it.
    ASSERT_TRUE(QDir().mkpath(paths_.TempDir));
  }
  QString IniFile() const { return paths_.TempDir + QStringLiteral("Tonwiege.ini"); }
  // Returns an empty array when the file is missing or cannot be opened.
  QByteArray ReadIni() const {
    QFile file(IniFile());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  void WriteIni(TFile kind, const QByteArray &bytes) {
    // The file is made writable first, so a read-only file left by an earlier case can be removed.
    QFile::setPermissions(IniFile(), QFile::ReadOwner | QFile::WriteOwner);
    QFile::remove(IniFile());
    if (kind == TFile::None)
      return;
    QFile file(IniFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    // The file is made read-only for everyone, so the program can read it but not write it back.
    if (kind == TFile::ReadOnly)
      QFile::setPermissions(IniFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
  }
  QFont LabelFont() const { return Widget<QLabel>("LblInputText")->font(); }
  int PlayVolume() const { return Widget<QSlider>("TbVolumeP")->value(); }

  QString music_;
};

TEST_F(SettingsTest, ReadAtStartAndWrittenAtClose) {
  const QString tmp = QString::fromStdString(temp_->path().string());
  struct Case {
    const char *what;
    TFile kind;
    QString text; // %T stands for the test's folder
    std::function<void()> whileOpen;
    // The file as closing wrote it; unset: the file must be as it was.
    std::function<void(const TIniFile &)> written;
    std::vector<QString> messages;
  };
  // The default "<fehlt>" marks a key that is absent, distinct from any written value.
  const auto string = [](const TIniFile &ini, const char *section, const char *key) {
    return ini.ReadString(QString::fromUtf8(section), QString::fromUtf8(key),
                          QStringLiteral("<fehlt>"));
  };
  // The default -999 marks an absent or non-numeric key.
  const auto number = [](const TIniFile &ini, const char *section, const char *key) {
    return ini.ReadInteger(QLatin1String(section), QLatin1String(key), -999);
  };
  const Case cases[] = {
      {"no file",
       TFile::None,
       {},
       [&] {
         // Without a file the window starts maximised and the play volume is 80.
         EXPECT_TRUE(form_->isMaximized());
         EXPECT_EQ(PlayVolume(), 80);
         // Arial, or where it is not installed the face that the system's
         // font configuration shows in its place.
         EXPECT_EQ(LabelFont().family(),
                   QString::fromStdString(
                       tw::test::Run({"fc-match", "-f", "%{family[0]}", "Arial"}).out));
         EXPECT_EQ(LabelFont().pointSize(), 12);
         EXPECT_FALSE(LabelFont().bold());
         const QPalette palette = Widget<QLabel>("LblInputText")->palette();
         EXPECT_EQ(palette.color(QPalette::WindowText), QColor(Qt::black));
         EXPECT_EQ(palette.color(QPalette::Window), QColor(Qt::white));
       },
       [&](const TIniFile &ini) {
         // Closing writes these sections and keys in exactly this order.
         EXPECT_EQ(ini.ReadSections(), QStringList({"MainForm", "Aufnahmedauer", "Pegel"}));
         EXPECT_EQ(ini.ReadSection(QStringLiteral("MainForm")),
                   QStringList({"WindowState", "Height", "Width", "PlayVolume", "RecordVolume",
                                "InitialDir", "FilterIndex", "BackColor", "FontName", "FontSize",
                                "FontColor", "FontCharSet", "FontStyle"}));
         EXPECT_EQ(ini.ReadSection(QStringLiteral("Aufnahmedauer")),
                   QStringList({"Seconds", "SaveFileS", "Filename", "FilterIndex", "AppendFileS",
                                "CloseProgS"}));
         EXPECT_EQ(ini.ReadSection(QStringLiteral("Pegel")),
                   QStringList({"WarnungStilleS", "WarnungUebersteuerungS"}));
         EXPECT_EQ(string(ini, "Pegel", "WarnungStilleS"), QStringLiteral("1"));
         // A maximised window is written as WindowState 2. The minimised case below shows that 1
         // is not kept.
         EXPECT_EQ(number(ini, "MainForm", "WindowState"), 2);
         EXPECT_EQ(number(ini, "MainForm", "PlayVolume"), 80);
         EXPECT_EQ(string(ini, "MainForm", "InitialDir"), music_);
         EXPECT_EQ(number(ini, "MainForm", "FilterIndex"), 1);
         EXPECT_EQ(number(ini, "MainForm", "BackColor"), 0xFFFFFF);
         EXPECT_EQ(string(ini, "MainForm", "FontName"), QStringLiteral("Arial"));
         EXPECT_EQ(number(ini, "MainForm", "FontSize"), 12);
         EXPECT_EQ(number(ini, "MainForm", "FontColor"), 0);
         EXPECT_EQ(number(ini, "MainForm", "FontStyle"), 0);
         EXPECT_EQ(number(ini, "Aufnahmedauer", "Seconds"), 15);
         // The timed save's file defaults to KeinName.wav in the music folder.
         EXPECT_EQ(string(ini, "Aufnahmedauer", "Filename"), music_ + "KeinName.wav");
         EXPECT_EQ(number(ini, "Aufnahmedauer", "FilterIndex"), 1);
         EXPECT_EQ(string(ini, "Aufnahmedauer", "SaveFileS"), QStringLiteral("0"));
       },
       {}},
      {"saved while minimised",
       TFile::Utf8,
       "[MainForm]\nWindowState=1\n",
       [&] { EXPECT_TRUE(form_->isMaximized()); },
       [&](const TIniFile &ini) { EXPECT_EQ(number(ini, "MainForm", "WindowState"), 2); },
       {}},
      {"height 100 is ignored",
       TFile::Utf8,
       "[MainForm]\nWindowState=0\nHeight=100\n",
       [&] {
         EXPECT_FALSE(form_->isMaximized());
         // A stored height of 100 is ignored, so the start size of 900 stays and is written back.
         EXPECT_EQ(form_->height(), 900); // the start size
       },
       [&](const TIniFile &ini) {
         EXPECT_EQ(number(ini, "MainForm", "WindowState"), 0);
         EXPECT_EQ(number(ini, "MainForm", "Height"), 900);
       },
       {}},
      {"height 101 is applied, within the minimum",
       TFile::Utf8,
       "[MainForm]\nWindowState=0\nHeight=101\nWidth=1100\n",
       [&] {
         // A height of 101 is taken, but the form's minimum raises it to 700.
         EXPECT_EQ(form_->height(), 700);
         EXPECT_EQ(form_->width(), 1100);
       },
       [&](const TIniFile &ini) { EXPECT_EQ(number(ini, "MainForm", "Width"), 1100); },
       {}},
      {"a removed save folder falls back to the music folder",
       TFile::Utf8,
       "[MainForm]\nInitialDir=%T/entfernt/\n",
       {},
       [&](const TIniFile &ini) {
         // A save folder that no longer exists is replaced by the music folder, and the timed file
         // follows it.
         EXPECT_EQ(string(ini, "MainForm", "InitialDir"), music_);
         EXPECT_EQ(string(ini, "Aufnahmedauer", "Filename"), music_ + "KeinName.wav");
       },
       {}},
      {"MP3 turns the timed file's extension",
       TFile::Utf8,
       "[Aufnahmedauer]\nFilterIndex=2\nFilename=%T/A/b.wav\n",
       {},
       [&](const TIniFile &ini) {
         // Filter index 2 makes the timed file's extension .mp3.
         EXPECT_EQ(string(ini, "Aufnahmedauer", "Filename"), tmp + "/A/b.mp3");
         EXPECT_EQ(number(ini, "Aufnahmedauer", "FilterIndex"), 2);
       },
       {}},
      {"an unknown file type is WAV",
       TFile::Utf8,
       "[Aufnahmedauer]\nFilterIndex=7\nFilename=%T/b.mp3\n",
       {},
       [&](const TIniFile &ini) {
         // An unknown filter index becomes 1, and the timed file gets .wav.
         EXPECT_EQ(string(ini, "Aufnahmedauer", "Filename"), tmp + "/b.wav");
         EXPECT_EQ(number(ini, "Aufnahmedauer", "FilterIndex"), 1);
       },
       {}},
      {"0 seconds become 1",
       TFile::Utf8,
       "[Aufnahmedauer]\nSeconds=0\n",
       {},
       [&](const TIniFile &ini) { EXPECT_EQ(number(ini, "Aufnahmedauer", "Seconds"), 1); },
       {}},
      {"-5 seconds become 1",
       TFile::Utf8,
       "[Aufnahmedauer]\nSeconds=-5\n",
       {},
       [&](const TIniFile &ini) { EXPECT_EQ(number(ini, "Aufnahmedauer", "Seconds"), 1); },
       {}},
      {"font style 3 is regular",
       TFile::Utf8,
       "[MainForm]\nFontStyle=3\nFontSize=16\n",
       [&] {
         // Style 3 is read as regular, not bold, and written back as 0.
         EXPECT_FALSE(LabelFont().bold());
         EXPECT_EQ(LabelFont().pointSize(), 16);
       },
       [&](const TIniFile &ini) { EXPECT_EQ(number(ini, "MainForm", "FontStyle"), 0); },
       {}},
      {"a key of our own survives",
       TFile::Utf8,
       "; von Hand\n[Eigenes]\nSchlüssel=Wert\n[mainform]\nplayvolume=30\n",
       [&] { EXPECT_EQ(PlayVolume(), 30); },
       [&](const TIniFile &ini) {
         // An unknown section, its key and the leading comment line survive. The section name
         // keeps its lower case, and keys are still matched case-insensitively.
         EXPECT_EQ(string(ini, "Eigenes", "Schlüssel"), QStringLiteral("Wert"));
         EXPECT_EQ(ini.ReadSections(),
                   QStringList({"Eigenes", "mainform", "Aufnahmedauer", "Pegel"}));
         EXPECT_TRUE(ReadIni().startsWith("; von Hand\n[Eigenes]\n"));
       },
       {}},
      {"UTF-16 stays UTF-16",
       TFile::Utf16,
       "[MainForm]\r\nFontSize=14\r\nFontStyle=1\r\n",
       [&] {
         EXPECT_EQ(LabelFont().pointSize(), 14);
         EXPECT_TRUE(LabelFont().bold());
       },
       [&](const TIniFile &ini) {
         // A file read as UTF-16 with a byte order mark is written back the same way.
         EXPECT_EQ(ini.Encoding(), TIniFile::TEncoding::Utf16LeBom);
         EXPECT_TRUE(ReadIni().startsWith("\xFF\xFE[\0M\0"));
         EXPECT_EQ(number(ini, "MainForm", "FontSize"), 14);
         EXPECT_EQ(number(ini, "MainForm", "FontStyle"), 1);
       },
       {}},
      {"a read-only file makes closing ask",
       TFile::ReadOnly,
       "[MainForm]\nPlayVolume=30\n",
       [&] { EXPECT_EQ(PlayVolume(), 30); },
       {},
       {kSaveQuestion, kSaveQuestion}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    QString text = c.text;
    // %T in the case text is replaced with the test's folder before the file is written.
    text.replace(QStringLiteral("%T"), tmp);
    QByteArray bytes = text.toUtf8();
    // For UTF-16 the text is encoded little-endian and preceded by its byte order mark.
    if (c.kind == TFile::Utf16)
      bytes = QByteArray("\xFF\xFE", 2) + QStringEncoder(QStringEncoder::Utf16LE).encode(text);
    WriteIni(c.kind, bytes);
    // A snapshot used by cases that must leave the file untouched.
    const QByteArray before = ReadIni();

    auto &form = MakeForm();
    if (c.whileOpen)
      c.whileOpen();
    // Only the read-only case has no written check. Its first close, answered No, must keep the
    // window, and its second, answered Yes, closes. That is why the question appears twice.
    if (!c.written) {
      Answer(MsgResult::No); // stay
      PressKey(kAltF4);
      EXPECT_TRUE(form.isVisible());
      Answer(MsgResult::Yes); // close all the same
    }
    PressKey(kAltF4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(Messages(), c.messages);
    // The file is loaded as the program wrote it on closing and checked by the case.
    if (c.written) {
      TIniFile ini(IniFile());
      ASSERT_TRUE(ini.Load());
      c.written(ini);
    } else {
      EXPECT_EQ(ReadIni(), before);
    }
    // The form is discarded, so the next case starts the program afresh with its own file.
    CloseForm();
  }
}

// A file the program cannot read is kept aside under a name that says so,
// the start goes on with the defaults and says so once; closing writes a new
// file without asking, and the next start says nothing.
TEST_F(SettingsTest, AnUnreadableFileIsKeptAsideAndTheDefaultsUsed) {
  struct Case {
    const char *what;
    QByteArray bytes;
    const char *suffix; // behind "Tonwiege.ini.unlesbar-<today>"
  };
  const Case cases[] = {
      {"Latin-1, which is no UTF-8",
       QStringLiteral("[MainForm]\nPlayVolume=30\nFontName=Müller\n").toLatin1(), ""},
      // The same day again: the first one kept is not replaced.
      {"a picture, no text at all", QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), "-2"},
  };
  const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    shown_.clear();
    // TFile::Utf8 writes the bytes as given, here bytes that are not valid UTF-8 text.
    WriteIni(TFile::Utf8, c.bytes);
    const QString asideName =
        QStringLiteral("Tonwiege.ini.unlesbar-") + today + QString::fromLatin1(c.suffix);

    auto &form = MakeForm();
    // Exactly one message at start, naming the unreadable file and the name it was kept under.
    EXPECT_EQ(Messages(),
              std::vector<QString>{QStringLiteral("Die Einstellungen in \"%1\" konnten nicht "
                                                  "gelesen werden.\rDie Datei wurde als \"%2\" "
                                                  "aufgehoben; Tonwiege beginnt mit den "
                                                  "Standardeinstellungen.")
                                       .arg(IniFile(), asideName)});
    if (!shown_.empty()) {
      EXPECT_EQ(shown_[0].kind, util::MsgKind::Warning);
    }
    QFile aside(paths_.TempDir + asideName);
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    // The kept file must hold the original bytes unchanged.
    EXPECT_EQ(aside.readAll(), c.bytes) << "kept as it was";
    // The defaults, as on a first start.
    EXPECT_TRUE(form.isMaximized());
    EXPECT_EQ(PlayVolume(), 80);
    EXPECT_EQ(LabelFont().family(),
              QString::fromStdString(
                  tw::test::Run({"fc-match", "-f", "%{family[0]}", "Arial"}).out));

    shown_.clear();
    // The defaults are written on closing with no question, because no readable file was there to
    // protect.
    PressKey(kAltF4);
    EXPECT_FALSE(form.isVisible());
    EXPECT_TRUE(Messages().empty()) << "closing writes a new file without asking";
    CloseForm();
    TIniFile written(IniFile());
    ASSERT_TRUE(written.Load());
    EXPECT_EQ(written.ReadInteger(QStringLiteral("MainForm"), QStringLiteral("PlayVolume"), -1),
              80);

    // The second start reads the new file and shows nothing.
    MakeForm();
    EXPECT_TRUE(Messages().empty()) << "said once";
    CloseForm();
  }
}

TEST_F(SettingsTest, WithoutAMusicFolderTheSaveFolderIsTheHomeFolder) {
  // With the music folder gone, the save folder falls back to the home folder.
  ASSERT_TRUE(QDir(music_).removeRecursively());
  MakeForm();
  CloseForm();
  TIniFile ini(IniFile());
  ASSERT_TRUE(ini.Load());
  // The home folder is written with a trailing slash, and the timed file is KeinName.wav in it.
  EXPECT_EQ(ini.ReadString(QStringLiteral("MainForm"), QStringLiteral("InitialDir"), {}),
            QDir::homePath() + u'/');
  EXPECT_EQ(ini.ReadString(QStringLiteral("Aufnahmedauer"), QStringLiteral("Filename"), {}),
            QDir::homePath() + QStringLiteral("/KeinName.wav"));
}

} // namespace
} // namespace tw::test
