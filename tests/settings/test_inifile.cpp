// The settings file: reading with defaults, case-blind names, kept unknown
// lines, encodings by byte-order mark, safe storing, and the limits and the
// file-name rule the main window applies to what it reads.

#include "SettingsTestSupport.h"
#include "TestSupport.h"

#include "settings/IniFile.h"
#include "settings/IniKeys.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStringEncoder>

#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tw::settings::TIniFile;
using tw::test::TempFolder;
using tw::test::settings::FolderEntries;

// Builds UTF-16 little-endian file bytes: the two mark bytes come first, then the encoded text, so
// a case can feed or expect a file that starts with its byte-order mark.
QByteArray Utf16Le(const QString &AText) {
  QStringEncoder encoder(QStringConverter::Utf16LE);
  return QByteArray("\xFF\xFE") + QByteArray(encoder.encode(AText));
}

// Same as Utf16Le but big-endian, with the two mark bytes in the other order.
QByteArray Utf16Be(const QString &AText) {
  QStringEncoder encoder(QStringConverter::Utf16BE);
  return QByteArray("\xFE\xFF") + QByteArray(encoder.encode(AText));
}

// UTF-8 bytes led by the three-byte mark, for cases where the mark must be skipped on reading and
// kept on writing.
QByteArray Utf8Bom(const QString &AText) { return QByteArray("\xEF\xBB\xBF") + AText.toUtf8(); }

// Takes the text only up to its first zero byte, so data holding zeros must be built with an
// explicit length instead.
QByteArray Bytes(const char *AText) { return QByteArray(AText); }

// Goes through std::string so every byte, zeros and marks included, comes back unchanged.
QByteArray ReadBytes(const fs::path &AFile) {
  return QByteArray::fromStdString(tw::test::settings::ReadFileText(AFile));
}

void WriteBytes(const fs::path &AFile, const QByteArray &ABytes) {
  tw::test::settings::WriteFileText(AFile, ABytes.toStdString());
}

QString Name(const fs::path &AFile) { return QString::fromStdString(AFile.string()); }

// ---------------------------------------------------------------------------

enum class Kind { Int, Bool, String };

// One reading case: the bytes are loaded as they are, one key is read by its kind, and the result
// is turned into text so all kinds compare the same way.
struct ReadCase {
  const char *what;
  QByteArray file;
  const char *section;
  const char *key;
  Kind kind;
  int defaultValue; // Int and Bool; String reads with "<default>"
  QString expected; // Int as decimal, Bool as "1"/"0"
};

