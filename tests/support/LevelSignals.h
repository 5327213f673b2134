#pragma once
// The three real-time sources the level tests measure (SignalSource.h), named
// PREFIX_tone, PREFIX_quiet and PREFIX_loud:
//   tone   a 440 Hz sine peaking at -12 dBFS
//   quiet  digital silence
//   loud   a square wave driven into the limits, as an overloaded input
//          would be (sox makes its square 1 dB below full scale; the gain
//          clips it)
// Starting them takes a moment: a test suite starts them once.

#include "SignalSource.h"

#include <string>

namespace tw::test {

struct LevelSignals {
  explicit LevelSignals(const std::string &prefix)
      : tone(prefix + "_tone", {"synth", "sine", "440", "vol", "-12dB"}),
        quiet(prefix + "_quiet", {"synth", "sine", "440", "vol", "0"}),
        loud(prefix + "_loud", {"synth", "square", "440", "gain", "3"}) {}

  SignalSource tone;
  SignalSource quiet;
  SignalSource loud;
};

} // namespace tw::test
