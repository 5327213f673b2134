/*
 * Helpers shared by the dialogs: an integer tag stored as a dynamic property, accessible names and
 * hints derived from captions, buttons sized alike, and TFocusWatcher, which turns the
 * application's focus changes into enter and exit calls for the controls of one window.
 */
#include "dialogs/DialogSupport.h"

#include "util/TextMeasure.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

namespace tw::dialogs {

namespace {
constexpr char kTagProperty[] = "Tag";
}

void SetTag(QObject *AControl, int ATag) { AControl->setProperty(kTagProperty, ATag); }

// An unset property yields an invalid QVariant, whose toInt is 0.
int Tag(const QObject *AControl) { return AControl->property(kTagProperty).toInt(); }

QString AccessibleNameOf(const QString &ACaption) {
  // Only one trailing colon is dropped; trimming again removes a space left in front of it, so
  // "Size :" gives "Size".
  QString name = util::StripAccelerators(ACaption).trimmed();
  if (name.endsWith(u':'))
    name.chop(1);
  return name.trimmed();
}

void AssignCaption(QWidget *AControl, const QString &ACaption, const QString &AHint) {
  // Only buttons and labels take the caption as their text; any other control gets just the
  // accessible name.
  if (!ACaption.isEmpty()) {
    if (auto *button = qobject_cast<QAbstractButton *>(AControl))
      button->setText(ACaption);
    else if (auto *label = qobject_cast<QLabel *>(AControl))
      label->setText(ACaption);
    AControl->setAccessibleName(AccessibleNameOf(ACaption));
  }
  if (!AHint.isEmpty()) {
    AControl->setToolTip(AHint);
    AControl->setAccessibleDescription(AHint);
  }
}

void AssignHint(QWidget *AControl, const QString &AAccessibleName, const QString &AHint) {
  // The accessible name is set even when it is empty.
  AControl->setAccessibleName(AAccessibleName);
  if (!AHint.isEmpty()) {
    AControl->setToolTip(AHint);
    AControl->setAccessibleDescription(AHint);
  }
}

void SizeButtonsAlike(std::initializer_list<QPushButton *> AButtons) {
  QString longest;
  for (QPushButton *button : AButtons) {
    const QString caption = util::StripAccelerators(button->text());
    // Only a strictly longer caption replaces the one kept, so of equally long captions the first
    // stays.
    if (caption.size() > longest.size())
      longest = caption;
  }
  for (QPushButton *button : AButtons)
    button->resize(util::GetCaptionWidth(button->font(), longest + QStringLiteral("MM")),
                   util::GetControlHeight(button->font(), button));
}

// The watcher is a child of AWindow and is destroyed with it; the connection uses this as its
// context, so it ends at the same time.
TFocusWatcher::TFocusWatcher(QWidget *AWindow, Handler AOnEnter, Handler AOnExit)
    : QObject(AWindow), FWindow(AWindow), FOnEnter(std::move(AOnEnter)),
      FOnExit(std::move(AOnExit)) {
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget *, QWidget *now) { FocusChanged(now); });
}

void TFocusWatcher::FocusChanged(QWidget *ANow) {
  // A null focus, a focus in another window and a return to the control last entered are all
  // ignored.
  if (!ANow || ANow->window() != FWindow || ANow == FLastEntered)
    return;
  // FLastEntered is set before the handlers run, so a focus change they cause is judged against
  // the new control; the QPointer becomes null once the previous control is destroyed, and its
  // exit is then skipped.
  QPointer<QWidget> previous = FLastEntered;
  FLastEntered = ANow;
  if (previous && FOnExit)
    FOnExit(previous);
  if (FOnEnter)
    FOnEnter(ANow);
}

} // namespace tw::dialogs
