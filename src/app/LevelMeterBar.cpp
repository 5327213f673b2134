/*
 * Draws the input level as a filled bar with its text and keeps the state that both painting and
 * the accessible interface read. ShowLevel and DrawnLevel sort a peak through audio::ClassifyPeak
 * into clipping, silence or a decibel level clamped to the meter's range. Show stores the result
 * and repaints only on a change. SetFontAndColors replaces the white-and-black palette the
 * constructor starts with, and paintEvent draws only from the palette.
 */
#include "app/LevelMeterBar.h"

#include "app/LevelMeterAccessible.h"
#include "audio/LevelText.h"
#include "util/WinColor.h"

#include <QPainter>
#include <QPalette>
#include <QRegion>

#include <algorithm>

namespace tw::app {

LevelMeterBar::LevelMeterBar(QWidget *parent) : QWidget(parent) {
  // Every meter asks for the accessible factory; Install registers it only the first time.
  LevelMeterAccessible::Install();
  // A display, not a control: the keys are F7 and F8.
  setFocusPolicy(Qt::NoFocus);
  QPalette colours = palette();
  colours.setColor(QPalette::Base, Qt::white);
  colours.setColor(QPalette::Text, Qt::black);
  setPalette(colours);
}

// Equal levels arrive often, so a repaint is only asked for when the number or the text differs.
void LevelMeterBar::Show(int decibels, const QString &text) {
  if (decibels == decibels_ && text == text_)
    return;
  decibels_ = decibels;
  text_ = text;
  update();
}

void LevelMeterBar::ShowLevel(float peak) {
  showsLevel_ = true;
  const audio::TLevelClass level = audio::ClassifyPeak(peak);
  switch (level.Kind) {
  case audio::TLevelKind::Clipping:
    Show(kCeilingDb, QStringLiteral("Übersteuert"));
    return;
  case audio::TLevelKind::Silence:
    Show(kFloorDb, QStringLiteral("Stille"));
    return;
  case audio::TLevelKind::Normal:
  case audio::TLevelKind::VeryLoud:
    break;
  }
  // Clamping keeps the bar inside its frame: a level below the floor, -75 dB for instance, is
  // drawn and written as -60 dB.
  const int decibels = std::clamp(level.Decibels, kFloorDb, kCeilingDb);
  Show(decibels, QStringLiteral("%1 dB").arg(decibels));
}

int LevelMeterBar::DrawnLevel(float peak) {
  const audio::TLevelClass level = audio::ClassifyPeak(peak);
  switch (level.Kind) {
  case audio::TLevelKind::Clipping:
    // One past the range at either end, so that clipping and silence get numbers apart from a
    // plain 0 dB or -60 dB reading, just as their texts differ.
    return kCeilingDb + 1;
  case audio::TLevelKind::Silence:
    return kFloorDb - 1;
  case audio::TLevelKind::Normal:
  case audio::TLevelKind::VeryLoud:
    break;
  }
  return std::clamp(level.Decibels, kFloorDb, kCeilingDb);
}

void LevelMeterBar::ShowNoLevel() {
  showsLevel_ = false;
  // The floor keeps the accessible value at -60; showsLevel_ being false keeps the bar empty in
  // paintEvent.
  Show(kFloorDb, QString());
}

void LevelMeterBar::SetFontAndColors(const util::TAppFont &font, uint32_t backColor) {
  setFont(util::ToQFont(font));
  QPalette colours = palette();
  colours.setColor(QPalette::Base, util::WinColorToQColor(backColor));
  colours.setColor(QPalette::Text, util::WinColorToQColor(font.Color));
  setPalette(colours);
  updateGeometry();
}

QSize LevelMeterBar::sizeHint() const {
  const QFontMetrics metrics = fontMetrics();
  // Twice the width of "Übersteuert", the longest of the texts, and 8 pixels over the font height
  // for the frame and margin.
  return {2 * metrics.horizontalAdvance(QStringLiteral("Übersteuert")), metrics.height() + 8};
}

void LevelMeterBar::paintEvent(QPaintEvent *) {
  QPainter painter(this);
  const QColor back = palette().color(QPalette::Base);
  const QColor fore = palette().color(QPalette::Text);
  painter.fillRect(rect(), back);
  painter.setPen(fore);
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
  const QRect inside = rect().adjusted(2, 2, -2, -2);
  // Maps -60..0 dB onto the inner width: for a width of 200 and -15 dB, 200 * 45 / 60 = 150 pixels
  // filled.
  const int filled = inside.width() * (decibels_ - kFloorDb) / (kCeilingDb - kFloorDb);
  const QRect bar(inside.left(), inside.top(), showsLevel_ ? filled : 0, inside.height());
  painter.fillRect(bar, fore);
  if (text_.isEmpty())
    return;
  // The text stays readable where the bar runs under it.
  painter.setClipRect(bar);
  painter.setPen(back);
  painter.drawText(inside, Qt::AlignCenter, text_);
  // The second pass draws the text in the font colour over the unfilled part only, so each part of
  // a letter contrasts with what lies under it.
  painter.setClipRegion(QRegion(inside).subtracted(QRegion(bar)));
  painter.setPen(fore);
  painter.drawText(inside, Qt::AlignCenter, text_);
}

} // namespace tw::app