TEST(IniFileRead, ValuesDefaultsAndEncodings) {
  const QString umlauts = QStringLiteral("Grüße ä");
  // Integers take only full decimal text within 32 bits, with spaces around it allowed. 2147483648
  // is one above the largest int and falls back to 7, while -2147483648 is the smallest and is
  // read. Booleans are true for any integer but 0, and text that is no integer gives the default.
  // A duplicate section or key yields its first occurrence.
  const ReadCase cases[] = {
      {"section and key names without case", Bytes("[MAINFORM]\nwindowstate=0\n"), "MainForm",
       "WindowState", Kind::Int, 2, "0"},
      {"missing key", Bytes("[MainForm]\nWidth=5\n"), "MainForm", "Height", Kind::Int, -1, "-1"},
      {"missing section", Bytes("[MainForm]\nSeconds=5\n"), "Aufnahmedauer", "Seconds", Kind::Int,
       15, "15"},
      {"no integer", Bytes("[A]\nk=abc\n"), "A", "k", Kind::Int, 7, "7"},
      {"integer with text behind", Bytes("[A]\nk=12abc\n"), "A", "k", Kind::Int, 7, "7"},
      {"empty integer", Bytes("[A]\nk=\n"), "A", "k", Kind::Int, 7, "7"},
      {"hexadecimal is no decimal", Bytes("[A]\nk=0x10\n"), "A", "k", Kind::Int, 7, "7"},
      {"spaces around an integer", Bytes("[A]\nk= 42 \n"), "A", "k", Kind::Int, 7, "42"},
      {"negative integer", Bytes("[A]\nk=-5\n"), "A", "k", Kind::Int, 7, "-5"},
      {"beyond 32 bits", Bytes("[A]\nk=2147483648\n"), "A", "k", Kind::Int, 7, "7"},
      {"smallest 32-bit integer", Bytes("[A]\nk=-2147483648\n"), "A", "k", Kind::Int, 7,
       "-2147483648"},
      {"Boolean 1", Bytes("[A]\nb=1\n"), "A", "b", Kind::Bool, 0, "1"},
      {"Boolean any non-zero", Bytes("[A]\nb=5\n"), "A", "b", Kind::Bool, 0, "1"},
      {"Boolean negative", Bytes("[A]\nb=-1\n"), "A", "b", Kind::Bool, 0, "1"},
      {"Boolean 0", Bytes("[A]\nb=0\n"), "A", "b", Kind::Bool, 1, "0"},
      {"Boolean invalid", Bytes("[A]\nb=ja\n"), "A", "b", Kind::Bool, 1, "1"},
      {"Boolean missing", Bytes("[A]\n"), "A", "b", Kind::Bool, 0, "0"},
      {"string is the rest of the line", Bytes("[A]\nFontName= Arial Black \n"), "A", "FontName",
       Kind::String, 0, " Arial Black "},
      {"string behind the first '='", Bytes("[A]\nk=a=b\n"), "A", "k", Kind::String, 0, "a=b"},
      {"empty string is a value", Bytes("[A]\nk=\n"), "A", "k", Kind::String, 0, ""},
      {"missing string", Bytes("[A]\n"), "A", "k", Kind::String, 0, "<default>"},
      {"CR LF line breaks", Bytes("[A]\r\nk=v\r\n"), "A", "k", Kind::String, 0, "v"},
      {"no line break at the end", Bytes("[A]\nk=v"), "A", "k", Kind::String, 0, "v"},
      {"spaces around names", Bytes("  [ A ]  \n k = 3\n"), "A", "k", Kind::Int, 0, "3"},
      {"a key above the first section belongs to none", Bytes("k=1\n[A]\n"), "A", "k", Kind::String,
       0, "<default>"},
      {"the first of two equal sections", Bytes("[A]\nk=1\n[a]\nk=2\n"), "A", "k", Kind::Int, 0,
       "1"},
      {"the first of two equal keys", Bytes("[A]\nk=1\nK=2\n"), "A", "k", Kind::Int, 0, "1"},
      {"a comment is no key", Bytes("[A]\n;k=1\n"), "A", "k", Kind::Int, 9, "9"},
      {"UTF-8 without mark", QStringLiteral("[A]\nk=%1\n").arg(umlauts).toUtf8(), "A", "k",
       Kind::String, 0, umlauts},
      {"UTF-8 with mark", Utf8Bom(QStringLiteral("[A]\nk=%1\n").arg(umlauts)), "A", "k",
       Kind::String, 0, umlauts},
      {"UTF-16 little endian with mark", Utf16Le(QStringLiteral("[A]\r\nk=%1\r\n").arg(umlauts)),
       "A", "k", Kind::String, 0, umlauts},
      {"UTF-16 big endian with mark", Utf16Be(QStringLiteral("[A]\nk=%1\n").arg(umlauts)), "A", "k",
       Kind::String, 0, umlauts},
  };
  // Each case loads into a fresh object, so no case sees values left by another.
  for (const ReadCase &c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini;
    ASSERT_TRUE(ini.LoadFromBytes(c.file));
    const QString section = QString::fromUtf8(c.section);
    const QString key = QString::fromUtf8(c.key);
    QString got;
    switch (c.kind) {
    case Kind::Int:
      got = QString::number(ini.ReadInteger(section, key, c.defaultValue));
      break;
    case Kind::Bool:
      // The Int default doubles as the Bool default: any non-zero number counts as true.
      got = ini.ReadBool(section, key, c.defaultValue != 0) ? QStringLiteral("1")
                                                            : QStringLiteral("0");
      break;
    case Kind::String:
      got = ini.ReadString(section, key, QStringLiteral("<default>"));
      break;
    }
    // In expected, "<default>" marks a key read as absent, which an empty value is not: "k="
    // yields the empty string.
    EXPECT_EQ(got.toStdString(), c.expected.toStdString());
  }
}

