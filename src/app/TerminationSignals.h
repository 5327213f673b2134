#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, a closed terminal) reach
// the event loop as a call of `onSignal` on the user-interface thread.  The
// handler itself only writes the signal's number into a pipe (the one thing
// a signal handler may safely do); a socket notifier on the pipe's read end
// brings it to the event loop, where the program can end a recording the way
// a stop does before it quits.

#include "base/UniqueFd.h"

#include <QObject>
#include <csignal>
#include <functional>

class QSocketNotifier;

namespace tw::app {

class TerminationSignals : public QObject {
  Q_OBJECT

public:
  // Installs the handlers; one object at a time.  `onSignal` runs once per
  // signal received, with its number, from the event loop.
  explicit TerminationSignals(std::function<void(int)> onSignal, QObject *parent = nullptr);
  // Restores the handlers that were there before.
  ~TerminationSignals() override;

  // Whether the handlers are in place (false when the pipe could not be made).
  bool Installed() const { return installed_; }

private:
  void ReadSignals();

  std::function<void(int)> onSignal_;
  base::UniqueFd readEnd_;
  base::UniqueFd writeEnd_;
  QSocketNotifier *notifier_ = nullptr;
  struct sigaction previous_[3] = {};
  bool installed_ = false;
};

} // namespace tw::app
