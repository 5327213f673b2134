/*
 * Gives a combo box an accessibility interface that reports the shown entry as its name, value and
 * text. While the box is not editable, it also answers as a read-only text interface over that
 * entry, with no caret, selection or character geometry. An editable box leaves its text to its
 * line edit. Its children are the popup's item view and, when editable, the line edit. Both of its
 * actions toggle the popup.
 */
#include "util/ComboBoxAccessible.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

#include <algorithm>

namespace tw::util {

TComboBoxAccessible::TComboBoxAccessible(QWidget *comboBox)
    : QAccessibleWidget(comboBox, QAccessible::ComboBox) {}

QComboBox *TComboBoxAccessible::comboBox() const { return static_cast<QComboBox *>(widget()); }

// An editable box's line edit holds what was typed, which need not be an entry of the list;
// otherwise this is the current entry's text.
QString TComboBoxAccessible::shownText() const {
  QComboBox *box = comboBox();
  return box->isEditable() && box->lineEdit() ? box->lineEdit()->text() : box->currentText();
}

// The text interface is offered only for a non-editable box, whose only text is the current entry;
// an editable box's text is reached through its line edit child.
void *TComboBoxAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::TextInterface && !comboBox()->isEditable())
    return static_cast<QAccessibleTextInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

// Index 0 is always the item view; index 1, the line edit, exists only while the box is editable,
// matching child and indexOfChild.
int TComboBoxAccessible::childCount() const { return comboBox()->isEditable() ? 2 : 1; }

QAccessibleInterface *TComboBoxAccessible::child(int index) const {
  if (index == 0)
    return QAccessible::queryAccessibleInterface(comboBox()->view());
  if (index == 1 && comboBox()->isEditable())
    return QAccessible::queryAccessibleInterface(comboBox()->lineEdit());
  return nullptr;
}

int TComboBoxAccessible::indexOfChild(const QAccessibleInterface *child) const {
  if (!child)
    return -1;
  if (child->object() == comboBox()->view())
    return 0;
  if (comboBox()->isEditable() && child->object() == comboBox()->lineEdit())
    return 1;
  return -1;
}

QAccessibleInterface *TComboBoxAccessible::childAt(int x, int y) const {
  QLineEdit *edit = comboBox()->isEditable() ? comboBox()->lineEdit() : nullptr;
  // The rectangle is built in global coordinates, like x and y; only the line edit is hit-tested,
  // so a point anywhere else yields no child.
  if (edit && QRect(edit->mapToGlobal(QPoint(0, 0)), edit->size()).contains(x, y))
    return child(1);
  return nullptr;
}

QAccessibleInterface *TComboBoxAccessible::focusChild() const {
  // An editable combo box is its line edit's focus proxy: the line edit is
  // where the caret is.
  return comboBox()->isEditable() ? child(1) : nullptr;
}

QString TComboBoxAccessible::text(QAccessible::Text type) const {
  QString text;
  switch (type) {
  case QAccessible::Name:
    // A list without a label is named by its accessible name; the chosen
    // entry stays its value and its text.
    if (!comboBox()->accessibleName().isEmpty() && relations(QAccessible::Label).isEmpty()) {
      text = comboBox()->accessibleName();
      break;
    }
    // As Qt has it on Linux: the label comes as a relation, the name is
    // what the list shows.
    [[fallthrough]];
  case QAccessible::Value:
    text = shownText();
    break;
  case QAccessible::Accelerator:
    text = QKeySequence(Qt::Key_Down).toString(QKeySequence::NativeText);
    break;
  default:
    break;
  }
  // An empty result, such as an empty shown text or an unhandled type, falls back to Qt's own
  // answer.
  return text.isEmpty() ? QAccessibleWidget::text(type) : text;
}

QStringList TComboBoxAccessible::actionNames() const { return {showMenuAction(), pressAction()}; }

QString TComboBoxAccessible::localizedActionDescription(const QString &actionName) const {
  if (actionName == showMenuAction() || actionName == pressAction())
    return QComboBox::tr("Open the combo box selection popup");
  return QString();
}

void TComboBoxAccessible::doAction(const QString &actionName) {
  if (actionName != showMenuAction() && actionName != pressAction())
    return;
  if (comboBox()->view()->isVisible())
    comboBox()->hidePopup();
  else
    comboBox()->showPopup();
}

QStringList TComboBoxAccessible::keyBindingsForAction(const QString &) const { return {}; }

void TComboBoxAccessible::selection(int, int *startOffset, int *endOffset) const {
  *startOffset = *endOffset = 0;
}

int TComboBoxAccessible::selectionCount() const { return 0; }

void TComboBoxAccessible::addSelection(int, int) {}

void TComboBoxAccessible::removeSelection(int) {}

void TComboBoxAccessible::setSelection(int, int, int) {}

int TComboBoxAccessible::cursorPosition() const { return 0; }

void TComboBoxAccessible::setCursorPosition(int) {}

QString TComboBoxAccessible::text(int startOffset, int endOffset) const {
  const QString shown = shownText();
  // A negative or too large end means the text's end: with shown text "Blue", text(1, -1) gives
  // "lue", and text(6, 2) clamps the start to 2 and gives an empty string.
  if (endOffset < 0 || endOffset > shown.size())
    endOffset = int(shown.size());
  startOffset = std::clamp(startOffset, 0, endOffset);
  return shown.mid(startOffset, endOffset - startOffset);
}

int TComboBoxAccessible::characterCount() const { return int(shownText().size()); }

QRect TComboBoxAccessible::characterRect(int) const { return QRect(); }

int TComboBoxAccessible::offsetAtPoint(const QPoint &) const { return -1; }

void TComboBoxAccessible::scrollToSubstring(int, int) {}

QString TComboBoxAccessible::attributes(int, int *startOffset, int *endOffset) const {
  *startOffset = 0;
  *endOffset = characterCount();
  return QString();
}

} // namespace tw::util
