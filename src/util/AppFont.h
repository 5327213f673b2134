#pragma once
// The user's display font as the program keeps it: typeface, size in points,
// bold or not, text colour and character set, the values the settings file
// stores.  Qt's QFont has no colour, so the colour travels beside it and is
// applied through the palette.

#include <QFont>
#include <QString>
#include <cstdint>

class QWidget;

namespace tw::util {

struct TAppFont {
  QString Name; // typeface; empty = not chosen yet
  int Size = 0; // points; 0 or less = not chosen yet
  bool Bold = false;
  uint32_t Color = 0; // text colour, 0x00BBGGRR
  int CharSet = 0;    // stored and handed back unchanged; Qt picks glyphs itself

  bool operator==(const TAppFont &) const = default;
};

// The QFont of AFont: its typeface, size and weight; what is not chosen yet
// stays as the application's font has it.
QFont ToQFont(const TAppFont &AFont);

// Gives AControl the whole font (typeface, size, weight, colour) and the
// background colour ABackColor (0x00BBGGRR), painted by the control itself.
// A check box takes them for its caption only; its square keeps the
// system's colours.  A disabled control keeps the style's greyed text, so it
// still looks disabled.
void ApplyFontAndColors(QWidget *AControl, const TAppFont &AFont, uint32_t ABackColor);

// Gives a button the typeface, size and weight of AFont only: its text and
// face keep the system's colours.
void ApplyButtonFont(QWidget *AButton, const TAppFont &AFont);

} // namespace tw::util
