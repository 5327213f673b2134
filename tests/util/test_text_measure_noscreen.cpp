// Without a screen (a console application) nothing can be measured: widths
// and heights are 0 and control heights fall back to a font height of 12.

#include "util/TextMeasure.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

TEST(TextMeasureNoScreenTest, MeasuresNothingAndFallsBackToTwelve) {
  const QFont font(QStringLiteral("DejaVu Sans"), 14);
  EXPECT_EQ(GetFontHeight(font), 0);
  EXPECT_EQ(GetFontHeight(nullptr), 0);
  EXPECT_EQ(GetTextPixelWidth(font, QStringLiteral("Wiedergabe")), 0);
  EXPECT_EQ(GetCaptionWidth(nullptr, QStringLiteral("Wiedergabe")), 0);
  const std::pair<TControlKind, int> cases[] = {
      {TControlKind::Edit, 20},     {TControlKind::Button, 24}, {TControlKind::StatusBar, 18},
      {TControlKind::CheckBox, 20}, {TControlKind::Other, 12},
  };
  for (const auto &[kind, height] : cases) {
    EXPECT_EQ(GetControlHeight(&font, kind), height);
    EXPECT_EQ(GetControlHeight(nullptr, kind), height);
  }
}

} // namespace
} // namespace tw::util
