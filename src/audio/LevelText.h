#pragma once
// What a peak level means to the user, in whole decibels and one word, as it
// is said and shown: "Pegel minus 18 dB", "Pegel minus 3 dB, sehr laut",
// "Übersteuert", "Stille".
//
// The bounds:
// - Übersteuert: samples reached the limit of the 16-bit range
//   (kLevelFullScale); what went beyond it is cut off in the recording.
// - sehr laut: a peak of -6 dB or more.  -6 dB is half of full scale, so a
//   moment twice as loud as what was measured (a laugh, a cough, a word
//   spoken closer to the microphone) already clips.
// - Stille: a peak below -60 dB.  A microphone in a quiet room still gives
//   -60 dB or more of noise; below that the input is muted, unplugged or not
//   the device that carries the sound.

#include "audio/AudioEngine.h"

#include <QString>

namespace tw::audio {

inline constexpr float kSilenceBelowDb = -60.0f;
inline constexpr int kVeryLoudFromDb = -6;

enum class TLevelKind { Silence, Normal, VeryLoud, Clipping };

struct TLevelClass {
  TLevelKind Kind = TLevelKind::Silence;
  // Whole decibels below full scale, as said: -1 at the loudest short of
  // clipping (never "minus 0"), kSilenceBelowDb and lower for silence.
  int Decibels = 0;
};

// `peak`: linear, 1.0 = full scale (ChannelGetLevelEx).
TLevelClass ClassifyPeak(float peak);
// The text said and shown for a peak.
QString LevelText(float peak);
QString LevelText(const TLevelClass &level);

} // namespace tw::audio
