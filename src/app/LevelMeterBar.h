#pragma once
// The level meter beside the time display, for users with low vision: a
// horizontal bar of the input's peak level from -60 dB (empty) to full scale
// (full), with the level written in it.  It is a progress bar, so screen
// readers find its value (whole decibels, -60 to 0) through the ordinary
// value interface; the window gives it its accessible name.

#include "util/AppFont.h"

#include <QProgressBar>
#include <cstdint>

namespace tw::app {

class LevelMeterBar : public QProgressBar {
public:
  static constexpr int kFloorDb = -60;

  explicit LevelMeterBar(QWidget *parent);

  // Shows a peak level (linear, 1.0 = full scale).
  void ShowLevel(float peak);
  // Shows that nothing is being measured: an empty bar without text.
  void ShowNoLevel();
  bool ShowsLevel() const { return showsLevel_; }

  // The user's font; the bar is drawn in the font colour on the background
  // colour (0x00BBGGRR), the text over the bar in the background colour.
  void SetFontAndColors(const util::TAppFont &font, uint32_t backColor);

private:
  void Show(int decibels, const QString &text);

  bool showsLevel_ = false;
};

} // namespace tw::app
