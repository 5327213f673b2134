#pragma once
// What a start of the program does while another instance runs: it opens no
// window of its own, asks the running instance to come to the front and
// ends.

namespace tw::app {

// When a top-level window whose caption ends with the program's title
// exists (hidden in the notification area too), writes a bring-to-front
// command into the single-instance channel.  The window itself is not
// used: it only shows that the running instance has its window; while it
// is still starting, nothing is written.  True when the command was
// written.
bool AskRunningInstanceToFront();

} // namespace tw::app