// ---------------------------------------------------------------------------

struct WriteCase {
  const char *what;
  QByteArray before;
  // Changes applied to the loaded object; the empty lambda checks that loading and saving alone
  // keep every byte, comments and spacing included.
  std::function<void(TIniFile &)> write;
  QByteArray after;
};

TEST(IniFileWrite, KeepsWhatItDoesNotKnowAndTheEncoding) {
  // A new key goes after the last key of its section, before the blank and comment lines that
  // follow it. A new section follows one blank line, and the file's own line break is kept. Line
  // breaks in a value become spaces: "x\r\n[B]\ny=1" turns into "x  [B] y=1", with CR and LF each
  // giving one space.
  const WriteCase cases[] = {
      {"a file only read is written back as it was",
       Bytes("; Kommentar\n  [A]  \n k = v \n#c\n\n[B]\nx=1\n"), [](TIniFile &) {},
       Bytes("; Kommentar\n  [A]  \n k = v \n#c\n\n[B]\nx=1\n")},
      {"unknown sections and keys keep their places; a known key changes in its line",
       Bytes("; Kommentar\n[Andere]\nX=1\n\n[MainForm]\nZuerst=a\nwindowstate=0\nFremd=b\n\n"
             "[Ende]\nY=2\n"),
       [](TIniFile &ini) {
         // Section and key both match regardless of case, so the existing line keeps its spelling
         // "windowstate" and only its value changes.
         ini.WriteInteger("MAINFORM", "WindowState", 2);
         // PlayVolume is new to the section, so it lands behind Fremd and before the blank line
         // that parts the section from [Ende].
         ini.WriteInteger("MainForm", "PlayVolume", 80);
       },
       Bytes("; Kommentar\n[Andere]\nX=1\n\n[MainForm]\nZuerst=a\nwindowstate=2\nFremd=b\n"
             "PlayVolume=80\n\n[Ende]\nY=2\n")},
      {"a new file: keys in the order written, sections apart, no mark", QByteArray(),
       [](TIniFile &ini) {
         // Within each section, keys keep the order of their first write, so Width follows Height
         // even though Aufnahmedauer was written between them.
         ini.WriteInteger("MainForm", "WindowState", 2);
         ini.WriteInteger("MainForm", "Height", -1);
         ini.WriteInteger("Aufnahmedauer", "Seconds", 15);
         // Booleans are stored as 0 and 1.
         ini.WriteBool("Aufnahmedauer", "SaveFileS", false);
         ini.WriteInteger("MainForm", "Width", -1);
         ini.WriteBool("Aufnahmedauer", "CloseProgS", true);
       },
       Bytes("[MainForm]\nWindowState=2\nHeight=-1\nWidth=-1\n\n[Aufnahmedauer]\nSeconds=15\n"
             "SaveFileS=0\nCloseProgS=1\n")},
      {"UTF-16 little endian stays UTF-16 with its mark",
       Utf16Le(QStringLiteral("[MainForm]\r\nFontName=Arial\r\n")),
       [](TIniFile &ini) {
         // The new value holds non-ASCII text, which comes out as expected only if the file is
         // written back as UTF-16 with its mark.
         ini.WriteString("MainForm", "FontName", QStringLiteral("Schrift Grüße"));
       },
       Utf16Le(QStringLiteral("[MainForm]\r\nFontName=Schrift Grüße\r\n"))},
      {"UTF-16 big endian stays UTF-16 with its mark", Utf16Be(QStringLiteral("[A]\nk=1\n")),
       [](TIniFile &ini) { ini.WriteString("A", "n", QStringLiteral("ö")); },
       Utf16Be(QStringLiteral("[A]\nk=1\nn=ö\n"))},
      {"UTF-8 keeps its mark", Utf8Bom(QStringLiteral("[A]\nk=1\n")),
       [](TIniFile &ini) { ini.WriteString("A", "k", QStringLiteral("ä")); },
       Utf8Bom(QStringLiteral("[A]\nk=ä\n"))},
      {"CR LF stays for new lines", Bytes("[A]\r\nk=1\r\n"),
       [](TIniFile &ini) { ini.WriteInteger("B", "x", 1); },
       Bytes("[A]\r\nk=1\r\n\r\n[B]\r\nx=1\r\n")},
      {"a new key goes behind the last key, before comments of the next section",
       Bytes("[A]\nk=1\n; zu B\n[B]\n"), [](TIniFile &ini) { ini.WriteInteger("a", "n", 2); },
       Bytes("[A]\nk=1\nn=2\n; zu B\n[B]\n")},
      {"a value cannot start a new line", Bytes("[A]\n"),
       [](TIniFile &ini) { ini.WriteString("A", "k", QStringLiteral("x\r\n[B]\ny=1")); },
       Bytes("[A]\nk=x  [B] y=1\n")},
  };
  for (const WriteCase &c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini;
    // An empty byte array loads as an empty file; saving it then writes no mark, as the new-file
    // case expects.
    ASSERT_TRUE(ini.LoadFromBytes(c.before));
    c.write(ini);
    EXPECT_EQ(ini.SaveToBytes().toStdString(), c.after.toStdString());
  }
}

