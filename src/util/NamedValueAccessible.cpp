/*
 * Presents a QLabel with the EditableText role and a read-only text interface. The name is the
 * label's accessible name. The value and the text are what the label shows at the moment of each
 * call, and every offset is an index into that string. Selection is read from and written to the
 * label's own selection, at most one (index 0), and the caret is derived from it. Character
 * rectangles are worked out from the font metrics and alignment, and offsetAtPoint searches them
 * one character at a time.
 */
#include "util/NamedValueAccessible.h"

#include <QFontMetrics>
#include <QLabel>

#include <algorithm>

namespace tw::util {

TNamedValueAccessible::TNamedValueAccessible(QWidget *label)
    : QAccessibleWidget(label, QAccessible::EditableText) {}

// Unchecked cast: the widget given to the constructor must be a QLabel.
QLabel *TNamedValueAccessible::label() const { return static_cast<QLabel *>(widget()); }

QString TNamedValueAccessible::shown() const { return label()->text(); }

// The text interface is answered here; every other interface comes from the base class.
void *TNamedValueAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString TNamedValueAccessible::text(QAccessible::Text type) const {
  switch (type) {
  case QAccessible::Name:
    return label()->accessibleName();
  case QAccessible::Value:
    return shown();
  default:
    return QAccessibleWidget::text(type);
  }
}

// Read-only and not editable despite the EditableText role, so the field is read like any
// read-only field.
QAccessible::State TNamedValueAccessible::state() const {
  QAccessible::State s = QAccessibleWidget::state();
  s.readOnly = true;
  s.editable = false;
  s.selectableText = true;
  return s;
}

// Both offsets are 0 when there is no selection or the index is not 0. Otherwise the end is the
// start plus the selected length: a start of 2 with "12" selected gives 2..4.
void TNamedValueAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
  if (selectionIndex != 0 || !label()->hasSelectedText())
    return;
  *startOffset = label()->selectionStart();
  *endOffset = *startOffset + static_cast<int>(label()->selectedText().size());
}

int TNamedValueAccessible::selectionCount() const { return label()->hasSelectedText() ? 1 : 0; }

// There is only one selection, so adding one replaces it.
void TNamedValueAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TNamedValueAccessible::removeSelection(int selectionIndex) {
  // A selection of length 0 clears the label's selection.
  if (selectionIndex == 0)
    label()->setSelection(0, 0);
}

void TNamedValueAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // Negative or reversed ranges are ignored. (3, 7) selects four characters from offset 3.
  if (selectionIndex == 0 && startOffset >= 0 && endOffset >= startOffset)
    label()->setSelection(startOffset, endOffset - startOffset);
}

// A label does not tell where its caret is: the start of the selection,
// else the start of the text, where a screen reader begins to read.
int TNamedValueAccessible::cursorPosition() const {
  return label()->hasSelectedText() ? label()->selectionStart() : 0;
}

// Ignored: the caret follows the selection.
void TNamedValueAccessible::setCursorPosition(int) {}

QString TNamedValueAccessible::text(int startOffset, int endOffset) const {
  if (startOffset < 0 || startOffset > endOffset)
    return QString();
  // mid clips at the end of the text. With "0:12m", (3, 10) gives "2m".
  return shown().mid(startOffset, endOffset - startOffset);
}

// Offset -2 means the caret, as the accessibility interfaces agree.
QString TNamedValueAccessible::textBeforeOffset(int offset,
                                                QAccessible::TextBoundaryType boundaryType,
                                                int *startOffset, int *endOffset) const {
  return QAccessibleTextInterface::textBeforeOffset(offset == -2 ? cursorPosition() : offset,
                                                    boundaryType, startOffset, endOffset);
}

QString TNamedValueAccessible::textAfterOffset(int offset,
                                               QAccessible::TextBoundaryType boundaryType,
                                               int *startOffset, int *endOffset) const {
  return QAccessibleTextInterface::textAfterOffset(offset == -2 ? cursorPosition() : offset,
                                                   boundaryType, startOffset, endOffset);
}

QString TNamedValueAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                            int *startOffset, int *endOffset) const {
  return QAccessibleTextInterface::textAtOffset(offset == -2 ? cursorPosition() : offset,
                                                boundaryType, startOffset, endOffset);
}

// Counts UTF-16 units, the same units the offsets use.
int TNamedValueAccessible::characterCount() const { return static_cast<int>(shown().size()); }

QRect TNamedValueAccessible::characterRect(int offset) const {
  // Measured from the label's contents, as it aligns its one line; it only
  // serves to point at the character.
  const QString text = shown();
  // An offset equal to the length, the end of the text, also has no rectangle.
  if (offset < 0 || offset >= text.size())
    return QRect();
  const QLabel *l = label();
  const QFontMetrics metrics(l->font());
  // The contents rectangle minus the label's margin on every side.
  const QRect area = l->contentsRect().marginsRemoved(
      QMargins(l->margin(), l->margin(), l->margin(), l->margin()));
  const int textWidth = metrics.horizontalAdvance(text);
  int left = area.left();
  // Centred text starts half the free width in. With an area 200 wide and text 120 wide, that is
  // 40 pixels. Text wider than the area starts at the left edge.
  if (l->alignment() & Qt::AlignHCenter)
    left += std::max(0, (area.width() - textWidth) / 2);
  else if (l->alignment() & Qt::AlignRight)
    left += std::max(0, area.width() - textWidth);
  // x is the width of the text before the character, and the width is that of the character alone.
  // The line is centred vertically in the area.
  const QRect local(left + metrics.horizontalAdvance(text.left(offset)),
                    area.top() + std::max(0, (area.height() - metrics.height()) / 2),
                    metrics.horizontalAdvance(text.mid(offset, 1)), metrics.height());
  return local.translated(l->mapToGlobal(QPoint(0, 0)));
}

int TNamedValueAccessible::offsetAtPoint(const QPoint &point) const {
  // Each characterRect call measures again. The result is -1 when no character contains the point.
  for (int i = 0; i < characterCount(); ++i)
    if (characterRect(i).contains(point))
      return i;
  return -1;
}

// Ignored: a label does not scroll.
void TNamedValueAccessible::scrollToSubstring(int, int) {}

// One run over the whole text: Orca ends a line where the last run ends.
QString TNamedValueAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
  const int count = characterCount();
  // An offset equal to the count (the end of the text) is accepted. Offsets outside give -1 for
  // both ends.
  if (offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  *startOffset = 0;
  *endOffset = count;
  // No attributes are reported, only the run: with "0:12m" it is 0..5.
  return QString();
}

} // namespace tw::util
