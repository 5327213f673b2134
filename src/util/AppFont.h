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
// stays as the application's font has it.  A typeface that is not installed
// becomes the one the system's font configuration shows in its place
// (ResolveFamily), so that what is measured is what is drawn.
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

// What the program shows besides its own windows' controls follows the
// user's font too: menus, message boxes, the save dialog and tooltips take
// the typeface, size and weight of AFont; the menu bar, the menus and the
// message boxes also its colour on ABackColor (0x00BBGGRR), as far as the
// style paints with the palette.  Their buttons keep the system's colours,
// and disabled menu items stay greyed.
void ApplyProgramFont(const TAppFont &AFont, uint32_t ABackColor);

// What the program shows besides its own windows' controls.
enum class TProgramPart { Menu, Box, Dialog };
// Gives AWidget (a menu or the menu bar, a message box, the save dialog)
// the font, and for menus and boxes the colours, that ApplyProgramFont set
// last; nothing before it ran.  Set on the widget itself, so that nothing
// the platform's theme gives a class of windows can override it.
void ApplyProgramLook(QWidget *AWidget, TProgramPart APart);

} // namespace tw::util