// Values survive a save and load even when names are read in other case. ReadSections and
// ReadSection list names in first-write order and in their written spelling.
TEST(IniFileWrite, ValuesWrittenReadBack) {
  TIniFile ini;
  ini.WriteString("MainForm", "InitialDir", QStringLiteral("/home/u/Musik/"));
  // 0xFFFFFF is 16777215, which is what is read back.
  ini.WriteInteger("MainForm", "BackColor", 0xFFFFFF);
  ini.WriteBool("Aufnahmedauer", "AppendFileS", true);
  TIniFile back;
  ASSERT_TRUE(back.LoadFromBytes(ini.SaveToBytes()));
  EXPECT_EQ(back.ReadString("mainform", "initialdir", {}), QStringLiteral("/home/u/Musik/"));
  EXPECT_EQ(back.ReadInteger("MainForm", "BackColor", 0), 16777215);
  EXPECT_TRUE(back.ReadBool("Aufnahmedauer", "AppendFileS", false));
  EXPECT_EQ(back.ReadSections(), QStringList({"MainForm", "Aufnahmedauer"}));
  EXPECT_EQ(back.ReadSection("MainForm"), QStringList({"InitialDir", "BackColor"}));
}

// ---------------------------------------------------------------------------

TEST(IniFileLoad, FailsOnlyForAFileThatExistsButCannotBeReadOrDecoded) {
  TempFolder tmp;
  const fs::path file = tmp / "Tonwiege.ini";
  struct Case {
    const char *what;
    std::function<void()> make;
    bool loads;
  };
  // Only a missing or empty file loads with success. Anything in the file's place that cannot be
  // opened as a plain file, read or decoded makes Load fail.
  const Case cases[] = {
      {"no file", [] {}, true},
      {"empty file", [&] { WriteBytes(file, {}); }, true},
      {"invalid UTF-8", [&] { WriteBytes(file, Bytes("[A]\nk=\xC3\x28\n")); }, false},
      {"UTF-8 cut inside a character", [&] { WriteBytes(file, Bytes("[A]\nk=\xE2\x82")); }, false},
      {"UTF-16 of odd length",
       [&] { WriteBytes(file, Utf16Le(QStringLiteral("[A]\n")) + QByteArray("k", 1)); }, false},
      {"UTF-16 with a lone surrogate",
       [&] {
         // The length 10 is given explicitly because the bytes hold zeros, which would cut the
         // text short otherwise.
         WriteBytes(file, QByteArray("\xFF\xFE"
                                     "k\0=\0\x00\xD8\n\0",
                                     10));
       },
       false},
      {"a folder in the file's place", [&] { fs::create_directory(file); }, false},
      {"a pipe in the file's place", [&] { ::mkfifo(file.c_str(), 0600); }, false},
      // The settings are the program's own file, not what a link points to.
      {"a link in the file's place",
       [&] {
         WriteBytes(tmp / "anderswo.ini", Bytes("[A]\nk=1\n"));
         // The link points to a readable file, so the failure comes from the link itself and not
         // from its target.
         fs::create_symlink(tmp / "anderswo.ini", file);
       },
       false},
      {"a file too large to be settings",
       [&] {
         WriteBytes(file, Bytes("[A]\n"));
         // The content stays small; only the size, one byte past the limit, makes the load fail.
         fs::resize_file(file, TIniFile::kMaxFileBytes + 1);
       },
       false},
      {"a file we may not read",
       [&] {
         WriteBytes(file, Bytes("[A]\nk=1\n"));
         fs::permissions(file, fs::perms::none);
       },
       ::geteuid() == 0}, // full rights read it anyway
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    std::error_code ec;
    // Clears whatever the previous case left, whether a file, folder, pipe or link; the error code
    // keeps a missing path from throwing.
    fs::remove_all(file, ec);
    c.make();
    TIniFile ini(Name(file));
    EXPECT_EQ(ini.Load(), c.loads);
    if (!c.loads) {
      // A failed load must not leave partial contents behind.
      EXPECT_TRUE(ini.ReadSections().isEmpty());
    }
  }
  // A file where its folder should be: there is no settings file either.
  WriteBytes(tmp / "kein-ordner", Bytes("x"));
  // The path runs through a plain file, so nothing can exist there; this counts like a missing
  // file, not as a failure.
  TIniFile underAFile(Name(tmp / "kein-ordner" / "Tonwiege.ini"));
  EXPECT_TRUE(underAFile.Load());
}

