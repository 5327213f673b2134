#include "util/AppFont.h"

#include "util/FontFamilies.h"
#include "util/WinColor.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPalette>
#include <QToolTip>
#include <QWidget>
#include <vector>

namespace tw::util {

QFont ToQFont(const TAppFont &AFont) {
  QFont font; // the application's font
  if (!AFont.Name.isEmpty())
    font.setFamily(ResolveFamily(AFont.Name));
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

void ApplyProgramFont(const TAppFont &AFont, uint32_t ABackColor) {
  const QFont font = ToQFont(AFont);
  // By class: every menu, box and dialog made later takes it as well, and
  // the controls inside a box or dialog inherit it from their window.
  for (const char *className : {"QMenuBar", "QMenu", "QMessageBox", "QFileDialog"})
    QApplication::setFont(font, className);
  QToolTip::setFont(font);

  const QColor text = WinColorToQColor(AFont.Color);
  const QColor back = WinColorToQColor(ABackColor);
  const QPalette system = QApplication::palette();
  QPalette menus = system;
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    menus.setColor(role, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      menus.setColor(group, role, text);
  QApplication::setPalette(menus, "QMenuBar");
  QApplication::setPalette(menus, "QMenu");
  // A box's text on the chosen background; its buttons paint with the
  // button roles, which stay the system's.
  QPalette box = system;
  box.setColor(QPalette::Window, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    box.setColor(group, QPalette::WindowText, text);
  QApplication::setPalette(box, "QMessageBox");
}

} // namespace tw::util
