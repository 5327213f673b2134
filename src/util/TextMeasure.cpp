/*
 * Measures text with QFontMetrics in the given font or the application's font, and returns 0
 * unless a GUI application with a primary screen exists. ControlKindOf sorts widgets into kinds by
 * qobject_cast. GetControlHeight adds a fixed padding for each kind to the measured font height,
 * or to 12 when nothing can be measured.
 */
#include "util/TextMeasure.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>

namespace tw::util {

namespace {

// Font metrics need a GUI application with a screen; a console test or an
// early call has neither.
bool HaveScreen() {
  // The cast fails for a plain QCoreApplication, so the primary screen is asked for only in a GUI
  // application.
  return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr &&
         QGuiApplication::primaryScreen() != nullptr;
}

} // namespace

QFont GetMeasureFont(const QFont *AFont) {
  if (AFont)
    return *AFont;
  // Without a screen this default font is returned but never measured, since the measuring
  // functions check HaveScreen first.
  return HaveScreen() ? QGuiApplication::font() : QFont();
}

int GetFontHeight(const QFont *AFont) {
  if (!HaveScreen())
    return 0;
  const int height = QFontMetrics(GetMeasureFont(AFont)).height();
  // A zero or negative height becomes 0, which GetControlHeight replaces with 12.
  return height > 0 ? height : 0;
}

int GetTextPixelWidth(const QFont *AFont, const QString &AText) {
  if (AText.isEmpty() || !HaveScreen())
    return 0;
  const int width = QFontMetrics(GetMeasureFont(AFont)).horizontalAdvance(AText);
  return width > 0 ? width : 0;
}

int GetCaptionWidth(const QFont *AFont, const QString &AText) {
  // e.g. "OK" is measured as "OK ".
  return GetTextPixelWidth(AFont, AText + u' ');
}

TControlKind ControlKindOf(const QWidget *AControl) {
  // A check box is a button too: ask for it first.
  if (qobject_cast<const QCheckBox *>(AControl) || qobject_cast<const QRadioButton *>(AControl))
    return TControlKind::CheckBox;
  // Every other QAbstractButton, tool buttons included, counts as a Button.
  if (qobject_cast<const QAbstractButton *>(AControl))
    return TControlKind::Button;
  if (qobject_cast<const QLineEdit *>(AControl))
    return TControlKind::Edit;
  if (qobject_cast<const QStatusBar *>(AControl))
    return TControlKind::StatusBar;
  return TControlKind::Other;
}

int GetControlHeight(const QFont *AFont, TControlKind AKind) {
  int height = GetFontHeight(AFont);
  // e.g. a font height of 15 gives a button 27 high; with no screen the height is 12, so an edit
  // is 20.
  if (height <= 0)
    height = 12;
  switch (AKind) {
  case TControlKind::Edit:
  case TControlKind::CheckBox:
    return height + 8;
  case TControlKind::Button:
    return height + 12;
  case TControlKind::StatusBar:
    return height + 6;
  case TControlKind::Other:
    break;
  }
  return height;
}

int GetControlHeight(const QFont *AFont, const QWidget *AControl) {
  return GetControlHeight(AFont, ControlKindOf(AControl));
}

QString StripAccelerators(const QString &AText) {
  QString stripped = AText;
  // "&Datei" becomes "Datei", and "&&" vanishes entirely rather than leaving one "&".
  stripped.remove(u'&');
  return stripped;
}

} // namespace tw::util
