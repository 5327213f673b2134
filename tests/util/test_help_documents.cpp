// The help documents: the texts suit a screen reader, the build folder holds
// copies beside the program, and the program finds them where they are.  (The
// shortcut list is checked against the real menu bar in tests/app.)

#include "util/HelpDocuments.h"
#include "util/ProgramInfo.h"
#include "util/SpecialFolders.h"

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

namespace fs = std::filesystem;

// The three help documents that each check below loops over, named by the library's own constants
// so the tests follow any renaming.
const char *const kDocuments[] = {kHelpDocumentName, kShortcutsDocumentName, kHistoryDocumentName};
// Short enough for a braille line of 80 cells with room to spare.
constexpr int kMaxLineCharacters = 76;

// TW_SOURCE_DIR must name the source tree; without it each path loses its root, the read comes
// back empty and the first assertion below stops the test.
QString SourceDir() { return qEnvironmentVariable("TW_SOURCE_DIR"); }

// A missing or unreadable file yields an empty array instead of an error, so callers test for
// emptiness; an existing empty file looks the same and fails those checks too.
QByteArray ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QString HelpSource(const char *name) {
  return SourceDir() + QStringLiteral("/help/") + QString::fromLatin1(name);
}

TEST(HelpDocumentsTest, TextsSuitAScreenReader) {
  for (const char *name : kDocuments) {
    SCOPED_TRACE(name);
    const QByteArray bytes = ReadFile(HelpSource(name));
    ASSERT_FALSE(bytes.isEmpty());
    // Stateless decoding of the whole file in one call lets hasError report any invalid UTF-8
    // sequence anywhere in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    EXPECT_FALSE(utf8.hasError()) << "not UTF-8";
    // The decoder drops a leading byte-order mark unless told to keep it, so the mark is looked
    // for in the raw bytes.
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
    EXPECT_TRUE(text.startsWith(QStringLiteral("# "))) << "starts with a heading";
    EXPECT_TRUE(text.endsWith(u'\n'));
    int lineNumber = 0;
    // Since the text must end in a newline, split leaves one last empty piece, which passes every
    // check; counting from 1 makes the messages match an editor's line numbers.
    for (const QString &line : text.split(u'\n')) {
      ++lineNumber;
      // size() counts UTF-16 units, so a character outside the basic plane counts as two against
      // the limit.
      EXPECT_LE(line.size(), kMaxLineCharacters) << "line " << lineNumber;
      EXPECT_FALSE(line.contains(u'\t') || line.contains(u'\r')) << "line " << lineNumber;
      EXPECT_FALSE(line.endsWith(u' ')) << "line " << lineNumber;
    }
  }
  // The history starts with the version this build is.
  const QString history = QString::fromUtf8(ReadFile(HelpSource(kHistoryDocumentName)));
  // Searching for the heading after a newline skips the title on the first line, so the match is
  // the first version heading further down.
  const int first = history.indexOf(QStringLiteral("\n# Version "));
  ASSERT_GE(first, 0);
  // mid drops the newline and section keeps only that line; the title "Tonwiege V1.21" split at "
  // V" gives "1.21", so the line must read "# Version 1.21".
  EXPECT_EQ(history.mid(first + 1).section(u'\n', 0, 0),
            QStringLiteral("# Version ") + ProgramTitle().section(QStringLiteral(" V"), 1));
}

// Each copy in the build folder must equal its source byte for byte, so a copy left over from an
// older build fails here.
TEST(HelpDocumentsTest, BuildFolderHoldsCurrentCopiesBesideTheProgram) {
  const QString buildDir = qEnvironmentVariable("TW_BINARY_DIR");
  ASSERT_FALSE(buildDir.isEmpty());
  for (const char *name : kDocuments) {
    const QByteArray copy = ReadFile(buildDir + u'/' + QString::fromLatin1(name));
    EXPECT_FALSE(copy.isEmpty()) << name;
    EXPECT_EQ(copy, ReadFile(HelpSource(name))) << name;
  }
}

TEST(HelpDocumentsTest, ProgramFolderFirstThenTheInstalledDataFolder) {
  test::TempFolder temp;
  const fs::path program = temp / "bin";
  const fs::path data = temp / "share" / "tonwiege";
  fs::create_directories(program);
  fs::create_directories(data);
  // Both folders end in a slash and the expected results are folder plus name, so the search joins
  // them by plain concatenation.
  const QStringList folders = {QString::fromStdString(program.string()) + u'/',
                               QString::fromStdString(data.string()) + u'/'};
  std::ofstream(data / kHelpDocumentName) << "installiert\n";
  std::ofstream(data / kHistoryDocumentName) << "installiert\n";
  std::ofstream(program / kHistoryDocumentName) << "neben dem Programm\n";
  fs::create_directories(program / kShortcutsDocumentName); // a folder is no document

  const QString help = QString::fromLatin1(kHelpDocumentName);
  const QString shortcuts = QString::fromLatin1(kShortcutsDocumentName);
  const QString history = QString::fromLatin1(kHistoryDocumentName);
  // The help document exists only in the data folder, so the search falls through to the second
  // entry.
  EXPECT_EQ(FindHelpDocumentIn(help, folders), folders[1] + help);
  // The history exists in both folders; getting the program folder's copy shows the earlier list
  // entry wins.
  EXPECT_EQ(FindHelpDocumentIn(history, folders), folders[0] + history);
  // In the program folder the shortcuts name is a folder and the data folder lacks it, so nothing
  // is found and the result is an empty string.
  EXPECT_EQ(FindHelpDocumentIn(shortcuts, folders), QString());
  // From the program folder this relative name would reach an existing file, yet it is refused, so
  // names that step between folders are never looked up.
  EXPECT_EQ(FindHelpDocumentIn(QStringLiteral("../bin/History.txt"), folders), QString());

  // Menu tags: 1 help, 2 shortcuts, anything else the history.
  EXPECT_EQ(HelpDocumentName(1), help);
  // Tags 3 and 0 both give the history, so any tag other than 1 or 2 falls to it.
  EXPECT_EQ(HelpDocumentName(2), shortcuts);
  EXPECT_EQ(HelpDocumentName(3), history);
  EXPECT_EQ(HelpDocumentName(0), history);

  // The installed layout: <prefix>/bin and <prefix>/share/tonwiege.
  const QStringList defaults = HelpDocumentFolders();
  // Exactly two default folders, searched in this order: the program's own folder, then the data
  // folder.
  ASSERT_EQ(defaults.size(), 2);
  EXPECT_EQ(defaults[0], ProgramFolder());
  // ProgramFolder ends in a slash, and cleanPath resolves the ".." and drops the trailing slash;
  // for example "/usr/bin/" gives "/usr/share/tonwiege", and the slash is added back.
  EXPECT_EQ(defaults[1],
            QDir::cleanPath(ProgramFolder() + QStringLiteral("../share/tonwiege")) + u'/');
}

} // namespace
} // namespace tw::util
