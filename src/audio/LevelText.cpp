#include "audio/LevelText.h"

#include <algorithm>
#include <cmath>

namespace tw::audio {

TLevelClass ClassifyPeak(float peak) {
  if (peak >= kLevelFullScale)
    return {TLevelKind::Clipping, 0};
  const float decibels = LevelToDecibels(peak);
  // A peak short of full scale is said as at least one decibel below it:
  // "minus 0 dB" would sound like clipping.
  const int said = std::min(-1, static_cast<int>(std::lround(decibels)));
  if (decibels < kSilenceBelowDb)
    return {TLevelKind::Silence, said};
  if (said >= kVeryLoudFromDb)
    return {TLevelKind::VeryLoud, said};
  return {TLevelKind::Normal, said};
}

QString LevelText(const TLevelClass &level) {
  switch (level.Kind) {
  case TLevelKind::Clipping:
    return QStringLiteral("Übersteuert");
  case TLevelKind::Silence:
    return QStringLiteral("Stille");
  case TLevelKind::VeryLoud:
    return QStringLiteral("Pegel minus %1 dB, sehr laut").arg(-level.Decibels);
  case TLevelKind::Normal:
    break;
  }
  return QStringLiteral("Pegel minus %1 dB").arg(-level.Decibels);
}

QString LevelText(float peak) { return LevelText(ClassifyPeak(peak)); }

} // namespace tw::audio
