#pragma once
// An edit field with its own label to its left: the label's accelerator
// focuses the field, a click on the label is reported, the label follows the
// field's enabled state and is placed LabelSpacing pixels left of the field,
// vertically centred, whenever the field moves.  The label's object name is
// the field's name with "Label" appended.

#include <QLineEdit>
#include <QPointer>
#include <functional>

class QLabel;

namespace tw::dialogs {

class TUpDown;

class TLabeledEdit : public QLineEdit {
  Q_OBJECT

public:
  TLabeledEdit(QWidget *AParent, const QString &AObjectName);

  QLabel *EditLabel() const { return FEditLabel; }
  // Sets the label's caption; the field's accessible name follows it.
  void SetLabelCaption(const QString &ACaption);

  // Gap between label and field in pixels.
  void SetLabelSpacing(int APixels);
  int LabelSpacing() const { return FLabelSpacing; }

  // Sizes the label to its caption in its font and puts it in place.
  void PlaceLabel();

  // Makes AUpDown the control whose number this field shows: a screen reader
  // then meets the field as a spin button with the up-down's value.
  void AttachUpDown(TUpDown *AUpDown);
  TUpDown *UpDown() const { return FUpDown; }

  // Runs when the label is clicked.
  std::function<void()> OnLabelClick;

protected:
  void changeEvent(QEvent *AEvent) override;
  void focusInEvent(QFocusEvent *AEvent) override;
  void moveEvent(QMoveEvent *AEvent) override;
  void resizeEvent(QResizeEvent *AEvent) override;
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  QLabel *FEditLabel;
  int FLabelSpacing = 3;
  QPointer<TUpDown> FUpDown;
};

} // namespace tw::dialogs
