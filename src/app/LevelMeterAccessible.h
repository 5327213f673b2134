#pragma once
// What screen readers see of the level meter (LevelMeterBar): a progress bar
// with the window's name for it ("Pegel"), its value in whole decibels from
// -60 to 0 through the value interface, the level's text ("-12 dB",
// "Stille") as its value text, and the last level text or warning as its
// description.  The value cannot be set.

#include <QAccessibleValueInterface>
#include <QAccessibleWidget>

namespace tw::app {

class LevelMeterBar;

class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
  explicit LevelMeterAccessible(LevelMeterBar *meter);

  // Lets Qt make this interface for every LevelMeterBar; once per program.
  static void Install();

  void *interface_cast(QAccessible::InterfaceType type) override;
  QString text(QAccessible::Text type) const override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant &) override {}
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

private:
  const LevelMeterBar *Meter() const;
};

} // namespace tw::app
