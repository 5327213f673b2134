#pragma once
// The real engine, writing down the calls that make and release handles,
// and failing the calls a test names: failures a real server cannot be made
// to produce on demand.

#include "audio/AudioEngine.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tw::test {

// Shared by the test and its engine, so that it outlives the engine.
struct EngineCalls {
  // One entry a call: its name, then "R" when it was on a recording
  // channel, "S" on a stream ("RecordStart", "ChannelSetFX R",
  // "Encode_Stop", "StreamFree S", "Free").
  std::vector<std::string> log;
  // The `occurrence`-th call written down as `entry` from now on fails
  // without reaching the real engine.
  void Fail(const std::string &entry, int occurrence = 1) { failing[entry] = occurrence; }
  std::map<std::string, int> failing;
};

std::unique_ptr<audio::AudioEngine> MakeCallLogEngine(std::shared_ptr<EngineCalls> calls);

} // namespace tw::test
