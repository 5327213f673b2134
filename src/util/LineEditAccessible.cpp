/*
 * Gives a QLineEdit a text and editable-text interface for screen readers: its text as value, its
 * selection and caret, where a character sits on screen, and edits made through the field's own
 * setters. Serves picks the fields this interface is used for. The class keeps no state of its
 * own, so every answer is read from the field at the moment it is asked.
 */
#include "util/LineEditAccessible.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tw::util {

TLineEditAccessible::TLineEditAccessible(QWidget *lineEdit, QAccessible::Role role)
    : QAccessibleWidget(lineEdit, role) {}

// Fields that do not echo their text as typed, and the line edit inside a spin box, are not taken.
bool TLineEditAccessible::Serves(const QLineEdit *lineEdit) {
  return lineEdit && lineEdit->echoMode() == QLineEdit::Normal &&
         lineEdit->objectName() != QLatin1String("qt_spinbox_lineedit");
}

QLineEdit *TLineEditAccessible::lineEdit() const { return static_cast<QLineEdit *>(widget()); }

void *TLineEditAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface)
    return static_cast<QAccessibleTextInterface *>(this);
  if (type == QAccessible::EditableTextInterface)
    return static_cast<QAccessibleEditableTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString TLineEditAccessible::text(QAccessible::Text type) const {
  QString result;
  // The value is the field's text. When that text is empty, or for any other text type, the base
  // answers, and an empty description falls back to the placeholder.
  if (type == QAccessible::Value)
    result = lineEdit()->text();
  if (result.isEmpty())
    result = QAccessibleWidget::text(type);
  if (result.isEmpty() && type == QAccessible::Description)
    result = lineEdit()->placeholderText();
  return result;
}

void TLineEditAccessible::setText(QAccessible::Text type, const QString &text) {
  if (type != QAccessible::Value) {
    QAccessibleWidget::setText(type, text);
    return;
  }
  // The field's validator checks the new value first. An Invalid result drops the change; any
  // other result sets the text as the validator may have rewritten it.
  QString fixed = text;
  int cursor = 0;
  if (const QValidator *validator = lineEdit()->validator();
      validator && validator->validate(fixed, cursor) == QValidator::Invalid)
    return;
  lineEdit()->setText(fixed);
}

QAccessible::State TLineEditAccessible::state() const {
  QAccessible::State state = QAccessibleWidget::state();
  // A field is shown either as read-only or as editable, and its text is always selectable.
  if (lineEdit()->isReadOnly())
    state.readOnly = true;
  else
    state.editable = true;
  state.selectableText = true;
  return state;
}

void TLineEditAccessible::selection(int selectionIndex, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
  // There is at most one selection. Any other index, or no selected text, gives the empty range
  // 0..0.
  if (selectionIndex != 0 || !lineEdit()->hasSelectedText())
    return;
  *startOffset = lineEdit()->selectionStart();
  *endOffset = lineEdit()->selectionEnd();
}

int TLineEditAccessible::selectionCount() const { return lineEdit()->hasSelectedText() ? 1 : 0; }

void TLineEditAccessible::addSelection(int startOffset, int endOffset) {
  setSelection(0, startOffset, endOffset);
}

void TLineEditAccessible::removeSelection(int selectionIndex) {
  if (selectionIndex == 0)
    lineEdit()->deselect();
}

void TLineEditAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
  // QLineEdit takes a start and a length here: offsets 2 and 5 select three characters.
  if (selectionIndex == 0)
    lineEdit()->setSelection(startOffset, endOffset - startOffset);
}

int TLineEditAccessible::cursorPosition() const { return lineEdit()->cursorPosition(); }

void TLineEditAccessible::setCursorPosition(int position) {
  lineEdit()->setCursorPosition(position);
}

QString TLineEditAccessible::text(int startOffset, int endOffset) const {
  // A reversed range gives an empty string. mid clips a range that runs past the end, so offsets 3
  // and 99 on "abcdef" give "def".
  if (startOffset > endOffset)
    return QString();
  return lineEdit()->text().mid(startOffset, endOffset - startOffset);
}

// Offset -2 means the caret, as the accessibility interfaces agree.
QString TLineEditAccessible::textBeforeOffset(int offset,
                                              QAccessible::TextBoundaryType boundaryType,
                                              int *startOffset, int *endOffset) const {
  // The base does the boundary search on text(); only the caret offset is resolved here.
  return QAccessibleTextInterface::textBeforeOffset(offset == -2 ? cursorPosition() : offset,
                                                    boundaryType, startOffset, endOffset);
}

