// Launching editors and the updater, the updater's configuration file, the
// contact links, and how the window search behaves without an X display.

#include "util/Launch.h"
#include "util/ProgramInfo.h"
#include "util/Updater.h"
#include "util/WindowSearch.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::util {
namespace {

namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempFolder;
using test::WaitUntil;

// Converts a filesystem path into the QString form the library's results are compared with.
QString Q(const fs::path &path) { return QString::fromStdString(path.string()); }

// Binary mode keeps NUL separators and CR LF line ends as they are; a missing file yields an empty
// string.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The arguments a fake program received, written NUL-separated after their
// count (the script renames its file into place, so it is whole once seen).
std::vector<std::string> ReadArguments(const fs::path &file) {
  // The fields in this example hold the argument count followed by the arguments.
  const std::string text = ReadAll(file);
  std::vector<std::string> fields;
  size_t start = 0;
  // Each field, the last included, is ended by a NUL, so "1\0/tmp/a b\0" gives {"1", "/tmp/a b"};
  // trailing bytes without a NUL are dropped.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\0') {
      fields.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields; // count, then the arguments
}

// A program that records its arguments into `record`.  Tests may empty
// PATH, so it names the one outside tool it needs in full.
void WriteRecordingProgram(const fs::path &program, const fs::path &record) {
  // The script writes to record.part and then renames it into place, so the WaitUntil loops below
  // see the record file only once it is whole.
  test::WriteScript(program, "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; "
                             "done; } > '" +
                                 record.string() + ".part' && /bin/mv '" + record.string() +
                                 ".part' '" + record.string() + "'");
}

// Only a path containing a blank is quoted, and only then are its inner quotes doubled, as the
// third and fourth cases show.
TEST(QuoteIfSpacedTest, QuotesOnlyPathsWithBlanks) {
  const std::pair<const char *, const char *> cases[] = {
      {"/opt/tonwiege/Kurztasten.txt", "/opt/tonwiege/Kurztasten.txt"},
      {"/home/anna/Meine Hilfe.txt", "\"/home/anna/Meine Hilfe.txt\""},
      {"/a b/\"x\".txt", "\"/a b/\"\"x\"\".txt\""},
      {"/ohne/\"quote\"", "/ohne/\"quote\""},
      {"", ""},
  };
  for (const auto &[path, quoted] : cases)
    EXPECT_EQ(QuoteIfSpaced(QString::fromUtf8(path)), QString::fromUtf8(quoted)) << path;
}

// The text has to appear exactly at the caption's end the first time it occurs: a caption that
// holds it earlier, or continues after it, does not match, the comparison is case-sensitive, and
// an empty text never matches.
TEST(CaptionEndsWithTextTest, FirstOccurrenceMustEndTheCaption) {
  const struct {
    const char *caption, *text;
    bool matches;
  } cases[] = {
      {"Tonwiege V1.21", "Tonwiege V1.21", true},
      {"Notizen zu Tonwiege V1.21", "Tonwiege V1.21", true},
      {"Tonwiege V1.21 - Tonwiege V1.21", "Tonwiege V1.21", false},
      {"Tonwiege V1.21 (alt)", "Tonwiege V1.21", false},
      {"Tonwiege V1.2", "Tonwiege V1.21", false},
      {"tonwiege v1.21", "Tonwiege V1.21", false},
      {"Tonwiege V1.21", "", false},
      {"", "Tonwiege V1.21", false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(CaptionEndsWithText(QString::fromUtf8(c.caption), QString::fromUtf8(c.text)),
              c.matches)
        << c.caption << " / " << c.text;
}

// The document lies under the home folder so that titles showing it as "~/Tonwiege" can match. The
// file name must stand whole, a "*" modified mark is accepted before or after it, and a title with
// no known editor after it fails.
TEST(EditorTitleTest, RecognisesTheDocumentAsEditorsShowIt) {
  const QString home = QDir::homePath();
  const QString document = home + QStringLiteral("/Tonwiege/Tonwiege-Hilfe.txt");
  const struct {
    QString title;
    bool shows;
  } cases[] = {
      {QStringLiteral("Tonwiege-Hilfe.txt (~/Tonwiege) - gedit"), true},
      {QStringLiteral("*Tonwiege-Hilfe.txt (~/Tonwiege) - gedit"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt - Mousepad"), true},
      {QStringLiteral("*Tonwiege-Hilfe.txt - Mousepad"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt \u2014 Kate"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt * \u2014 KWrite"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt (~/Tonwiege) - Texteditor"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt - ~/Tonwiege - Geany"), true},
      {document + QStringLiteral(" - FeatherPad"), true},
      {QStringLiteral("~/Tonwiege/Tonwiege-Hilfe.txt - Leafpad"), true},
      {QStringLiteral("Tonwiege-Hilfe.txt.bak - gedit"), false},
      {QStringLiteral("Alte Tonwiege-Hilfe.txt - gedit"), false},
      {QStringLiteral("Tonwiege-Hilfe.txt - Mozilla Firefox"), false},
      {QStringLiteral("Tonwiege-Hilfe.txt"), false},
      {QStringLiteral("Kurztasten.txt (~/Tonwiege) - gedit"), false},
      {QStringLiteral(" - gedit"), false},
  };
  for (const auto &c : cases)
    EXPECT_EQ(EditorTitleShowsDocument(c.title, document), c.shows) << c.title.toStdString();
  // An empty document name matches no title, even one from a known editor.
  EXPECT_FALSE(EditorTitleShowsDocument(QStringLiteral("x - gedit"), QString()));
}

TEST(WindowSearchTest, WithoutAnXDisplayEverythingFailsSoftly) {
  // An empty DISPLAY and a display number no server answers must both give empty results and zero
  // handles.
  for (const char *display : {"", ":4242"}) {
    ScopedEnv env("DISPLAY", display);
    EXPECT_TRUE(ListTopLevelWindows(TWindowScope::WithHidden).empty()) << display;
    EXPECT_EQ(FindWindowByCaption(QStringLiteral("Tonwiege V1.21")), 0u) << display;
    EXPECT_EQ(ActiveWindow(), 0u) << display;
    // Any nonzero handle will do here, since no server is reached.
    EXPECT_FALSE(ForceForegroundWindow(0x200001)) << display;
  }
}

TEST(EditorSearchTest, PreferenceListBeatsPathOrderAndRelativeEntriesAreSkipped) {
  TempFolder temp;
  const fs::path first = temp / "first", second = temp / "second", here = temp / "here";
  for (const fs::path &folder : {first, second, here})
    fs::create_directories(folder);
  test::WriteScript(first / "mousepad", "exit 0");
  test::WriteScript(second / "kate", "exit 0");
  test::WriteScript(second / "gedit", "exit 0", /*executable=*/false);
  test::WriteScript(here / "gedit", "exit 0");

  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(Q(here));
  {
    // "." and the empty entry between "::" both stand for the current folder, which is where the
    // only executable gedit sits, so both entries must be skipped. The second gedit lacks execute
    // permission.
    ScopedEnv path("PATH", ".:" + first.string() + "::" + second.string());
    // gedit in the current folder is ignored, the one without execute
    // permission too; kate comes before mousepad in the list.
    EXPECT_EQ(FindTextEditor(), Q(second / "kate"));
    // The only gedits are one in the current folder and one without execute permission, so none is
    // found.
    EXPECT_EQ(FindProgramOnPath(QStringLiteral("gedit")), QString());
    EXPECT_EQ(FindProgramOnPath(QStringLiteral("mousepad")), Q(first / "mousepad"));
    // Relative to the first folder this name would reach an executable, but names with path steps
    // are not looked up in the PATH folders.
    EXPECT_EQ(FindProgramOnPath(QStringLiteral("../here/gedit")), QString());
  }
  {
    ScopedEnv path("PATH", "");
    // With an empty PATH no editor is found, although gedit lies in the current folder.
    EXPECT_EQ(FindTextEditor(), QString());
  }
  QDir::setCurrent(oldCurrent);
}

TEST(OpenTextInEditorTest, TheDocumentReachesTheEditorAsOneFullPath) {
  TempFolder temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  const fs::path record = temp / "arguments";
  WriteRecordingProgram(bin / "pluma", record);
  // With no display, no open editor window can be found, so the call must start the editor; the
  // action then reports StartedEditor.
  ScopedEnv display("DISPLAY", ""); // no window can show it yet
  ScopedEnv path("PATH", bin.string());

  // The folder names hold blanks, quotes, a leading dash, non-ASCII letters and a double blank; in
  // each case the editor must get exactly one argument, the full path.
  const char *folders[] = {"Mein Ordner", "Ordner mit \"Anführung\"", "-n", "ümlaut  zwei"};
  for (const char *name : folders) {
    const fs::path folder = temp / name;
    fs::create_directories(folder);
    const fs::path document = folder / "-Hilfe mit Leerzeichen.txt";
    std::ofstream(document) << "Hilfe\n";
    // Removing the record before each round means WaitUntil sees only this round's file.
    fs::remove(record);
    TEditorAction action = TEditorAction::None;
    ASSERT_TRUE(OpenTextInEditor(Q(document), &action)) << name;
    EXPECT_EQ(action, TEditorAction::StartedEditor);
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); })) << name;
    EXPECT_EQ(ReadArguments(record), (std::vector<std::string>{"1", document.string()})) << name;
  }

  // A relative name reaches it made absolute, so it can never pass for an
  // option.
  const QString oldCurrent = QDir::currentPath();
  // In a folder named "-n", a relative name starting with a dash has to arrive as an absolute path
  // beginning with "/".
  QDir::setCurrent(Q(temp / "-n"));
  fs::remove(record);
  ASSERT_TRUE(OpenTextInEditor(QStringLiteral("-Hilfe mit Leerzeichen.txt")));
  // The current folder is restored right after the call, before the wait; the expected path shows
  // the name had already been made absolute.
  QDir::setCurrent(oldCurrent);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }));
  EXPECT_EQ(ReadArguments(record).back(), (temp / "-n" / "-Hilfe mit Leerzeichen.txt").string());
}

