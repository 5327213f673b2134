#include "dialogs/TFormDialog.h"

#include "util/MessageBox.h"

#include <QGuiApplication>
#include <QScreen>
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

namespace {

// The frame a window manager puts around a dialog: a title bar and thin
// edges.
constexpr int kAssumedFrameWidth = 10;
constexpr int kAssumedFrameHeight = 40;

} // namespace

void TFormDialog::CenterOverOwner() {
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  if (!owner)
    return;
  const QRect main = owner->frameGeometry();
  const QRect own = frameGeometry();
  QPoint at(main.left() + (main.width() - own.width()) / 2,
            main.top() + (main.height() - own.height()) / 2);
  if (const QScreen *screen = owner->screen()) {
    const QRect work = screen->availableGeometry();
    at.setX(std::max(work.left(), std::min(at.x(), work.right() + 1 - own.width())));
    at.setY(std::max(work.top(), std::min(at.y(), work.bottom() + 1 - own.height())));
  }
  move(at);
}

QSize TFormDialog::AvailableClientSize() const {
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  const QScreen *screen = owner ? owner->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return {QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
  // The window manager may not have framed the dialog yet when its layout
  // runs: at least the usual frame is kept free.
  const QSize frame = (frameGeometry().size() - geometry().size())
                          .expandedTo(QSize(kAssumedFrameWidth, kAssumedFrameHeight));
  return screen->availableGeometry().size() - frame;
}

} // namespace tw::dialogs
