#include "audio/LevelWarnings.h"

#include "audio/AudioEngine.h"
#include "audio/LevelText.h"

namespace tw::audio {

void LevelWarnings::Reset() { *this = LevelWarnings(); }

uint32_t LevelWarnings::Update(double recordedSeconds, float peak) {
  uint32_t due = kNone;
  const double now = recordedSeconds;

  if (peak >= kLevelFullScale) {
    if (!clippingWarned_ || now - clippingWarnedAt_ >= kClippingRepeatSeconds) {
      clippingWarned_ = true;
      clippingWarnedAt_ = now;
      due |= kClipping;
    }
  }

  if (LevelToDecibels(peak) < kSilenceBelowDb) {
    // The reading covers the sound since the previous one: the silence
    // began there at the latest.
    if (!silent_) {
      silent_ = true;
      silentSince_ = lastSeconds_;
    }
    // Once a minute at most, even when short sounds break the silence up.
    if (now - silentSince_ >= kSilenceWarnAfterSeconds &&
        (!silenceWarned_ || now - silenceWarnedAt_ >= kSilenceRepeatSeconds)) {
      silenceWarned_ = true;
      silenceWarnedAt_ = now;
      due |= kSilence;
    }
  } else {
    silent_ = false;
  }

  lastSeconds_ = now;
  return due;
}

} // namespace tw::audio
