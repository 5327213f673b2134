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

namespace {

// The look of the program's menus, boxes and dialogs, set by
// ApplyProgramFont; used on the user-interface thread only.
struct TProgramLook {
  bool Set = false;
  QFont Font;
  QPalette Menus;
  QPalette Boxes;
};

TProgramLook &ProgramLook() {
  static TProgramLook look;
  return look;
}

} // namespace

void ApplyProgramFont(const TAppFont &AFont, uint32_t ABackColor) {
  TProgramLook &look = ProgramLook();
  look.Set = true;
  look.Font = ToQFont(AFont);
  // By class as well: every menu, box and dialog made later takes it, and
  // the controls inside a box or dialog inherit it from their window.
  for (const char *className : {"QMenuBar", "QMenu", "QMessageBox", "QFileDialog"})
    QApplication::setFont(look.Font, className);
  QToolTip::setFont(look.Font);

  const QColor text = WinColorToQColor(AFont.Color);
  const QColor back = WinColorToQColor(ABackColor);
  const QPalette system = QApplication::palette();
  look.Menus = system;
  for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
    look.Menus.setColor(role, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
      look.Menus.setColor(group, role, text);
  // A box's text on the chosen background; its buttons paint with the
  // button roles, which stay the system's.
  look.Boxes = system;
  look.Boxes.setColor(QPalette::Window, back);
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
    look.Boxes.setColor(group, QPalette::WindowText, text);
}

void ApplyProgramLook(QWidget *AWidget, TProgramPart APart) {
  const TProgramLook &look = ProgramLook();
  if (!look.Set)
    return;
  AWidget->setFont(look.Font);
  switch (APart) {
  case TProgramPart::Menu:
    AWidget->setPalette(look.Menus);
    break;
  case TProgramPart::Box:
    AWidget->setPalette(look.Boxes);
    break;
  case TProgramPart::Dialog:
    break;
  }
}

} // namespace tw::util
