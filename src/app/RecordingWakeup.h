#pragma once
// Wakes the user-interface thread from the recording thread when something
// it shows has changed (the level meter's drawn level, the recorded second),
// so that the window does not have to look ten times a second for a
// display that mostly stays as it is.  Notify neither blocks nor allocates:
// it adds to an eventfd that a QSocketNotifier watches; any number of
// notifications before the window wakes make one call of `onWake`.

#include "base/UniqueFd.h"

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tw::app {

class RecordingWakeup : public QObject {
public:
  RecordingWakeup(std::function<void()> onWake, QObject *parent);
  ~RecordingWakeup() override;

  // False when no eventfd could be had: the window then looks by its timer.
  bool IsValid() const;
  // Thread-safe; never blocks (an overfull counter already means "wake").
  void Notify() noexcept;

private:
  void Woken();

  base::UniqueFd fd_;
  QSocketNotifier *notifier_ = nullptr;
  std::function<void()> onWake_;
};

} // namespace tw::app