TEST(OpenTextInEditorTest, FallsBackToXdgOpenAndFailsWhenNothingCanShowIt) {
  TempFolder temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  const fs::path document = temp / "History.txt";
  std::ofstream(document) << "Version\n";
  const fs::path record = temp / "arguments";
  ScopedEnv display("DISPLAY", "");
  ScopedEnv path("PATH", bin.string());

  // The action is preset to another value, so the check after it shows that the failure itself
  // resets it to None.
  TEditorAction action = TEditorAction::BroughtToFront;
  EXPECT_FALSE(OpenTextInEditor(Q(document), &action)) << "no editor, no xdg-open";
  EXPECT_EQ(action, TEditorAction::None);

  // With no editor from the list on PATH, xdg-open is the fallback, and the action reports
  // StartedDefault.
  WriteRecordingProgram(bin / "xdg-open", record);
  ASSERT_TRUE(OpenTextInEditor(Q(document), &action));
  EXPECT_EQ(action, TEditorAction::StartedDefault);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }));
  EXPECT_EQ(ReadArguments(record), (std::vector<std::string>{"1", document.string()}));

  // A missing file and a folder both fail, and each time the action goes back to None.
  for (const fs::path &missing : {temp / "fehlt.txt", temp / "bin"}) {
    EXPECT_FALSE(OpenTextInEditor(Q(missing), &action)) << missing;
    EXPECT_EQ(action, TEditorAction::None);
  }
  // An empty name fails as well; the action pointer is optional.
  EXPECT_FALSE(OpenTextInEditor(QString()));
}

