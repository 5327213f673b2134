#include "app/TerminationSignals.h"

#include <QSocketNotifier>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tw::app {

namespace {

constexpr int kSignals[3] = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; a plain int, the only thing a handler may
// read.  -1 while no object is installed.
volatile sig_atomic_t gSignalWriteFd = -1;

extern "C" void WriteSignalNumber(int signalNumber) {
  // Only async-signal-safe calls here: one write, errno kept for the code
  // the signal interrupted.  A full pipe drops the byte; signals waiting
  // there already end the program the same way.
  const int savedErrno = errno;
  const auto number = static_cast<unsigned char>(signalNumber);
  const int fd = gSignalWriteFd;
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &number, 1);
  }
  errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, QObject *parent)
    : QObject(parent), onSignal_(std::move(onSignal)) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    return;
  readEnd_.Reset(fds[0]);
  writeEnd_.Reset(fds[1]);
  gSignalWriteFd = writeEnd_.Get();
  notifier_ = new QSocketNotifier(readEnd_.Get(), QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, &TerminationSignals::ReadSignals);
  struct sigaction action {};
  action.sa_handler = WriteSignalNumber;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls go on: every caller already retries EINTR, and
  // a restart spares those that do not.
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &action, &previous_[i]);
  installed_ = true;
}

TerminationSignals::~TerminationSignals() {
  if (!installed_)
    return;
  for (size_t i = 0; i < std::size(kSignals); ++i)
    ::sigaction(kSignals[i], &previous_[i], nullptr);
  gSignalWriteFd = -1;
}

void TerminationSignals::ReadSignals() {
  unsigned char numbers[16];
  for (;;) {
    const ssize_t n = ::read(readEnd_.Get(), numbers, sizeof numbers);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return;
    for (ssize_t i = 0; i < n; ++i)
      if (onSignal_)
        onSignal_(numbers[i]);
  }
}

} // namespace tw::app
