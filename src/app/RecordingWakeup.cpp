#include "app/RecordingWakeup.h"

#include <QSocketNotifier>

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace tw::app {

RecordingWakeup::RecordingWakeup(std::function<void()> onWake, QObject *parent)
    : QObject(parent), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onWake_(std::move(onWake)) {
  if (!fd_)
    return; // Notify then does nothing; the window's own timer takes over
  notifier_ = new QSocketNotifier(fd_.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Woken(); });
}

RecordingWakeup::~RecordingWakeup() {
  // The notifier must not outlive the descriptor it watches.
  delete notifier_;
}

bool RecordingWakeup::IsValid() const { return notifier_ != nullptr; }

void RecordingWakeup::Notify() noexcept {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = ::write(fd_.Get(), &one, sizeof one);
}

void RecordingWakeup::Woken() {
  uint64_t count = 0;
  [[maybe_unused]] const ssize_t n = ::read(fd_.Get(), &count, sizeof count);
  if (onWake_)
    onWake_();
}

} // namespace tw::app