TEST(OpenTextInEditorTest, TheActivationTokenReachesTheStartedProgram) {
  // On Wayland the editor (or its running instance, which it hands the
  // document to) may take the focus only with a token; without one given,
  // none is made up.
  TempFolder temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  const fs::path document = temp / "Kurztasten.txt";
  std::ofstream(document) << "Strg+A\n";
  const fs::path record = temp / "token";
  // ${VAR-ohne} prints "ohne" only when the variable is unset, so the expected empty string in the
  // second case means the variable reached the program set but empty and no token was made up.
  const std::string recorder = "printf '%s' \"${XDG_ACTIVATION_TOKEN-ohne}\" > '" +
                               record.string() + ".part' && /bin/mv '" + record.string() +
                               ".part' '" + record.string() + "'";
  ScopedEnv display("DISPLAY", "");
  ScopedEnv path("PATH", bin.string());
  ScopedEnv inherited("XDG_ACTIVATION_TOKEN", "");
  const struct {
    const char *program; // the editor of the list, or the desktop's opener
    QString token;
    std::string expected;
  } cases[] = {
      {"gedit", QStringLiteral("sway-42_abc"), "sway-42_abc"},
      {"gedit", QString(), ""},
      {"xdg-open", QStringLiteral("kwin-7"), "kwin-7"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.program) + " " + c.token.toStdString());
    // The bin folder is emptied each round, so only this case's program is present: gedit as an
    // editor from the list, xdg-open as the fallback.
    fs::remove_all(bin);
    fs::create_directories(bin);
    test::WriteScript(bin / c.program, recorder);
    fs::remove(record);
    ASSERT_TRUE(OpenTextInEditor(Q(document), nullptr, c.token));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }));
    std::ifstream in(record);
    const std::string seen((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(seen, c.expected);
  }
}