QString TLineEditAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                             int *startOffset, int *endOffset) const {
  return QAccessibleTextInterface::textAfterOffset(offset == -2 ? cursorPosition() : offset,
                                                   boundaryType, startOffset, endOffset);
}

QString TLineEditAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                                          int *startOffset, int *endOffset) const {
  return QAccessibleTextInterface::textAtOffset(offset == -2 ? cursorPosition() : offset,
                                                boundaryType, startOffset, endOffset);
}

int TLineEditAccessible::characterCount() const {
  return static_cast<int>(lineEdit()->text().size());
}

QRect TLineEditAccessible::characterRect(int offset) const {
  // Where the character stands, measured in the field's font from the
  // start of its text area (a field scrolled sideways is not accounted for:
  // the rectangle only serves to point at the character).
  const QLineEdit *edit = lineEdit();
  const QString shown = edit->displayText();
  // The displayed text is measured, since that is what the field shows. Offsets outside it give an
  // empty rectangle.
  if (offset < 0 || offset >= shown.size())
    return QRect();
  QStyleOptionFrame option;
  option.initFrom(edit);
  // The frame width is filled in so that the style's contents rectangle matches a framed field.
  // The text margins are then taken off that rectangle.
  option.lineWidth = edit->hasFrame()
                         ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit)
                         : 0;
  const QRect area = edit->style()
                         ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                         .marginsRemoved(edit->textMargins());
  const QFontMetrics metrics(edit->font());
  const int textWidth = metrics.horizontalAdvance(shown);
  int left = area.left();
  const Qt::Alignment horizontal =
      QStyle::visualAlignment(edit->layoutDirection(), edit->alignment()) &
      Qt::AlignHorizontal_Mask;
  // Centred or right-aligned text starts later by the spare width. In a 100-pixel area, a 40-pixel
  // text starts 30 pixels in when centred and 60 when right-aligned.
  if (horizontal & Qt::AlignHCenter)
    left += std::max(0, (area.width() - textWidth) / 2);
  else if (horizontal & Qt::AlignRight)
    left += std::max(0, area.width() - textWidth);
  const int x = left + metrics.horizontalAdvance(shown.left(offset));
  const int width = metrics.horizontalAdvance(shown.mid(offset, 1));
  const QRect local(x, area.top() + (area.height() - metrics.height()) / 2, width,
                    metrics.height());
  // The rectangle is built in widget coordinates and moved to screen coordinates, the same
  // coordinates offsetAtPoint takes.
  return local.translated(edit->mapToGlobal(QPoint(0, 0)));
}

int TLineEditAccessible::offsetAtPoint(const QPoint &point) const {
  return lineEdit()->cursorPositionAt(lineEdit()->mapFromGlobal(point));
}

void TLineEditAccessible::scrollToSubstring(int startIndex, int endIndex) {
  // The caret goes to the end first and then to the start, so the field scrolls the end of the
  // range into view and then its start.
  lineEdit()->setCursorPosition(endIndex);
  lineEdit()->setCursorPosition(startIndex);
}

QString TLineEditAccessible::attributes(int offset, int *startOffset, int *endOffset) const {
  const int count = characterCount();
  // Any offset from 0 up to the character count, the end included, gives one run over the whole
  // text with no attributes. Outside that range the run is -1..-1.
  if (offset < 0 || offset > count) {
    *startOffset = *endOffset = -1;
    return QString();
  }
  *startOffset = 0;
  *endOffset = count;
  return QString();
}

void TLineEditAccessible::deleteText(int startOffset, int endOffset) {
  // A read-only field refuses edits. Otherwise setText replaces the whole text: deleting 1..3 from
  // "abcd" gives "ad".
  if (lineEdit()->isReadOnly())
    return;
  lineEdit()->setText(lineEdit()->text().remove(startOffset, endOffset - startOffset));
}

void TLineEditAccessible::insertText(int offset, const QString &text) {
  if (lineEdit()->isReadOnly())
    return;
  lineEdit()->setText(lineEdit()->text().insert(offset, text));
  // setText moves the caret to the end, so it is put back behind the inserted text: inserting "xy"
  // at 2 leaves it at 4.
  lineEdit()->setCursorPosition(offset + static_cast<int>(text.size()));
}

void TLineEditAccessible::replaceText(int startOffset, int endOffset, const QString &text) {
  if (lineEdit()->isReadOnly())
    return;
  lineEdit()->setText(lineEdit()->text().replace(startOffset, endOffset - startOffset, text));
}

} // namespace tw::util
