/*
 * Gives screen readers a progress-bar view of a LevelMeterBar. A factory registered with Qt builds
 * this interface for each meter, and the value queries read the meter's current decibels and text,
 * bounded by the meter's floor and ceiling.
 */
#include "app/LevelMeterAccessible.h"

#include "app/LevelMeterBar.h"

namespace tw::app {

namespace {

// Qt asks the factory about every object; only a LevelMeterBar gets this interface, and nullptr
// leaves all others to Qt's own interfaces.
QAccessibleInterface *MakeLevelMeterAccessible(const QString &className, QObject *object) {
  if (className == QLatin1String(LevelMeterBar::staticMetaObject.className()))
    if (auto *meter = qobject_cast<LevelMeterBar *>(object))
      return new LevelMeterAccessible(meter);
  return nullptr;
}

} // namespace

LevelMeterAccessible::LevelMeterAccessible(LevelMeterBar *meter)
    : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

void LevelMeterAccessible::Install() {
  // The function-local static runs the registration once, however many meters are built.
  static const bool installed = [] {
    QAccessible::installFactory(MakeLevelMeterAccessible);
    return true;
  }();
  (void)installed;
}

const LevelMeterBar *LevelMeterAccessible::Meter() const {
  return static_cast<const LevelMeterBar *>(widget());
}

// Screen readers find the value interface only through this cast; other types go to the widget's
// own handling.
void *LevelMeterAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ValueInterface)
    return static_cast<QAccessibleValueInterface *>(this);
  return QAccessibleWidget::interface_cast(type);
}

QString LevelMeterAccessible::text(QAccessible::Text type) const {
  if (type == QAccessible::Value)
    return Meter()->Text();
  return QAccessibleWidget::text(type);
}

QVariant LevelMeterAccessible::currentValue() const { return Meter()->Decibels(); }

QVariant LevelMeterAccessible::maximumValue() const { return LevelMeterBar::kCeilingDb; }

QVariant LevelMeterAccessible::minimumValue() const { return LevelMeterBar::kFloorDb; }

// The meter reports whole decibels, so one step is 1 dB.
QVariant LevelMeterAccessible::minimumStepSize() const { return 1; }

} // namespace tw::app
