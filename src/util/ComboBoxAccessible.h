#pragma once
// How a drop-down list presents itself to screen readers.  Qt 6.4 gives a
// non-editable QComboBox no text of its own over AT-SPI and no selection
// interface, so Orca finds the list's label but never the chosen entry: it
// reads "Aufnahmegeräte: Kombinationsfeld" and stops.  This interface is Qt's
// own for a combo box (the chosen entry as name and value, the popup list as
// its child, the label as a relation) plus a read-only text interface
// holding the chosen entry, which is where Orca looks for a combo box's
// value when it cannot ask for the selected item.
//
// Editable combo boxes keep Qt's presentation: their line edit carries the
// text already.

#include <QAccessibleWidget>

class QComboBox;

namespace tw::util {

class TComboBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TComboBoxAccessible(QWidget *comboBox);

  void *interface_cast(QAccessible::InterfaceType type) override;

  int childCount() const override;
  QAccessibleInterface *child(int index) const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QAccessibleInterface *focusChild() const override;
  QString text(QAccessible::Text type) const override;

  QStringList actionNames() const override;
  QString localizedActionDescription(const QString &actionName) const override;
  void doAction(const QString &actionName) override;
  QStringList keyBindingsForAction(const QString &actionName) const override;

  // The text interface: the chosen entry, read-only, without a caret.
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int *startOffset, int *endOffset) const override;

private:
  QComboBox *comboBox() const;
  QString shownText() const;
};

} // namespace tw::util