// Every field gets a value that shows up in the six lines compared below.
TUpdaterConfig BoldArialBlackOnWhite() {
  TUpdaterConfig config;
  config.WindowCaption = QStringLiteral("Tonwiege V1.21");
  config.ProgramFile = QStringLiteral("/opt/Tonwiege Programm/tonwiege");
  config.FontName = QStringLiteral("Arial");
  config.FontSizePt = 14;
  config.FontBold = true;
  config.FontColor = 0x000000;
  config.BackColor = 0xFFFFFF;
  return config;
}

// The second line follows WindowCaption and the third ProgramFile; the fifth holds the size and
// then the font name, and the sixth the bold flag, font colour and background colour in decimal.
// The first and fourth lines stay the same in the next test although the caption changes. Every
// line ends in CR LF, the last one included.
const char kBoldArialConfig[] = "Tonwiege V1.21\r\n"
                                "Tonwiege V1.21\r\n"
                                "/opt/Tonwiege Programm/tonwiege\r\n"
                                "Tonwiege\r\n"
                                "14 Arial\r\n"
                                "1 0 16777215\r\n";

TEST(UpdaterConfigTest, SixLinesWithFontAndColours) {
  EXPECT_EQ(UpdaterConfigText(BoldArialBlackOnWhite()).toStdString(), kBoldArialConfig);

  TUpdaterConfig config = BoldArialBlackOnWhite();
  // CR and LF each become a blank, so "Zeile\r\nbruch" gives "Zeile  bruch" with two blanks, and
  // the file keeps its six lines.
  config.WindowCaption = QStringLiteral("Zeile\r\nbruch");
  config.FontName = QStringLiteral("DejaVu Sans");
  config.FontSizePt = 9;
  config.FontBold = false;
  // Colours are 0x00BBGGRR values written in decimal: 0x0000FF is 255 and 0x800000 is 8388608.
  config.FontColor = 0x0000FF; // red
  config.BackColor = 0x800000; // navy blue
  EXPECT_EQ(UpdaterConfigText(config).toStdString(), "Tonwiege V1.21\r\n"
                                                     "Zeile  bruch\r\n"
                                                     "/opt/Tonwiege Programm/tonwiege\r\n"
                                                     "Tonwiege\r\n"
                                                     "9 DejaVu Sans\r\n"
                                                     "0 255 8388608\r\n");

  // A value with the top bit set (a system colour of the settings) stays
  // the signed number the settings hold.
  config.BackColor = 0xFF000005;
  // 0xFF000005 read as a signed 32-bit number is -16777216 + 5 = -16777211.
  EXPECT_TRUE(UpdaterConfigText(config).endsWith("0 255 -16777211\r\n"));
}

