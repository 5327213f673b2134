/*
 * Defines the colour values and the TColors table, which pairs each value with a name in the
 * dialog's language. The constructor matches the names to kColorTable by index. Lookups scan the
 * table from its start and return the first match.
 */
#include "dialogs/TColors.h"

#include "dialogs/TBackFontDlgTexts.h"

namespace tw::dialogs {

// The order here must match the order of TBackFontDlgTexts::ColorNames.
const std::array<uint32_t, kColorCount> kColorTable = {
    0x000000, // Schwarz
    0xFFFFFF, // Weiß
    0x00FFFF, // Gelb
    0xFF0000, // Blau
    0x800000, // Marineblau
    0xF0CAA6, // Himmelblau
    0x808000, // Blaugrün
    0x008000, // Grün
    0xC0DCC0, // Minzgrün
    0x00FF00, // Gelbgrün
    0x008080, // Olivgrün
    0x808080, // Grau
    0x0000FF, // Rot
    0x800080, // Violett
    0xFF00FF, // Lila
    0xC0C0C0, // Silber
    0x000080, // Braun
};

// Delegates to the two-argument constructor with the default names and suffix.
TColors::TColors()
    : TColors(DefaultBackFontDlgTexts().ColorNames, DefaultBackFontDlgTexts().BackgroundSuffix) {}

TColors::TColors(const TBackFontDlgColorNames &AColorNames, const QString &ABackgroundSuffix)
    : FBackgroundSuffix(ABackgroundSuffix) {
  // Each entry records its own index, so callers can map a found entry back to its list row.
  for (int i = 0; i < kColorCount; ++i)
    FList[i] = TColorName{i, kColorTable[i], AColorNames[i]};
}

void TColors::FillStringList(QStringList &ASl, bool AIsBackground) const {
  ASl.clear();
  for (const TColorName &entry : FList)
    ASl << (AIsBackground ? entry.Name + FBackgroundSuffix : entry.Name);
}

bool TColors::FindColor(uint32_t AColor, TColorName &AColorName) const {
  for (const TColorName &entry : FList) {
    if (entry.Color == AColor) {
      AColorName = entry;
      return true;
    }
  }
  return false;
}

// AName is trimmed only for the blank test; " Rot" with a leading blank does not match "Rot".
bool TColors::FindName(const QString &AName, TColorName &AColorName) const {
  if (AName.trimmed().isEmpty())
    return false;
  for (const TColorName &entry : FList) {
    if (entry.Name.compare(AName, Qt::CaseInsensitive) == 0) {
      AColorName = entry;
      return true;
    }
  }
  return false;
}

const TColorName &TColors::Get(int AIndex) const {
  // An out-of-range index falls back to entry 0 instead of failing, so a bad list row still gives
  // a valid colour.
  return AIndex >= 0 && AIndex < kColorCount ? FList[AIndex] : FList[0];
}

} // namespace tw::dialogs
