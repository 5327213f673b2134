#pragma once
// Finding a running process by its command name in /proc, the way a
// screen-reader driver tells whether its screen reader runs.

#include <string_view>

#include <sys/types.h>

namespace tw::access {

// The id of a live process of user AUid whose command name (the kernel's
// "comm": the executable's file name, at most 15 characters) is exactly
// AName, or 0 when there is none.  Ended processes that were not yet reaped
// do not count.  AHintPid, when not 0, is checked first, so a caller that
// passes the id it found last time usually reads one file instead of all of
// /proc.
pid_t FindUserProcess(std::string_view AName, uid_t AUid, pid_t AHintPid = 0);

} // namespace tw::access