// A temporary folder as the system's, holding the fake updater and what
// it records.
struct UpdaterFixture : ::testing::Test {
  TempFolder temp;
  fs::path tmp = temp / "tmp";
  // The name the configuration file gets in the temporary folder; SetUp points TMPDIR at tmp.
  fs::path config = tmp / "Tonwiege.cfg";
  // The updater sits in a folder whose name has a blank, so the path it is started by must survive
  // that blank.
  fs::path updater = temp / "Programm Ordner" / "Frischholer";
  fs::path record = temp / "updater-arguments";
  // Declared last, so it is destroyed first, before the temporary folder is removed; it is
  // optional so that SetUp can set TMPDIR only after the folders exist.
  std::optional<ScopedEnv> tmpdir;

  void SetUp() override {
    fs::create_directories(tmp);
    fs::create_directories(updater.parent_path());
    WriteRecordingProgram(updater, record);
    tmpdir.emplace("TMPDIR", tmp.string());
  }
  TUpdaterHandOver Start() { return StartUpdater(BoldArialBlackOnWhite(), Q(updater)); }
  // Lists what is left in tmp, so the tests can show that no temporary file from writing stays
  // behind.
  std::vector<std::string> Leftovers() const {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(tmp))
      names.push_back(entry.path().filename().string());
    return names;
  }
};

TEST_F(UpdaterFixture, WritesTheFileAndStartsTheUpdaterWithItsName) {
  // One attempt is enough, and the updater receives a single argument, the bare file name.
  const TUpdaterHandOver handOver = Start();
  EXPECT_EQ(handOver.Result, TUpdaterResult::Started);
  EXPECT_EQ(handOver.Attempts, 1);
  EXPECT_EQ(handOver.ConfigPath, Q(config));
  EXPECT_EQ(ReadAll(config), kBoldArialConfig);
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(record); }));
  EXPECT_EQ(ReadArguments(record), (std::vector<std::string>{"1", "Tonwiege.cfg"}));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"Tonwiege.cfg"});
}

TEST_F(UpdaterFixture, PlantedLinkIsReplacedNotFollowed) {
  const fs::path victim = temp / "opfer.txt";
  std::ofstream(victim) << "unberührt";
  const fs::path dangling = temp / "neu-angelegt.txt";
  for (const fs::path &target : {victim, dangling}) {
    fs::remove(config);
    // The configuration name is made a link, first to an existing file and then to a missing one;
    // each write must replace the link itself, so the victim keeps its text and the dangling
    // target is never created.
    fs::create_symlink(target, config);
    ASSERT_EQ(Start().Result, TUpdaterResult::Started);
    EXPECT_FALSE(fs::is_symlink(config));
    EXPECT_EQ(ReadAll(config), kBoldArialConfig);
  }
  EXPECT_EQ(ReadAll(victim), "unberührt");
  EXPECT_FALSE(fs::exists(dangling));
}

