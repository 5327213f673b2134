#include "util/AppFont.h"

#include "util/WinColor.h"

#include <QAbstractButton>
#include <QPalette>
#include <QWidget>
#include <vector>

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
  // A check box's own square keeps the system's colours, so that the tick
  // stays visible whatever the chosen colours: only its caption area changes.
  const bool checkBox = qobject_cast<QAbstractButton *>(AControl) != nullptr;
  std::vector<QPalette::ColorRole> backRoles{QPalette::Window, QPalette::Button};
  std::vector<QPalette::ColorRole> textRoles{QPalette::WindowText, QPalette::ButtonText};
  if (!checkBox) {
    backRoles.push_back(QPalette::Base);
    textRoles.push_back(QPalette::Text);
  }
  QPalette palette = AControl->palette();
  for (QPalette::ColorRole role : backRoles)
    palette.setColor(role, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : textRoles)
      palette.setColor(group, role, text);
  AControl->setPalette(palette);
  AControl->setAutoFillBackground(true);
}

void ApplyButtonFont(QWidget *AButton, const TAppFont &AFont) { AButton->setFont(ToQFont(AFont)); }

} // namespace tw::util
