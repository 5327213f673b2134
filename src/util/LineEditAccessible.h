#pragma once
// How a single-line text field presents itself to screen readers: as Qt
// presents a line edit, with one difference that makes Orca read the field
// whole.  Qt 6.4 answers the question for the text attributes at an offset
// with an empty run (start and end both at the offset); Orca joins the runs
// of a line to split it by language and ends the line where the last run
// ends, one character before the end of the text, so "probe1.mp3" was read
// as "probe1.mp".  Here the run at any offset is the whole text: a line
// edit has one font and one language throughout.
//
// Password fields keep Qt's own interface (nothing of their text is given
// out), and so do the line edits inside spin boxes (the spin box speaks for
// them).

#include <QAccessibleWidget>

class QLineEdit;

namespace tw::util {

class TLineEditAccessible : public QAccessibleWidget,
                            public QAccessibleTextInterface,
                            public QAccessibleEditableTextInterface {
public:
  explicit TLineEditAccessible(QWidget *lineEdit,
                               QAccessible::Role role = QAccessible::EditableText);

  // Whether `lineEdit` is a field this interface serves (see above).
  static bool Serves(const QLineEdit *lineEdit);

  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text type) const override;
  void setText(QAccessible::Text type, const QString &text) override;
  QAccessible::State state() const override;

  // The text interface.
  void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
  int selectionCount() const override;
  void addSelection(int startOffset, int endOffset) override;
  void removeSelection(int selectionIndex) override;
  void setSelection(int selectionIndex, int startOffset, int endOffset) override;
  int cursorPosition() const override;
  void setCursorPosition(int position) override;
  QString text(int startOffset, int endOffset) const override;
  QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                           int *endOffset) const override;
  QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                          int *endOffset) const override;
  QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int *startOffset,
                       int *endOffset) const override;
  int characterCount() const override;
  QRect characterRect(int offset) const override;
  int offsetAtPoint(const QPoint &point) const override;
  void scrollToSubstring(int startIndex, int endIndex) override;
  QString attributes(int offset, int *startOffset, int *endOffset) const override;

  // The editable text interface.
  void deleteText(int startOffset, int endOffset) override;
  void insertText(int offset, const QString &text) override;
  void replaceText(int startOffset, int endOffset, const QString &text) override;

protected:
  QLineEdit *lineEdit() const;
};

} // namespace tw::util
