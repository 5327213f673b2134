#pragma once
// When a running recording deserves a warning: ten seconds of silence
// (at most one warning a minute), or samples at full scale (at most one
// warning in ten seconds).
//
// Time is the recording's own clock, the seconds of sound it has captured,
// so a recording that stalls does not count as silent, and the rules hold
// the same however late the reader's timer runs.  The reader feeds each
// peak it reads together with the recording's time at that moment; the
// peak covers the sound since the previous reading.

#include <cstdint>

namespace tw::audio {

class LevelWarnings {
public:
  static constexpr double kSilenceWarnAfterSeconds = 10.0;
  static constexpr double kSilenceRepeatSeconds = 60.0;
  static constexpr double kClippingRepeatSeconds = 10.0;

  enum Warning : uint32_t { kNone = 0, kSilence = 1, kClipping = 2 };

  // A new recording: nothing measured, nothing warned yet.
  void Reset();
  // One reading: `recordedSeconds` of sound captured so far, `peak` linear
  // (1.0 = full scale) of the sound since the previous reading.  Returns
  // the warnings due now (kSilence | kClipping); each is returned once and
  // counts as given.
  uint32_t Update(double recordedSeconds, float peak);

private:
  double lastSeconds_ = 0.0;
  bool silent_ = false;
  double silentSince_ = 0.0;
  bool silenceWarned_ = false;
  double silenceWarnedAt_ = 0.0;
  bool clippingWarned_ = false;
  double clippingWarnedAt_ = 0.0;
};

} // namespace tw::audio
