/*
 * Draws the two arrows as the upper and lower halves of the widget and turns a press on either
 * half into a step of +1 or -1, repeated by a timer while the button is held. Every step, and any
 * value a screen reader sets, goes through Propose, so OnChangingEx judges each change the same
 * way. The accessibility factory is installed once, on the first construction, and serves every
 * TUpDown. Each new position is announced on the up-down and on its buddy field.
 */
#include "dialogs/TUpDown.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

namespace tw::dialogs {

namespace {

// A held arrow takes its first repeated step after 400 ms, then one every 60 ms.
constexpr int kFirstRepeatMs = 400;
constexpr int kRepeatMs = 60;

// A screen reader sees a spin button with the up-down's value.
class TUpDownAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit TUpDownAccessible(TUpDown *AUpDown) : QAccessibleWidget(AUpDown, QAccessible::SpinBox) {}

  void *interface_cast(QAccessible::InterfaceType AType) override {
    if (AType == QAccessible::ValueInterface)
      return static_cast<QAccessibleValueInterface *>(this);
    return QAccessibleWidget::interface_cast(AType);
  }
  QString text(QAccessible::Text AText) const override {
    if (AText == QAccessible::Value)
      return upDown()->ValueText ? upDown()->ValueText(upDown()->Position())
                                 : QString::number(upDown()->Position());
    return QAccessibleWidget::text(AText);
  }
  QVariant currentValue() const override { return upDown()->Position(); }
  // A value set by a screen reader goes through Propose, so OnChangingEx can refuse it just as it
  // can refuse a click.
  void setCurrentValue(const QVariant &AValue) override { upDown()->Propose(AValue.toInt()); }
  QVariant maximumValue() const override { return upDown()->Max(); }
  QVariant minimumValue() const override { return upDown()->Min(); }
  QVariant minimumStepSize() const override { return 1; }

private:
  TUpDown *upDown() const { return static_cast<TUpDown *>(widget()); }
};

// Returning null for other objects leaves them to the other factories or the default
// accessibility.
QAccessibleInterface *UpDownAccessibleFactory(const QString &, QObject *AObject) {
  if (auto *upDown = qobject_cast<TUpDown *>(AObject))
    return new TUpDownAccessible(upDown);
  return nullptr;
}

} // namespace

TUpDown::TUpDown(QWidget *AParent) : QWidget(AParent), FRepeatTimer(new QTimer(this)) {
  // The static's initializer runs once per process, so the factory is not installed again for
  // later up-downs.
  static const bool factoryInstalled = [] {
    QAccessible::installFactory(UpDownAccessibleFactory);
    return true;
  }();
  (void)factoryInstalled;
  setFocusPolicy(Qt::NoFocus);
  connect(FRepeatTimer, &QTimer::timeout, this, &TUpDown::Repeat);
}

void TUpDown::SetRange(int AMin, int AMax) {
  FMin = AMin;
  // A maximum below the minimum collapses the range: SetRange(5, 2) gives 5..5.
  FMax = AMax < AMin ? AMin : AMax;
  // The old position is clamped into the new range, which sends the change events if it moves.
  SetPosition(FPosition);
}

void TUpDown::SetPosition(int APosition) {
  const int position = std::clamp(APosition, FMin, FMax);
  // An unchanged position sends no events and causes no repaint.
  if (position == FPosition)
    return;
  FPosition = position;
  QAccessibleValueChangeEvent event(this, FPosition);
  QAccessible::updateAccessibility(&event);
  if (FBuddy) {
    QAccessibleValueChangeEvent buddyEvent(FBuddy, FPosition);
    QAccessible::updateAccessibility(&buddyEvent);
  }
  update();
}

void TUpDown::SetBuddy(QWidget *ABuddy) { FBuddy = ABuddy; }

bool TUpDown::Propose(int ANewValue) {
  TUpDownDirection direction;
  // With position 10 and maximum 20, 25 gets no direction while 10 itself counts as upward; with
  // minimum 0, -1 gets no direction.
  if (ANewValue >= FPosition)
    direction = ANewValue > FMax ? TUpDownDirection::updNone : TUpDownDirection::updUp;
  else
    direction = ANewValue < FMin ? TUpDownDirection::updNone : TUpDownDirection::updDown;
  const bool allowed =
      OnChangingEx ? OnChangingEx(ANewValue, direction) : direction != TUpDownDirection::updNone;
  // A change with no direction is refused even when OnChangingEx allows it.
  if (!allowed || direction == TUpDownDirection::updNone)
    return false;
  // A change with a direction lies inside the range, so SetPosition takes the value unclamped; a
  // proposal equal to the position still emits Changed.
  SetPosition(ANewValue);
  emit Changed(FPosition);
  return true;
}

QSize TUpDown::sizeHint() const {
  const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
  return {width, 2 * width};
}

void TUpDown::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const int half = height() / 2;
  // With an odd height the lower half gets the extra pixel: 33 gives 16 and 17.
  const QRect halves[] = {QRect(0, 0, width(), half), QRect(0, half, width(), height() - half)};
  for (int i = 0; i < 2; ++i) {
    QStyleOptionButton button;
    button.initFrom(this);
    button.rect = halves[i];
    // The upper half stands for +1 and the lower for -1, matching FPressedDelta while a button is
    // held.
    const int delta = i == 0 ? 1 : -1;
    if (FPressedDelta == delta)
      button.state |= QStyle::State_Sunken;
    else
      button.state |= QStyle::State_Raised;
    style()->drawPrimitive(QStyle::PE_PanelButtonBevel, &button, &painter, this);
    QStyleOption arrow;
    arrow.initFrom(this);
    arrow.rect = halves[i].adjusted(2, 1, -2, -1);
    style()->drawPrimitive(i == 0 ? QStyle::PE_IndicatorArrowUp : QStyle::PE_IndicatorArrowDown,
                           &arrow, &painter, this);
  }
}

void TUpDown::mousePressEvent(QMouseEvent *AEvent) {
  if (AEvent->button() != Qt::LeftButton || !isEnabled())
    return;
  // A press on the upper half steps up, anywhere else steps down.
  FPressedDelta = AEvent->position().y() < height() / 2 ? 1 : -1;
  update();
  Step(FPressedDelta);
  // The first step has already happened; the timer only repeats it.
  FRepeatTimer->start(kFirstRepeatMs);
}

void TUpDown::mouseReleaseEvent(QMouseEvent *) {
  FRepeatTimer->stop();
  FPressedDelta = 0;
  update();
}

void TUpDown::Repeat() {
  // Stops when the button was released or the widget disabled while the timer ran.
  if (FPressedDelta == 0 || !isEnabled()) {
    FRepeatTimer->stop();
    return;
  }
  // After the first, slower timeout the interval shortens; the next press starts again at 400 ms.
  FRepeatTimer->setInterval(kRepeatMs);
  Step(FPressedDelta);
}

} // namespace tw::dialogs
