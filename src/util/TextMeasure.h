#pragma once
// Text measuring for the computed layouts: every window places its controls
// from the sizes of their captions in the user's font, measured on the
// screen.  A null font means "no font chosen yet": the screen's standard
// font is measured then.  Without a screen (no GUI application, no primary
// screen) every measurement is 0, and the layouts fall back to their fixed
// values.

#include <QFont>
#include <QString>

class QWidget;

namespace tw::util {

// AFont, or the screen's standard font when AFont is null.
QFont GetMeasureFont(const QFont *AFont);

// The character cell height (ascent + descent) of the measuring font in
// pixels; 0 without a screen.
int GetFontHeight(const QFont *AFont);
inline int GetFontHeight(const QFont &AFont) { return GetFontHeight(&AFont); }

// The advance width in pixels of AText in the measuring font; 0 for an empty
// text or without a screen.
int GetTextPixelWidth(const QFont *AFont, const QString &AText);
inline int GetTextPixelWidth(const QFont &AFont, const QString &AText) {
  return GetTextPixelWidth(&AFont, AText);
}

// The width of a caption: AText with one blank appended.
int GetCaptionWidth(const QFont *AFont, const QString &AText);
inline int GetCaptionWidth(const QFont &AFont, const QString &AText) {
  return GetCaptionWidth(&AFont, AText);
}

// What a control needs around one line of text.
enum class TControlKind { Edit, Button, StatusBar, CheckBox, Other };

// The kind of AControl: a line edit, a push button, a status bar, a check
// box or anything else.
TControlKind ControlKindOf(const QWidget *AControl);

// The height of a one-line control: the font height (12 when it cannot be
// measured) plus 8 for an edit, 12 for a button, 6 for a status bar, 8 for a
// check box and nothing for any other control.
int GetControlHeight(const QFont *AFont, TControlKind AKind);
int GetControlHeight(const QFont *AFont, const QWidget *AControl);
inline int GetControlHeight(const QFont &AFont, const QWidget *AControl) {
  return GetControlHeight(&AFont, AControl);
}

// AText without its accelerator marks: every "&" goes, doubled ones too
// (no caption of the program shows a literal ampersand).
QString StripAccelerators(const QString &AText);

} // namespace tw::util
