#include "dialogs/TFormDialog.h"

#include "util/MessageBox.h"

#include <QShowEvent>

namespace tw::dialogs {

TFormDialog::TFormDialog(QWidget *AOwner, Qt::WindowFlags AFlags) : QDialog(AOwner, AFlags) {
  setModal(true);
}

void TFormDialog::done(int AResult) {
  if (AResult == QDialog::Accepted && !FormCloseQuery())
    return;
  QDialog::done(AResult);
  util::NotifyModalEnd();
}

void TFormDialog::showEvent(QShowEvent *AEvent) {
  QDialog::showEvent(AEvent);
  if (!FShown && !AEvent->spontaneous()) {
    FShown = true;
    FormShow();
  }
}

void TFormDialog::CenterOverOwner() {
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!owner)
    return;
  const QRect main = owner->frameGeometry();
  const QRect own = frameGeometry();
  move(main.left() + (main.width() - own.width()) / 2,
       main.top() + (main.height() - own.height()) / 2);
}

} // namespace tw::dialogs
