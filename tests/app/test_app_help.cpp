// The Hilfe menu of the main window: the shortcut list agrees with the real
// menu bar, the items follow their files, the documents go to the editor,
// the updater hand-over, the contact links and the About box.
//
// This test is built into a folder of its own (see CMakeLists.txt): that
// folder is its program folder, where it puts and removes the documents and
// the updater as an installation would hold them.

#include "AppTestSupport.h"
#include "MenuShortcutCheck.h"

#include "util/HelpDocuments.h"
#include "util/ProgramInfo.h"
#include "util/SpecialFolders.h"
#include "util/Updater.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <QtTest/QTest>
#include <functional>
#include <optional>

#include <filesystem>
#include <fstream>

namespace tw::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

QByteArray ReadFile(const QString &path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The menu bar as the user sees it: menu titles and, for every item, its
// caption and the shortcut text shown beside it.
TMenuTable MenuTableOf(const QMenuBar *bar) {
  TMenuTable table;
  for (const QAction *menuAction : bar->actions()) {
    const QMenu *menu = menuAction->menu();
    if (!menu)
      continue;
    table.Menus.append(menu->title());
    for (const QAction *item : menu->actions()) {
      if (item->isSeparator())
        continue;
      const QString text = item->text();
      table.Commands.push_back({menu->title(), text.section(u'\t', 0, 0), text.section(u'\t', 1)});
    }
  }
  return table;
}

// Collects the addresses the program hands to the desktop.
class UrlCatcher : public QObject {
  Q_OBJECT
public:
  std::vector<QUrl> urls;
public slots:
  void Open(const QUrl &url) { urls.push_back(url); }
};

// What the program's own text window showed while it was open.
struct ShownText {
  QString title;
  QString intro;
  QString text;
  QString focus; // object name of the control with the focus
  bool editable = true;
  int caret = -1; // in the multi-line field
  QString accessibleName;
};

class HelpMenuTest : public FormTest {
protected:
  void SetUp() override {
    FormTest::SetUp();
    programFolder_ = fs::path(util::ProgramFolder().toStdString());
    RemoveProgramFiles();
  }
  void TearDown() override {
    FormTest::TearDown();
    RemoveProgramFiles();
  }

  // What this test may have put beside the program.
  void RemoveProgramFiles() {
    for (const char *name : {util::kHelpDocumentName, util::kShortcutsDocumentName,
                             util::kHistoryDocumentName, util::kUpdaterProgramName})
      fs::remove(programFolder_ / name);
  }
  void PutDocument(const char *name) { std::ofstream(programFolder_ / name) << "# Text\n"; }
  // A stand-in updater that writes its arguments into `log`.
  void PutUpdater(const fs::path &log, bool executable = true) {
    WriteScript(programFolder_ / util::kUpdaterProgramName,
                "printf '%s\\n' \"$@\" > '" + log.string() + "'\n", executable);
  }

  // Opens the Hilfe menu with Alt+H, as the user does, and reads which of
  // its items are enabled; the menu is closed again.
  std::map<std::string, bool> HelpItemsEnabled() {
    auto *menu = Widget<QMenu>("MM_Hilfe");
    PressKey({Qt::Key_H, Qt::AltModifier});
    EXPECT_TRUE(ProcessUntil([&] { return menu->isVisible(); })) << "Alt+H opens the menu";
    std::map<std::string, bool> enabled;
    for (const char *name : {"MM_H_Hilfe", "MM_H_Kurztasten", "MM_H_History", "MM_H_Mail",
                             "MM_H_Homepage", "MM_H_Spenden", "MM_H_Update", "MM_H_Info"})
      enabled[name] = Action(name)->isEnabled();
    PressKey({Qt::Key_Escape});
    EXPECT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
    return enabled;
  }

  // Chooses an item of the Hilfe menu by its accelerator letter.
  void ChooseFromHelpMenu(Qt::Key letter) {
    auto *menu = Widget<QMenu>("MM_Hilfe");
    PressKey({Qt::Key_H, Qt::AltModifier});
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    PressKey({letter});
    ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
  }

  // Presses `key` (on the open menu, if one is open), reads the program's
  // own text window while it is open and closes it with Escape, as a user
  // does; nothing when no such window opened.
  std::optional<ShownText> ReadTextWindowAndEscape(Key key) {
    std::optional<ShownText> shown;
    InDialog(key, [&](QDialog &dialog) {
      if (dialog.objectName() != QStringLiteral("TTextShowDlg"))
        return;
      ShownText t;
      t.title = dialog.windowTitle();
      if (auto *intro = dialog.findChild<QLabel *>(QStringLiteral("LblIntro")))
        t.intro = intro->text();
      if (auto *memo = dialog.findChild<QPlainTextEdit *>(QStringLiteral("MemoText"))) {
        t.text = memo->toPlainText();
        t.editable = !memo->isReadOnly();
        t.caret = memo->textCursor().position();
        t.accessibleName = memo->accessibleName();
      } else if (auto *line = dialog.findChild<QLineEdit *>(QStringLiteral("EdText"))) {
        t.text = line->text();
        t.editable = !line->isReadOnly();
        t.accessibleName = line->accessibleName();
      }
      QWidget *focus = QApplication::focusWidget();
      t.focus = focus ? focus->objectName() : QString();
      shown = t;
      QTest::keyClick(focus ? focus : static_cast<QWidget *>(&dialog), Qt::Key_Escape);
    });
    return shown;
  }

  fs::path programFolder_;
};

TEST_F(HelpMenuTest, ShortcutListAgreesWithTheMenuBar) {
  auto &form = MakeForm();
  const TMenuTable table = MenuTableOf(form.menuBar());
  ASSERT_GE(table.Menus.size(), 5);
  ASSERT_GE(table.Commands.size(), 20u);

  const QString sourceDir = qEnvironmentVariable("TW_SOURCE_DIR");
  ASSERT_FALSE(sourceDir.isEmpty());
  const QString document = QString::fromUtf8(ReadFile(
      sourceDir + QStringLiteral("/help/") + QString::fromLatin1(util::kShortcutsDocumentName)));
  ASSERT_FALSE(document.isEmpty());
  const QStringList problems = CompareShortcutDocument(table, document);
  EXPECT_TRUE(problems.isEmpty()) << "Kurztasten.txt and the menu bar differ:\n"
                                  << problems.join(u'\n').toStdString();
}

// The README's table of keys for users is the same list again.
TEST_F(HelpMenuTest, ReadmeKeyTableAgreesWithTheMenuBar) {
  auto &form = MakeForm();
  const TMenuTable table = MenuTableOf(form.menuBar());
  const QString sourceDir = qEnvironmentVariable("TW_SOURCE_DIR");
  ASSERT_FALSE(sourceDir.isEmpty());
  const QString readme = QString::fromUtf8(ReadFile(sourceDir + QStringLiteral("/README.md")));
  const QString document =
      ReadmeKeyTableAsShortcutDocument(readme, QStringLiteral("### Alle Tasten"));
  ASSERT_FALSE(document.isEmpty()) << "README.md has no section \"### Alle Tasten\" with a table";
  const QStringList problems = CompareShortcutDocument(table, document);
  EXPECT_TRUE(problems.isEmpty()) << "README.md's key table and the menu bar differ:\n"
                                  << problems.join(u'\n').toStdString();
}

TEST_F(HelpMenuTest, ReadmeKeyTableRowsBecomeShortcutLines) {
  const QString readme = QStringLiteral("### Alle Tasten\n"
                                        "\n"
                                        "| Taste | Menü, Befehl | Was er tut |\n"
                                        "|---|---|---|\n"
                                        "| Alt+D | Menü Datei | öffnet das Menü |\n"
                                        "| Strg+S | Datei, Speichern unter | speichert |\n"
                                        "| ohne | Hilfe, Info | zeigt |\n"
                                        "\n"
                                        "| Taste | Was sie tut |\n"
                                        "|---|---|\n"
                                        "| Alt+G | zur Liste |\n"
                                        "### Where\n"
                                        "| Strg+Q | Datei, Ende | not this section |\n");
  EXPECT_EQ(ReadmeKeyTableAsShortcutDocument(readme, QStringLiteral("### Alle Tasten")),
            QStringLiteral("Alt+D: Menü Datei\n"
                           "Strg+S: Datei, Speichern unter\n"
                           "Ohne Kurztaste: Hilfe, Info\n"));
  EXPECT_TRUE(ReadmeKeyTableAsShortcutDocument(readme, QStringLiteral("### Keys")).isEmpty());
}

TEST_F(HelpMenuTest, ShortcutCheckCatchesStaleAndMissingLines) {
  TMenuTable table;
  table.Menus = {QStringLiteral("&Datei"), QStringLiteral("&Hilfe")};
  table.Commands = {
      {QStringLiteral("&Datei"), QStringLiteral("&Speichern unter..."), QStringLiteral("Strg+S")},
      {QStringLiteral("&Hilfe"), QStringLiteral("&Info"), QString()},
  };
  const QString good = QStringLiteral("# Kurztasten\n"
                                      "Alt+D: Menü Datei\nAlt+H: Menü Hilfe\n"
                                      "Strg+S: Datei, Speichern unter\n"
                                      "  Speichert.\n"
                                      "Ohne Kurztaste: Hilfe, Info\n"
                                      "Alt+K: OK im Fenster Schrifteinstellungen\n");
  EXPECT_TRUE(CompareShortcutDocument(table, good).isEmpty());

  const QString cases[] = {
      // a key that changed in the menu
      QString(good).replace(QStringLiteral("Strg+S: Datei"), QStringLiteral("Strg+P: Datei")),
      // a command that is gone from the menu
      good + QStringLiteral("F9: Datei, Drucken\n"),
      // a command left out
      QString(good).remove(QStringLiteral("Ohne Kurztaste: Hilfe, Info\n")),
      // the same command twice
      good + QStringLiteral("Strg+S: Datei, Speichern unter\n"),
      // one key for two commands
      QString(good).replace(QStringLiteral("Ohne Kurztaste: Hilfe"),
                            QStringLiteral("Strg+S: Hilfe")),
  };
  for (const QString &document : cases)
    EXPECT_FALSE(CompareShortcutDocument(table, document).isEmpty()) << document.toStdString();
}

TEST_F(HelpMenuTest, ItemsFollowTheirFiles) {
  TempFolder temp;
  MakeForm();
  struct Case {
    const char *what;
    std::vector<const char *> documents;
    int updater; // 0 none, 1 executable, 2 not executable
    bool hilfe, kurztasten, history, update;
  };
  const Case cases[] = {
      {"nothing beside the program", {}, 0, false, false, false, false},
      {"help and history, no shortcut list",
       {util::kHelpDocumentName, util::kHistoryDocumentName},
       0,
       true,
       false,
       true,
       false},
      {"only the shortcut list, an updater",
       {util::kShortcutsDocumentName},
       1,
       false,
       true,
       false,
       true},
      {"an updater that cannot run", {}, 2, false, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RemoveProgramFiles();
    for (const char *name : c.documents)
      PutDocument(name);
    if (c.updater != 0)
      PutUpdater(temp / "updater.log", c.updater == 1);
    auto enabled = HelpItemsEnabled();
    EXPECT_EQ(enabled["MM_H_Hilfe"], c.hilfe);
    EXPECT_EQ(enabled["MM_H_Kurztasten"], c.kurztasten);
    EXPECT_EQ(enabled["MM_H_History"], c.history);
    EXPECT_EQ(enabled["MM_H_Update"], c.update);
    // The links and the About box never depend on a file.
    for (const char *always : {"MM_H_Mail", "MM_H_Homepage", "MM_H_Spenden", "MM_H_Info"})
      EXPECT_TRUE(enabled[always]) << always;
  }
}

TEST_F(HelpMenuTest, F1ShowsTheHelpInTheEditorOnlyWhenItIsThere) {
  TempFolder temp;
  const fs::path bin = temp / "bin";
  fs::create_directories(bin);
  const fs::path log = temp / "editor.log";
  WriteScript(bin / "gedit", "printf '%s\\n' \"$@\" >> '" + log.string() + "'\n");
  ScopedEnv path("PATH", bin.string());
  MakeForm();

  // Without the document F1 does nothing, and says nothing.
  PressKey({Qt::Key_F1});
  ProcessFor(300ms);
  EXPECT_FALSE(fs::exists(log));
  EXPECT_TRUE(Messages().empty());

  PutDocument(util::kHelpDocumentName);
  PressKey({Qt::Key_F1});
  ASSERT_TRUE(
      ProcessUntil([&] { return !ReadFile(QString::fromStdString(log.string())).isEmpty(); }));
  EXPECT_EQ(ReadFile(QString::fromStdString(log.string())),
            QByteArray((programFolder_ / util::kHelpDocumentName).string().c_str()) + '\n');
  EXPECT_TRUE(Messages().empty());
}

// No editor on PATH and no xdg-open: F1 shows the help in a window of the
// program's own, read-only, the caret in the text; Escape closes it.
TEST_F(HelpMenuTest, WithoutAnEditorTheDocumentsShowInAWindowOfTheirOwn) {
  TempFolder temp;
  const fs::path bin = temp / "leer";
  fs::create_directories(bin);
  ScopedEnv path("PATH", bin.string());
  std::ofstream(programFolder_ / util::kHelpDocumentName) << "# Hilfe\nZeile zwei mit Ümlaut\n";
  auto &form = MakeForm();
  const std::optional<ShownText> shown = ReadTextWindowAndEscape({Qt::Key_F1});
  ASSERT_TRUE(shown.has_value()) << "F1 showed nothing";
  EXPECT_EQ(shown->title, QString::fromLatin1(util::kHelpDocumentName));
  EXPECT_EQ(shown->text, QStringLiteral("# Hilfe\nZeile zwei mit Ümlaut\n"));
  EXPECT_FALSE(shown->editable);
  EXPECT_EQ(shown->caret, 0) << "the caret on the first line";
  EXPECT_EQ(shown->focus, QStringLiteral("MemoText"));
  EXPECT_EQ(shown->accessibleName, shown->title);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape closed it";
  EXPECT_EQ(QApplication::activeWindow(), &form);
  EXPECT_TRUE(Messages().empty());
}

// Nothing takes the address (no handler, no xdg-open, no browser): the
// program says so and shows the address in a line field to copy.
TEST_F(HelpMenuTest, AnAddressNothingOpensIsShownToCopy) {
  TempFolder temp;
  const fs::path bin = temp / "leer";
  fs::create_directories(bin);
  ScopedEnv path("PATH", bin.string());
  ScopedEnv browser("BROWSER", "");
  MakeForm();
  struct Case {
    Qt::Key key;
    QString address;
    const char *intro;
  };
  const Case cases[] = {
      {Qt::Key_M, util::ContactMailAddress(), "Es konnte kein Mail-Programm geöffnet werden."},
      {Qt::Key_P, util::HomepageUrl(), "Es konnte kein Browser geöffnet werden."},
      {Qt::Key_S, util::DonationUrl(), "Es konnte kein Browser geöffnet werden."},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    auto *menu = Widget<QMenu>("MM_Hilfe");
    PressKey({Qt::Key_H, Qt::AltModifier});
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    const std::optional<ShownText> shown = ReadTextWindowAndEscape({c.key});
    ASSERT_TRUE(shown.has_value()) << "nothing was said";
    EXPECT_TRUE(shown->intro.startsWith(QString::fromUtf8(c.intro))) << shown->intro.toStdString();
    EXPECT_EQ(QUrl(shown->text), QUrl(c.address));
    EXPECT_FALSE(shown->editable);
    EXPECT_EQ(shown->focus, QStringLiteral("EdText"));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

TEST_F(HelpMenuTest, UpdateWritesTheConfigurationAndStartsTheUpdater) {
  TempFolder temp;
  ScopedEnv tmp("TMPDIR", temp.path().string());
  const fs::path log = temp / "updater.log";
  PutUpdater(log);
  auto &form = MakeForm();

  ChooseFromHelpMenu(Qt::Key_A); // "&Aktualisierung..."
  ASSERT_TRUE(
      ProcessUntil([&] { return !ReadFile(QString::fromStdString(log.string())).isEmpty(); }));
  // The updater gets the file's name only, and finds it in the temporary
  // folder itself.
  EXPECT_EQ(ReadFile(QString::fromStdString(log.string())), QByteArray("Tonwiege.cfg\n"));
  const QStringList lines =
      QString::fromUtf8(ReadFile(QString::fromStdString((temp / "Tonwiege.cfg").string())))
          .split(QStringLiteral("\r\n"));
  ASSERT_EQ(lines.size(), 7) << "six lines, each ended by CR LF";
  EXPECT_EQ(lines[0], util::ProgramTitle());
  EXPECT_EQ(lines[1], form.windowTitle());
  EXPECT_EQ(lines[2], QApplication::applicationFilePath());
  EXPECT_EQ(lines[3], util::ProgramName());
  // Size and name of the user's font, then bold and the two colours.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-9][0-9]* \\S.*$")).match(lines[4]).hasMatch())
      << lines[4].toStdString();
  EXPECT_TRUE(
      QRegularExpression(QStringLiteral("^[01] -?[0-9]+ -?[0-9]+$")).match(lines[5]).hasMatch())
      << lines[5].toStdString();
  EXPECT_EQ(lines[6], QString());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(HelpMenuTest, ConfigurationThatCannotBeWrittenGivesTheErrorBoxAndNoUpdater) {
  TempFolder temp;
  // A temporary folder that is not there: every attempt fails.
  const fs::path missing = temp / "fehlt";
  ScopedEnv tmp("TMPDIR", missing.string());
  const fs::path log = temp / "updater.log";
  PutUpdater(log);
  MakeForm();

  ChooseFromHelpMenu(Qt::Key_A);
  ASSERT_TRUE(ProcessUntil([&] { return !Messages().empty(); }));
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Error);
  EXPECT_EQ(shown_[0].text, util::UpdaterErrorText(QString::fromStdString(
                                (missing / util::kUpdaterConfigName).string())));
  ProcessFor(300ms);
  EXPECT_FALSE(fs::exists(log)) << "the updater must not start";
}

TEST_F(HelpMenuTest, ContactLinksAndTheAboutBox) {
  UrlCatcher catcher;
  for (const char *scheme : {"mailto", "http", "https"})
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &catcher, "Open");
  struct Unset {
    ~Unset() {
      for (const char *scheme : {"mailto", "http", "https"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  } unset;
  MakeForm();

  ChooseFromHelpMenu(Qt::Key_M); // "&Mail an den Programmierer..."
  ChooseFromHelpMenu(Qt::Key_P); // "Home&page..."
  ChooseFromHelpMenu(Qt::Key_S); // "&Spenden..."
  ASSERT_EQ(catcher.urls.size(), 3u);
  EXPECT_EQ(catcher.urls[0], util::ContactLinkUrl(1));
  EXPECT_EQ(catcher.urls[0].scheme(), QStringLiteral("mailto"));
  EXPECT_TRUE(catcher.urls[0].query(QUrl::FullyDecoded).contains(util::ProgramTitle()))
      << "the subject names the program and its version";
  EXPECT_EQ(catcher.urls[1], QUrl(util::HomepageUrl()));
  EXPECT_EQ(catcher.urls[2], QUrl(util::DonationUrl()));

  ChooseFromHelpMenu(Qt::Key_I); // "&Info"
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Information);
  EXPECT_EQ(shown_[0].buttons, util::MsgButtons::Ok);
  EXPECT_EQ(shown_[0].text, util::AboutText());
  EXPECT_TRUE(shown_[0].text.startsWith(util::ProgramTitle() + QStringLiteral("\r\n")));
}

} // namespace
} // namespace tw::test

#include "test_app_help.moc"
