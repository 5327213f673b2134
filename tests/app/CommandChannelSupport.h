#pragma once
// The single-instance channel in window tests.

#include "settings/RegistryCommandReceiver.h"

namespace tw::test {

// Waits until a watcher delivers to `receiver`: a watcher's first poll
// discards the commands it finds (they were left from before it listened),
// so a test command sent before that would be lost.  Probes with parameters
// texts, which the window ignores, and returns once the last probe has
// arrived and none is left on the way; false if it does not arrive within a
// minute.
bool WaitUntilListening(settings::TRegistryCommandReceiver *receiver);

} // namespace tw::test
