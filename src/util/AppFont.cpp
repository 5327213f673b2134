#include "util/AppFont.h"

#include "util/WinColor.h"

#include <QPalette>
#include <QWidget>

namespace tw::util {

QFont ToQFont(const TAppFont &AFont) {
  QFont font; // the application's font
  if (!AFont.Name.isEmpty())
    font.setFamily(AFont.Name);
  if (AFont.Size > 0)
    font.setPointSize(AFont.Size);
  font.setBold(AFont.Bold);
  return font;
}

void ApplyFontAndColors(QWidget *AControl, const TAppFont &AFont, uint32_t ABackColor) {
  AControl->setFont(ToQFont(AFont));
  const QColor text = WinColorToQColor(AFont.Color);
  const QColor back = WinColorToQColor(ABackColor);
  QPalette palette = AControl->palette();
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    palette.setColor(role, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      palette.setColor(group, role, text);
  AControl->setPalette(palette);
  AControl->setAutoFillBackground(true);
}

void ApplyButtonFont(QWidget *AButton, const TAppFont &AFont) {
  AButton->setFont(ToQFont(AFont));
}

} // namespace tw::util
