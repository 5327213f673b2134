#pragma once
// The standard warning beep for refused input.  Tests install a handler
// that counts the beeps instead of sounding them.

#include <functional>

namespace tw::util {

void MessageBeep();

// Replaces the beep (tests); an empty handler restores it.
void SetBeepHandler(std::function<void()> AHandler);

} // namespace tw::util
