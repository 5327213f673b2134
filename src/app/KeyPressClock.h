#pragma once
// When the user last pressed a key anywhere in the program.  What the
// program says on its own (a warning) waits for what the key made the
// screen reader say: a message of ours would cut that short.

#include <QObject>
#include <chrono>

namespace tw::app {

class KeyPressClock : public QObject {
public:
  using Clock = std::chrono::steady_clock;

  // Watches the whole application's key presses while it lives.
  explicit KeyPressClock(QObject *parent);
  ~KeyPressClock() override;

  // The moment of the last key press; the clock's epoch before the first.
  Clock::time_point LastPress() const { return lastPress_; }
  // True when a key was pressed less than `span` before `now`.
  bool PressedWithin(Clock::duration span, Clock::time_point now = Clock::now()) const {
    return pressedOnce_ && now - lastPress_ < span;
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  Clock::time_point lastPress_{};
  bool pressedOnce_ = false;
};

} // namespace tw::app
