#pragma once
// What both dialogs do with their controls: tags that let one handler serve
// several controls, captions with their hints and accessible texts, and the
// moment a control takes the focus inside its window.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <initializer_list>

class QPushButton;

namespace tw::dialogs {

// A new control of kind W in AParent, named AName (tests and screen readers
// find it by that name).
template <typename W> W *Make(QWidget *AParent, const char *AName) {
  auto *control = new W(AParent);
  control->setObjectName(QLatin1String(AName));
  return control;
}

// Top plus height, left plus width.
inline int Bottom(const QWidget *AControl) { return AControl->y() + AControl->height(); }
inline int Right(const QWidget *AControl) { return AControl->x() + AControl->width(); }

// Every button as high as its font needs and as wide as the longest of
// their captions (in characters, without accelerators; the first of equally
// long ones) with "MM" appended, measured in the button's own font: the
// buttons of a window look alike.
void SizeButtonsAlike(std::initializer_list<QPushButton *> AButtons);

// The tag of a control (0 when none is set).
void SetTag(QObject *AControl, int ATag);
int Tag(const QObject *AControl);

// What a screen reader calls a control with this caption: the caption
// without accelerators and without a trailing colon.
QString AccessibleNameOf(const QString &ACaption);

// Sets the caption of a button, check box or label, the hint as tooltip and
// the accessible name (AccessibleNameOf the caption) and description (the
// hint), which Orca reads.  An empty caption or hint leaves that part alone.
void AssignCaption(QWidget *AControl, const QString &ACaption, const QString &AHint = {});
// The hint and the accessible texts of a control without a caption of its own.
void AssignHint(QWidget *AControl, const QString &AAccessibleName, const QString &AHint);

// Reports when the focus moves from one control of AWindow to another, the
// way a form's enter and exit handlers run: only a move inside the window
// counts; coming back to the same control from a popup list, a box or
// another window says nothing again.  The exit of the previous control is
// reported before the enter of the next.
class TFocusWatcher : public QObject {
public:
  using Handler = std::function<void(QWidget *)>;
  TFocusWatcher(QWidget *AWindow, Handler AOnEnter, Handler AOnExit = {});

private:
  void FocusChanged(QWidget *ANow);

  QWidget *FWindow;
  Handler FOnEnter;
  Handler FOnExit;
  QPointer<QWidget> FLastEntered;
};

} // namespace tw::dialogs
