// What a screen reader reads of the program's texts: menu item names
// without the captions' dots, and Qt's own dialog texts in German.

#include "util/MenuItemAccessible.h"
#include "util/QtTranslations.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

TEST(MenuItemSpokenNameTest, LeavesOutAcceleratorsAndTrailingDotsKeepsTheShortcut) {
  const std::pair<const char *, const char *> cases[] = {
      {"&Speichern unter...\tStrg+S", "Speichern unter\tStrg+S"},
      {"Aufnahme&dauer wählen...\tStrg+D", "Aufnahmedauer wählen\tStrg+D"},
      {"&Schrifteinstellungen...", "Schrifteinstellungen"},
      {"&Hilfe…", "Hilfe"},
      {"&Info", "Info"},
      {"15 Sekunden &links\tStrg+Links", "15 Sekunden links\tStrg+Links"},
      {"Laut && leise", "Laut & leise"},
      // Dots inside a caption are part of it.
      {"Version 1.21 &wählen", "Version 1.21 wählen"},
      {"", ""},
  };
  for (const auto &[text, spoken] : cases)
    EXPECT_EQ(MenuItemSpokenName(QString::fromUtf8(text)), QString::fromUtf8(spoken)) << text;
}

TEST(QtTranslationsTest, TheStandardDialogsSpeakGerman) {
  int argc = 1;
  char name[] = "test";
  char *argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  ASSERT_TRUE(InstallQtGermanTranslations(app))
      << "Qt's German catalogue (Debian: qt6-translations-l10n) is missing";
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Files of type:"),
            QStringLiteral("Dateien des Typs:"));
  EXPECT_EQ(QCoreApplication::translate("QFileDialog", "File &name:"),
            QStringLiteral("Datei&name:"));
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Abbrechen"));
}

} // namespace
} // namespace tw::util
