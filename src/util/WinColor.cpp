/*
 * Converts between QColor and the 0x00BBGGRR integer layout, with red in the low byte and blue in
 * bits 16 to 23.
 */
#include "util/WinColor.h"

namespace tw::util {

QColor WinColorToQColor(uint32_t AWinColor) {
  return QColor(static_cast<int>(AWinColor & 0xFF), static_cast<int>((AWinColor >> 8) & 0xFF),
                static_cast<int>((AWinColor >> 16) & 0xFF));
}

uint32_t QColorToWinColor(const QColor &AColor) {
  // toRgb first, so a colour held as HSV or CMYK still yields its red, green and blue channels.
  const QColor rgb = AColor.toRgb();
  return static_cast<uint32_t>(rgb.red()) | static_cast<uint32_t>(rgb.green()) << 8 |
         static_cast<uint32_t>(rgb.blue()) << 16;
}

} // namespace tw::util
