#include "app/LevelMeterBar.h"

#include "audio/LevelText.h"
#include "util/WinColor.h"

#include <QPalette>

#include <algorithm>

namespace tw::app {

LevelMeterBar::LevelMeterBar(QWidget *parent) : QProgressBar(parent) {
  setRange(kFloorDb, 0);
  setOrientation(Qt::Horizontal);
  setTextVisible(true);
  setAlignment(Qt::AlignCenter);
  // A display, not a control: the keys are F7 and F8.
  setFocusPolicy(Qt::NoFocus);
  ShowNoLevel();
}

void LevelMeterBar::Show(int decibels, const QString &text) {
  // The format is shown as it is: a literal text has no "%" to expand.
  if (format() != text)
    setFormat(text);
  if (value() != decibels)
    setValue(decibels);
}

void LevelMeterBar::ShowLevel(float peak) {
  showsLevel_ = true;
  const audio::TLevelClass level = audio::ClassifyPeak(peak);
  switch (level.Kind) {
  case audio::TLevelKind::Clipping:
    Show(0, QStringLiteral("Übersteuert"));
    return;
  case audio::TLevelKind::Silence:
    Show(kFloorDb, QStringLiteral("Stille"));
    return;
  case audio::TLevelKind::Normal:
  case audio::TLevelKind::VeryLoud:
    break;
  }
  const int decibels = std::clamp(level.Decibels, kFloorDb, 0);
  Show(decibels, QStringLiteral("%1 dB").arg(decibels));
}

void LevelMeterBar::ShowNoLevel() {
  showsLevel_ = false;
  Show(kFloorDb, QString());
}

void LevelMeterBar::SetFontAndColors(const util::TAppFont &font, uint32_t backColor) {
  setFont(util::ToQFont(font));
  const QColor fore = util::WinColorToQColor(font.Color);
  const QColor back = util::WinColorToQColor(backColor);
  QPalette palette = this->palette();
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    for (QPalette::ColorRole role : {QPalette::Window, QPalette::Base, QPalette::Button})
      palette.setColor(group, role, back);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::Highlight})
      palette.setColor(group, role, fore);
    palette.setColor(group, QPalette::HighlightedText, back);
  }
  setPalette(palette);
  setAutoFillBackground(true);
}

} // namespace tw::app
