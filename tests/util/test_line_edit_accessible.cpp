// What a screen reader reads of a single-line field: the whole text, however
// it asks.  Orca reads a line by joining the text's attribute runs from the
// line's start up to its end (to split it by language); a run that does not
// cover its offset made it drop the last character of every field.

#include "util/AccessibleWidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

// Orca's way of reading a line: the attribute runs from `start` to `end`,
// each begun where the last ended (or one on, when a run is empty), joined;
// the line ends where the last run ends.
QString ReadAsOrcaDoes(QAccessibleTextInterface *text, int start, int end) {
  int lineEnd = start;
  int offset = start;
  while (offset < end) {
    int runStart = -1;
    int runEnd = -1;
    text->attributes(offset, &runStart, &runEnd);
    lineEnd = runEnd;
    offset = std::max(runEnd, offset + 1);
  }
  return text->text(start, std::min(end, lineEnd));
}

struct FieldCase {
  const char *text;
  int caret; // -1: at the end
};

TEST(LineEditAccessibleTest, EveryFieldIsReadWholeWhereverTheCaretIs) {
  InstallAccessibleWidgets();
  const FieldCase cases[] = {
      {"aufnahme_2026-12-17_06-46.wav", -1},
      {"probe1.mp3", -1},
      {"probe1.mp3", 0},
      {"0:00:03", 0},
      {"14", -1},
      {"1", -1},
      {"Ärger größer.wav", 3},
  };
  for (const FieldCase &c : cases) {
    SCOPED_TRACE(c.text);
    QLineEdit edit;
    edit.setText(QString::fromUtf8(c.text));
    edit.setCursorPosition(c.caret < 0 ? static_cast<int>(edit.text().size()) : c.caret);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&edit);
    ASSERT_NE(iface, nullptr);
    QAccessibleTextInterface *text = iface->textInterface();
    ASSERT_NE(text, nullptr);
    const int count = text->characterCount();
    ASSERT_EQ(count, edit.text().size());
    EXPECT_EQ(ReadAsOrcaDoes(text, 0, count), edit.text());
    // The line at the last character, which Orca asks for with the caret at
    // the end, and the line at the caret.
    int start = -1;
    int end = -1;
    EXPECT_EQ(text->textAtOffset(count - 1, QAccessible::LineBoundary, &start, &end), edit.text());
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, count);
    EXPECT_EQ(text->textAtOffset(-2, QAccessible::LineBoundary, &start, &end), edit.text());
    EXPECT_EQ(iface->text(QAccessible::Value), edit.text());
  }
}

TEST(LineEditAccessibleTest, SelectionAndEditingGoThroughTheField) {
  InstallAccessibleWidgets();
  QLineEdit edit;
  edit.setText(QStringLiteral("probe1.mp3"));
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_NE(iface, nullptr);
  QAccessibleTextInterface *text = iface->textInterface();
  text->setSelection(0, 0, 10);
  int start = -1;
  int end = -1;
  text->selection(0, &start, &end);
  EXPECT_EQ(text->selectionCount(), 1);
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 10));
  text->removeSelection(0);
  EXPECT_EQ(text->selectionCount(), 0);
  iface->editableTextInterface()->replaceText(7, 10, QStringLiteral("wav"));
  EXPECT_EQ(edit.text(), QStringLiteral("probe1.wav"));
  EXPECT_FALSE(iface->state().readOnly);
  edit.setReadOnly(true);
  iface->editableTextInterface()->deleteText(0, 10);
  EXPECT_EQ(edit.text(), QStringLiteral("probe1.wav")) << "a read-only field is left alone";
  EXPECT_TRUE(iface->state().readOnly);
}

TEST(LineEditAccessibleTest, APasswordFieldGivesNoTextAway) {
  InstallAccessibleWidgets();
  QLineEdit edit;
  edit.setEchoMode(QLineEdit::Password);
  edit.setText(QStringLiteral("geheim"));
  QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&edit);
  ASSERT_NE(iface, nullptr);
  ASSERT_NE(iface->textInterface(), nullptr);
  EXPECT_FALSE(iface->textInterface()->text(0, 6).contains(QStringLiteral("geheim")));
  EXPECT_FALSE(iface->text(QAccessible::Value).contains(QStringLiteral("geheim")));
}

} // namespace
} // namespace tw::util
