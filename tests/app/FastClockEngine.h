#pragma once
// The real engine, except that a recording's position runs `factor` times
// faster than the sound: three hours pass in seconds.  Only for the limits
// a real server cannot reach in a test's time.

#include "audio/AudioEngine.h"

#include <memory>

namespace tw::test {

std::unique_ptr<audio::AudioEngine> MakeFastClockEngine(double factor);

} // namespace tw::test
