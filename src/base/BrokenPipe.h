#pragma once
// How the program survives a reader that has gone away.
//
// Writing into a pipe or socket whose reader has closed it raises SIGPIPE,
// whose default action ends the whole program: an encoder that died in the
// middle of a recording, or a speech server that was restarted, would take
// the recorder (and the recording) with it.  The program therefore ignores
// SIGPIPE process-wide, once, before it first writes into a pipe or socket;
// such a write then fails with EPIPE, which every writer handles as the end
// of its peer.  There is no other strategy (no per-thread signal masks, no
// MSG_NOSIGNAL): one disposition for every thread, set here and only here.
//
// Child processes must not inherit the ignored disposition (a program whose
// output pipe closes should end as usual): ChildProcess::Spawn resets it to
// the default for the child.

namespace tw::base {

// Sets SIGPIPE to "ignore" for the whole process; safe to call from any
// thread, any number of times (only the first call acts).
void IgnoreBrokenPipeSignal();

} // namespace tw::base
