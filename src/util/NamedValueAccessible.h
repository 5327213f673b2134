#pragma once
// How a label that shows a changing value under a fixed name (the time
// display: "0:12m (2,1 MB)") presents itself to screen readers.  A plain
// label is read as its text followed by its role ("0:12m (2,1 MB)
// Beschriftung"), and its name changes with every update.  Presented as a
// read-only text named by what it shows ("Zeitanzeige"), Orca reads the
// name, then the value, as it reads any read-only field; the label keeps its
// focus policy and its keyboard selection, which the text interface reports.

#include <QAccessibleWidget>

class QLabel;

namespace tw::util {

class TNamedValueAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
  explicit TNamedValueAccessible(QWidget *label);

  void *interface_cast(QAccessible::InterfaceType type) override;
  // Name: the label's accessible name; Value: what it shows now.
  QString text(QAccessible::Text type) const override;
  QAccessible::State state() const override;

  // The text interface: what the label shows, read-only.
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

private:
  QLabel *label() const;
  QString shown() const;
};

} // namespace tw::util
