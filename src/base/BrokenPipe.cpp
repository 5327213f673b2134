/*
 * Ignores SIGPIPE for the whole process, once, so a write to a closed pipe fails with EPIPE
 * instead of ending the program.
 */
#include "base/BrokenPipe.h"

#include <csignal>
#include <mutex>

namespace tw::base {

void IgnoreBrokenPipeSignal() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
  });
}

} // namespace tw::base