TEST_F(UpdaterFixture, ReadOnlyFileFromAnEarlierRunIsReplaced) {
  // The file has no write bits, yet it is replaced, since replacing a name needs write permission
  // only on the folder, which the test has.
  std::ofstream(config) << "alt";
  fs::permissions(config, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  EXPECT_EQ(Start().Result, TUpdaterResult::Started);
  EXPECT_EQ(ReadAll(config), kBoldArialConfig);
}

TEST_F(UpdaterFixture, UnwritableFileFailsAfterFiveAttemptsWithoutStartingTheUpdater) {
  // The file's name is taken by a folder: nobody, root included, can
  // replace it with a file.
  fs::create_directories(config / "belegt");
  // A 1 ms pause between attempts keeps the five retries fast.
  TUpdaterHandOver handOver =
      StartUpdater(BoldArialBlackOnWhite(), Q(updater), std::chrono::milliseconds(1));
  EXPECT_EQ(handOver.Result, TUpdaterResult::ConfigNotSaved);
  EXPECT_EQ(handOver.Attempts, 5);
  EXPECT_FALSE(fs::exists(record));
  EXPECT_EQ(Leftovers(), std::vector<std::string>{"Tonwiege.cfg"}) << "no temporary file left";
  // The error text joins its two lines with CR LF and quotes the full path of the configuration
  // file.
  EXPECT_EQ(UpdaterErrorText(handOver.ConfigPath).toStdString(),
            "Es ist ein Fehler beim Aktualisieren aufgetreten!\r\nDie Datei \"" + config.string() +
                "\" konnte nicht gespeichert werden.");

  // A temporary folder that does not exist.
  ScopedEnv missing("TMPDIR", (temp / "fehlt").string());
  handOver = StartUpdater(BoldArialBlackOnWhite(), Q(updater), std::chrono::milliseconds(1));
  EXPECT_EQ(handOver.Result, TUpdaterResult::ConfigNotSaved);
  EXPECT_EQ(handOver.Attempts, 5);
  EXPECT_FALSE(fs::exists(record));

  // Root is not held back by permission bits, so this case runs only for other users.
  if (::geteuid() != 0) {
    // A folder without write permission (root may write anyway).
    fs::remove_all(config);
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::owner_exec);
    ScopedEnv readOnly("TMPDIR", tmp.string());
    handOver = StartUpdater(BoldArialBlackOnWhite(), Q(updater), std::chrono::milliseconds(1));
    EXPECT_EQ(handOver.Result, TUpdaterResult::ConfigNotSaved);
    EXPECT_FALSE(fs::exists(record));
  }
}

TEST_F(UpdaterFixture, MissingUpdaterIsReportedAfterTheFileIsWritten) {
  // The configuration is written before the updater is started: a missing updater gives
  // UpdaterNotStarted while the file is still there.
  fs::remove(updater);
  const TUpdaterHandOver handOver = Start();
  EXPECT_EQ(handOver.Result, TUpdaterResult::UpdaterNotStarted);
  EXPECT_EQ(ReadAll(config), kBoldArialConfig);
}

TEST(ProgramInfoTest, LinksAndAboutText) {
  EXPECT_EQ(ProgramTitle(), QStringLiteral("Tonwiege V1.21"));
  // Link tags: 1 the mail address, 2 the homepage, 3 the donation page.
  const QUrl mail = ContactLinkUrl(1);
  EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
  EXPECT_EQ(mail.path(), ContactMailAddress());
  // Full encoding turns the blank in the subject into %20.
  EXPECT_EQ(mail.toString(QUrl::FullyEncoded).section(u'?', 1),
            QStringLiteral("subject=Tonwiege%20V1.21"));
  EXPECT_EQ(ContactLinkUrl(2), QUrl(HomepageUrl()));
  EXPECT_EQ(ContactLinkUrl(3), QUrl(HomepageUrl() + QStringLiteral("/spenden.htm")));
  EXPECT_TRUE(ContactLinkUrl(2).isValid());

  const QStringList lines = AboutText().split(QStringLiteral("\r\n"));
  // The about text has 13 lines separated by CR LF, and the loop at the end requires that none of
  // them is blank.
  ASSERT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[0], QStringLiteral("Tonwiege V1.21"));
  EXPECT_EQ(lines[1],
            QStringLiteral("Mit diesem Programm kann man Audio aufnehmen und speichern."));
  EXPECT_TRUE(lines[4].endsWith(QStringLiteral("2020-2026")));
  EXPECT_EQ(lines[10], QStringLiteral("E-Mail: ") + ContactMailAddress());
  EXPECT_EQ(lines[11], QStringLiteral("Internet: ") + HomepageUrl());
  EXPECT_TRUE(lines[12].startsWith(QStringLiteral("Dieses Programm wurde mit ")));
  EXPECT_TRUE(lines[12].endsWith(QStringLiteral(" programmiert.")));
  for (const QString &line : lines)
    EXPECT_FALSE(line.trimmed().isEmpty());
}

} // namespace
} // namespace tw::util
