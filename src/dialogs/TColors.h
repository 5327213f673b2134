#pragma once
// The fixed table of 17 named colours that the font and colour dialog offers,
// with the names in the dialog's language.  Colour values are Windows colour
// values 0x00BBGGRR, the form the settings file stores.

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

namespace tw::dialogs {

inline constexpr int kColorCount = 17;

using TBackFontDlgColorNames = std::array<QString, kColorCount>;

struct TColorName {
  int Index = 0;      // position in the table
  uint32_t Color = 0; // 0x00BBGGRR
  QString Name;
};

// The colour values in table order (black, white, yellow, blue, ...).
extern const std::array<uint32_t, kColorCount> kColorTable;

class TColors {
public:
  // The default German names and background suffix.
  TColors();
  // The given names (in table order) and suffix.
  TColors(const TBackFontDlgColorNames &AColorNames, const QString &ABackgroundSuffix);

  int Count() const { return kColorCount; }

  // Clears ASl and adds the names in table order, each followed by the
  // background suffix when AIsBackground is set.
  void FillStringList(QStringList &ASl, bool AIsBackground) const;

  // The first entry with exactly the colour AColor.
  bool FindColor(uint32_t AColor, TColorName &AColorName) const;
  // The first entry named AName, compared without regard to case (umlauts
  // included) but otherwise unchanged; false for an empty or blank name.
  bool FindName(const QString &AName, TColorName &AColorName) const;

  // The entry at AIndex; an index outside the table gives entry 0.
  const TColorName &Get(int AIndex) const;

private:
  QString FBackgroundSuffix;
  std::array<TColorName, kColorCount> FList;
};

} // namespace tw::dialogs