TEST(IniFileStore, ReplacesTheFileWholeAndKeepsHandWrittenKeys) {
  TempFolder tmp;
  const fs::path file = tmp / "Tonwiege.ini";
  WriteBytes(file, Bytes("[MainForm]\nWindowState=0\n\n[Eigenes]\nVonHand=ja\n"));
  {
    TIniFile ini(Name(file));
    ASSERT_TRUE(ini.Load());
    ini.WriteInteger("MainForm", "WindowState", 2);
    ini.WriteInteger("Aufnahmedauer", "Seconds", 30);
    // Store rewrites the whole file: WindowState changes in its line, the hand-written section
    // stays, and the new section is appended after a blank line.
    ASSERT_TRUE(ini.Store());
  }
  EXPECT_EQ(ReadBytes(file).toStdString(), "[MainForm]\nWindowState=2\n\n[Eigenes]\nVonHand=ja\n"
                                           "\n[Aufnahmedauer]\nSeconds=30\n");
  // Only the settings file remains in the folder, so storing leaves no extra file beside it.
  EXPECT_EQ(FolderEntries(tmp.path()), std::vector<std::string>{"Tonwiege.ini"});

  // A new file in an existing folder; UTF-16 kept on disk.
  const fs::path wide = tmp / "wide.ini";
  WriteBytes(wide, Utf16Le(QStringLiteral("[A]\r\nk=1\r\n")));
  TIniFile ini(Name(wide));
  ASSERT_TRUE(ini.Load());
  // The encoding found by Load is the one Store writes again, mark and CR LF included.
  EXPECT_EQ(ini.Encoding(), TIniFile::TEncoding::Utf16LeBom);
  ini.WriteString("A", "k", QStringLiteral("ü"));
  ASSERT_TRUE(ini.Store());
  EXPECT_EQ(ReadBytes(wide), Utf16Le(QStringLiteral("[A]\r\nk=ü\r\n")));
}

