/*
 * The label is created on the field's parent, not inside the field, so it sits beside the field in
 * the parent's coordinates. PlaceLabel derives its place from the field's own x(), y() and height,
 * and every move or resize of the field places the label again. The field watches its label's
 * events itself, which is how a click on the label reaches OnLabelClick.
 */
#include "dialogs/TLabeledEdit.h"

#include "dialogs/DialogSupport.h"
#include "dialogs/TUpDown.h"
#include "dialogs/ValueEditAccessible.h"
#include "util/TextMeasure.h"

#include <QEvent>
#include <QFocusEvent>
#include <QLabel>
#include <QMouseEvent>

namespace tw::dialogs {

TLabeledEdit::TLabeledEdit(QWidget *AParent, const QString &AObjectName)
    : QLineEdit(AParent), FEditLabel(new QLabel(AParent)) {
  setObjectName(AObjectName);
  FEditLabel->setObjectName(AObjectName + QStringLiteral("Label"));
  FEditLabel->setBuddy(this);
  // Without this filter, eventFilter below would never see the label's mouse release.
  FEditLabel->installEventFilter(this);
}

void TLabeledEdit::SetLabelCaption(const QString &ACaption) {
  FEditLabel->setText(ACaption);
  setAccessibleName(AccessibleNameOf(ACaption));
  // The label's width follows its caption, so a new caption means a new place.
  PlaceLabel();
}

void TLabeledEdit::AttachUpDown(TUpDown *AUpDown) {
  TValueEditAccessible::Install();
  FUpDown = AUpDown;
  AUpDown->SetBuddy(this);
}

void TLabeledEdit::SetLabelSpacing(int APixels) {
  FLabelSpacing = APixels;
  PlaceLabel();
}

void TLabeledEdit::PlaceLabel() {
  const QFont font = FEditLabel->font();
  const int width = util::GetTextPixelWidth(font, util::StripAccelerators(FEditLabel->text()));
  const int height = util::GetFontHeight(font);
  // For example, a field at x 100 with spacing 3 and a caption 60 pixels wide puts the label's
  // left edge at 37; a field 24 high with a font height of 16 puts the label 4 pixels below the
  // field's top.
  FEditLabel->setGeometry(x() - FLabelSpacing - width, y() + (this->height() - height) / 2, width,
                          height);
}

void TLabeledEdit::changeEvent(QEvent *AEvent) {
  if (AEvent->type() == QEvent::EnabledChange)
    FEditLabel->setEnabled(isEnabled());
  QLineEdit::changeEvent(AEvent);
}

void TLabeledEdit::focusInEvent(QFocusEvent *AEvent) {
  // Only a field with an up-down, entered by Tab, Backtab or a shortcut, takes the path below;
  // mouse and other focus keep the default.
  if (!FUpDown ||
      (AEvent->reason() != Qt::TabFocusReason && AEvent->reason() != Qt::BacktabFocusReason &&
       AEvent->reason() != Qt::ShortcutFocusReason)) {
    QLineEdit::focusInEvent(AEvent);
    return;
  }
  // A value field entered by a key keeps its text unselected: the screen
  // reader would read the value as selected text, and read it once more
  // when the first step takes the selection away.
  QFocusEvent entered(QEvent::FocusIn, Qt::OtherFocusReason);
  // QLineEdit selects all its text only for the Tab, Backtab and Shortcut reasons, so passing
  // another reason leaves the text unselected.
  QLineEdit::focusInEvent(&entered);
}

void TLabeledEdit::moveEvent(QMoveEvent *AEvent) {
  QLineEdit::moveEvent(AEvent);
  PlaceLabel();
}

void TLabeledEdit::resizeEvent(QResizeEvent *AEvent) {
  QLineEdit::resizeEvent(AEvent);
  PlaceLabel();
}

bool TLabeledEdit::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AWatched == FEditLabel && AEvent->type() == QEvent::MouseButtonRelease &&
      static_cast<QMouseEvent *>(AEvent)->button() == Qt::LeftButton && OnLabelClick)
    OnLabelClick();
  // A click is only reported, not consumed: the label still gets its release event.
  return QLineEdit::eventFilter(AWatched, AEvent);
}

} // namespace tw::dialogs
