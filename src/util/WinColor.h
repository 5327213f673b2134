#pragma once
// Colours are stored the way the settings file keeps them, as Windows colour
// values 0x00BBGGRR (red in the low byte).  Widgets take QColor: convert only
// where a colour meets a widget.

#include <QColor>
#include <cstdint>

namespace tw::util {

// 0x00BBGGRR -> QColor; the top byte is ignored.
QColor WinColorToQColor(uint32_t AWinColor);
// QColor -> 0x00BBGGRR (opaque; alpha is dropped).
uint32_t QColorToWinColor(const QColor &AColor);

} // namespace tw::util
