#pragma once
// What a start of the program does while another instance runs: it opens no
// window of its own, asks the running instance to come to the front and
// ends.
//
// The running instance publishes where its command channel is (the runtime
// folder its key lives in) in a small file in the folder of the temporary
// recordings, once its window is shown and its watcher listens.  A second
// start that shares the folder of the temporary recordings but not the
// runtime folder (XDG_RUNTIME_DIR unset or another one, as in another login
// shell) still reaches it there; and where no window list can be searched
// (Wayland), the published channel is how a second start knows that the
// running instance has its window.

#include "app/TempPaths.h"

#include <QString>

namespace tw::app {

// The file that names the running instance's channel.
QString CommandChannelFile(const TTempPaths &paths);

// Writes this instance's runtime folder into CommandChannelFile (replacing
// the file of an instance that has gone).  False when it cannot be written.
bool PublishCommandChannel(const TTempPaths &paths);
// Removes the file again.
void WithdrawCommandChannel(const TTempPaths &paths);
// The runtime folder a running instance published; empty when there is no
// such file or it is no plain file of ours.
QString PublishedCommandChannel(const TTempPaths &paths);

struct TSecondStartResult {
  bool Written = false;     // a bring-to-front command was written
  bool HandedToken = false; // it carries an activation token
  QString TerminalMessage;  // what the start says on its terminal; may be empty
};

// When the running instance has its window (its channel is published, or a
// top-level window whose caption ends with the program's title exists,
// hidden in the notification area too), writes a bring-to-front command into
// its channel, with the activation token of this start where the desktop
// needs one (from the launcher, else asked for).  While the running
// instance is still starting, nothing is written.
TSecondStartResult AskRunningInstanceToFront(const TTempPaths &paths);

} // namespace tw::app
