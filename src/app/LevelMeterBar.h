#pragma once
// The level meter beside the time display, for users with low vision: a
// horizontal bar of the input's peak level from -60 dB (empty) to full scale
// (full), drawn in the font colour on the background colour, with the level
// written in it.
//
// For screen readers it is a progress bar named by the window, whose value
// is the level in whole decibels (-60 to 0; LevelMeterAccessible).  Its
// changes are not sent as events: Orca speaks every change of a progress bar
// in the active program every ten seconds by default, which would talk over
// the recording and the program's own warnings.  The level is said on
// request (F7, F8) and when it needs attention (the warnings).

#include "util/AppFont.h"

#include <QString>
#include <QWidget>
#include <cstdint>

namespace tw::app {

class LevelMeterBar : public QWidget {
  Q_OBJECT

public:
  static constexpr int kFloorDb = -60;
  static constexpr int kCeilingDb = 0;

  explicit LevelMeterBar(QWidget *parent);

  // Shows a peak level (linear, 1.0 = full scale).
  void ShowLevel(float peak);
  // What ShowLevel draws for `peak`, as one number: two peaks with the same
  // number look and read the same.  Thread-safe (it touches no widget).
  static int DrawnLevel(float peak);
  // Shows that nothing is being measured: an empty bar without text.
  void ShowNoLevel();
  bool ShowsLevel() const { return showsLevel_; }

  // The level shown, whole decibels from kFloorDb to kCeilingDb (kFloorDb
  // when nothing is measured), and the text in the bar.
  int Decibels() const { return decibels_; }
  const QString &Text() const { return text_; }

  // The user's font; the bar in the font colour on the background colour
  // (0x00BBGGRR), the text over the bar in the background colour.
  void SetFontAndColors(const util::TAppFont &font, uint32_t backColor);

  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  void Show(int decibels, const QString &text);

  bool showsLevel_ = false;
  int decibels_ = kFloorDb;
  QString text_;
};

} // namespace tw::app