TEST(IniFileStore, FailsAndLeavesTheFileAsItWas) {
  TempFolder tmp;
  const fs::path file = tmp / "Tonwiege.ini";
  const QByteArray before = Bytes("[MainForm]\nWindowState=0\n");
  struct Case {
    const char *what;
    fs::path target;
    std::function<void()> make;
  };
  // The cases run without cleanup between them, so each one uses its own target path.
  const Case cases[] = {
      {"read-only file", file,
       [&] {
         WriteBytes(file, before);
         // With no write bit for the owner, replacing the file must fail.
         fs::permissions(file, fs::perms::owner_read | fs::perms::group_read);
       }},
      {"missing folder", tmp / "fehlt" / "Tonwiege.ini", [] {}},
      {"a folder in the file's place", tmp / "ordner.ini",
       [&] { fs::create_directory(tmp / "ordner.ini"); }},
      // Replacing through a link would replace the file it points to.
      {"a link in the file's place", tmp / "verweis.ini",
       [&] {
         WriteBytes(tmp / "ziel.ini", before);
         // The link points to a file holding the old content; afterwards the target's bytes and
         // the link itself must both be unchanged.
         fs::create_symlink(tmp / "ziel.ini", tmp / "verweis.ini");
       }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    TIniFile ini(Name(c.target));
    ini.WriteInteger("MainForm", "WindowState", 2);
    // Each case first writes a change, so Store has content to write.
    EXPECT_FALSE(ini.Store());
  }
  EXPECT_EQ(ReadBytes(file), before);
  EXPECT_EQ(ReadBytes(tmp / "ziel.ini"), before);
  EXPECT_TRUE(fs::is_symlink(tmp / "verweis.ini"));
  // No new entries appear: a failed Store creates neither the missing folder nor any other file.
  EXPECT_EQ(FolderEntries(tmp.path()),
            (std::vector<std::string>{"Tonwiege.ini", "ordner.ini", "verweis.ini", "ziel.ini"}));
}

// ---------------------------------------------------------------------------
// What the main window applies when it reads the file.

TEST(IniKeys, MainFormLimits) {
  namespace mf = tw::settings::mainform;
  using tw::settings::ReadIniKey;
  TempFolder tmp;
  const QString music = QStringLiteral("/home/u/Musik/");
  const QString existing = Name(tmp.path());
  struct Case {
    const char *what;
    QString file;
    std::function<QString(const TIniFile &)> apply;
    QString expected;
  };
  // WindowState 0 gives normal, while a missing key or 1 gives maximiert.
  const auto normal = [](const TIniFile &ini) {
    return mf::IsNormalWindowState(ReadIniKey(ini, mf::WindowState)) ? QStringLiteral("normal")
                                                                     : QStringLiteral("maximiert");
  };
  // A size is applied only above 100: Height=100 gives bleibt, while 101 is used.
  const auto height = [](const TIniFile &ini) {
    const int px = ReadIniKey(ini, mf::Height);
    return mf::IsAppliedWindowSize(px) ? QString::number(px) : QStringLiteral("bleibt");
  };
  // 1 gives bold; 3 or a missing key gives regular.
  const auto bold = [](const TIniFile &ini) {
    return mf::IsBoldFontStyle(ReadIniKey(ini, mf::FontStyle)) ? QStringLiteral("fett")
                                                               : QStringLiteral("normal");
  };
  // The volume is clamped to 0..100, so 150 gives 100 and -3 gives 0; a missing key reads as 80.
  const auto volume = [](const TIniFile &ini) {
    return QString::number(mf::LimitVolume(ReadIniKey(ini, mf::PlayVolume)));
  };
  // Falls back to the music folder when the key is missing or names a folder that no longer
  // exists; an existing folder is returned exactly as read, with no slash added.
  const auto initialDir = [&](const TIniFile &ini) {
    return mf::ResolveInitialDir(ReadIniKey(ini, mf::InitialDir), music);
  };
  const Case cases[] = {
      {"no WindowState: maximised", "", normal, "maximiert"},
      {"WindowState=0: normal", "WindowState=0", normal, "normal"},
      {"WindowState=1 (saved minimised): maximised", "WindowState=1", normal, "maximiert"},
      {"no Height: kept", "", height, "bleibt"},
      {"Height=100: ignored", "Height=100", height, "bleibt"},
      {"Height=101: applied", "Height=101", height, "101"},
      {"no FontStyle: regular", "", bold, "normal"},
      {"FontStyle=1: bold", "FontStyle=1", bold, "fett"},
      {"FontStyle=3: regular", "FontStyle=3", bold, "normal"},
      {"no PlayVolume: 80", "", volume, "80"},
      {"PlayVolume above 100", "PlayVolume=150", volume, "100"},
      {"PlayVolume below 0", "PlayVolume=-3", volume, "0"},
      {"FontCharSet: its low 8 bits", "FontCharSet=460",
       [](const TIniFile &ini) {
         // 460 is 256 + 204, so keeping its low 8 bits gives 204.
         return QString::number(mf::FontCharSetFromIni(ReadIniKey(ini, mf::FontCharSet)));
       },
       "204"},
      {"no FontName: Arial", "", [](const TIniFile &ini) { return ReadIniKey(ini, mf::FontName); },
       "Arial"},
      {"no InitialDir: the music folder", "", initialDir, music},
      {"InitialDir of a removed folder: the music folder", "InitialDir=" + existing + "/entfernt",
       initialDir, music},
      {"InitialDir of an existing folder", "InitialDir=" + existing, initialDir, existing},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TIniFile ini;
    // Each case's line goes under [MainForm]; an empty line stands for a missing key.
    ASSERT_TRUE(ini.LoadFromBytes(("[MainForm]\n" + c.file + "\n").toUtf8()));
    EXPECT_EQ(c.apply(ini).toStdString(), c.expected.toStdString());
  }
}

TEST(IniKeys, TimedRecordingSecondsFileTypeAndFileName) {
  namespace ad = tw::settings::aufnahmedauer;
  using tw::settings::ReadIniKey;
  struct Case {
    const char *section; // the lines of [Aufnahmedauer]
    const char *initialDir;
    int seconds;
    int filterIndex;
    const char *filename;
  };
  // Seconds are limited to at least 1, so 0 and -5 give 1, and text that is no integer keeps the
  // default 15. A FilterIndex of 7, 0, -1 or text gives 1. The file name's extension follows the
  // index (2 gives .mp3, the others .wav) and replaces only the last suffix: b.tar.gz becomes
  // b.tar.wav, and the dot in /A.b/c is no suffix. Without Filename, the name is KeinName in the
  // initial folder, with a slash added when missing.
  const Case cases[] = {
      {"", "/home/u/Musik/", 15, 1, "/home/u/Musik/KeinName.wav"},
      {"", "/home/u/Musik", 15, 1, "/home/u/Musik/KeinName.wav"},
      {"FilterIndex=2", "/m/", 15, 2, "/m/KeinName.mp3"},
      {"FilterIndex=2\nFilename=/A/b.wav", "/m/", 15, 2, "/A/b.mp3"},
      {"FilterIndex=7\nFilename=/A/b.mp3", "/m/", 15, 1, "/A/b.wav"},
      {"FilterIndex=0", "/m/", 15, 1, "/m/KeinName.wav"},
      {"FilterIndex=-1\nFilename=/A/b.mp3", "/m/", 15, 1, "/A/b.wav"},
      {"FilterIndex=zwei\nFilename=/A/b.mp3", "/m/", 15, 1, "/A/b.wav"},
      {"FilterIndex=2\nFilename=/A/b", "/m/", 15, 2, "/A/b.mp3"},
      {"Filename=/A.b/c", "/m/", 15, 1, "/A.b/c.wav"},
      {"Filename=/A/b.tar.gz", "/m/", 15, 1, "/A/b.tar.wav"},
      {"Seconds=0", "/m/", 1, 1, "/m/KeinName.wav"},
      {"Seconds=-5", "/m/", 1, 1, "/m/KeinName.wav"},
      {"Seconds=1", "/m/", 1, 1, "/m/KeinName.wav"},
      {"Seconds=20000", "/m/", 20000, 1, "/m/KeinName.wav"},
      {"Seconds=viel", "/m/", 15, 1, "/m/KeinName.wav"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.section) + " / " + c.initialDir);
    TIniFile ini;
    // The case lines follow the section header; an empty string leaves the section with no keys.
    ASSERT_TRUE(ini.LoadFromBytes(QByteArray("[Aufnahmedauer]\n") + QByteArray(c.section) + "\n"));
    EXPECT_EQ(ad::LimitSeconds(ReadIniKey(ini, ad::Seconds)), c.seconds);
    // The raw index, not the limited one, goes to TimedRecordingFileName, which gives .wav for the
    // same out-of-range values LimitFilterIndex turns into 1.
    const int filterIndex = ReadIniKey(ini, ad::FilterIndex);
    EXPECT_EQ(ad::LimitFilterIndex(filterIndex), c.filterIndex);
    EXPECT_EQ(ad::TimedRecordingFileName(ReadIniKey(ini, ad::Filename),
                                         QString::fromUtf8(c.initialDir), filterIndex)
                  .toStdString(),
              c.filename);
  }
}

} // namespace
