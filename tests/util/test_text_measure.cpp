// The measuring helpers of the computed layouts, the colour conversion and
// the application of the user's font and colours, on the offscreen screen.

#include "util/AppFont.h"
#include "util/TextMeasure.h"
#include "util/WinColor.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <gtest/gtest.h>

#include <memory>

namespace tw::util {
namespace {

TEST(StripAcceleratorsTest, RemovesEveryAmpersand) {
  // Every ampersand goes, a doubled one too: "&&" yields nothing rather than one literal
  // ampersand, "Tom && Jerry" keeps both spaces, and "&&&A" gives "A".
  const std::pair<const char16_t *, const char16_t *> cases[] = {
      {u"Aufnahme&geräte:", u"Aufnahmegeräte:"},
      {u"O&K", u"OK"},
      {u"&-1M", u"-1M"},
      {u"", u""},
      {u"ohne", u"ohne"},
      {u"Ende&", u"Ende"},
      {u"Tom && Jerry", u"Tom  Jerry"},
      {u"&&", u""},
      {u"&&&A", u"A"},
      {u"&&&&", u""},
      {u"&A&B", u"AB"},
  };
  for (const auto &[text, stripped] : cases)
    EXPECT_EQ(StripAccelerators(QString::fromUtf16(text)), QString::fromUtf16(stripped))
        << QString::fromUtf16(text).toStdString();
}

TEST(TextMeasureTest, NullFontMeasuresTheScreenFont) {
  // A null font pointer stands for the application font, so each measure called with nullptr must
  // equal the same measure on QApplication::font().
  EXPECT_EQ(GetMeasureFont(nullptr), QApplication::font());
  const QFont big(QStringLiteral("DejaVu Sans"), 30);
  EXPECT_EQ(GetMeasureFont(&big), big);
  EXPECT_EQ(GetFontHeight(nullptr), QFontMetrics(QApplication::font()).height());
  EXPECT_EQ(GetTextPixelWidth(nullptr, QStringLiteral("Wiedergabe")),
            QFontMetrics(QApplication::font()).horizontalAdvance(QStringLiteral("Wiedergabe")));
}

TEST(TextMeasureTest, WidthsAndHeightsFollowTheFont) {
  const QFont small(QStringLiteral("DejaVu Sans"), 10);
  const QFont large(QStringLiteral("DejaVu Sans"), 20, QFont::Bold);
  EXPECT_EQ(GetTextPixelWidth(small, QString()), 0);
  // A caption is measured with one trailing space, so an empty caption is as wide as a single
  // space.
  EXPECT_EQ(GetCaptionWidth(small, QString()), GetTextPixelWidth(small, QStringLiteral(" ")));
  for (const QFont &font : {small, large}) {
    const QFontMetrics metrics(font);
    // The font height is the ascent plus the descent of the font's metrics.
    EXPECT_EQ(GetFontHeight(font), metrics.ascent() + metrics.descent());
    EXPECT_EQ(GetTextPixelWidth(font, QStringLiteral("WiedergabeMM")),
              metrics.horizontalAdvance(QStringLiteral("WiedergabeMM")));
    EXPECT_EQ(GetCaptionWidth(font, QStringLiteral("WiedergabeMM")),
              GetTextPixelWidth(font, QStringLiteral("WiedergabeMM ")));
    EXPECT_GT(GetCaptionWidth(font, QStringLiteral("WiedergabeMM")),
              GetTextPixelWidth(font, QStringLiteral("WiedergabeMM")));
  }
  EXPECT_GT(GetFontHeight(large), GetFontHeight(small));
  EXPECT_GT(GetTextPixelWidth(large, QStringLiteral("MMM")),
            GetTextPixelWidth(small, QStringLiteral("MMM")));
  EXPECT_GT(GetTextPixelWidth(small, QStringLiteral("MMM")),
            GetTextPixelWidth(small, QStringLiteral("iii")));
}

TEST(TextMeasureTest, ControlHeightAddsTheFrameOfEachKind) {
  const QFont font(QStringLiteral("DejaVu Sans"), 14);
  const int height = GetFontHeight(font);
  // A height of 0 is what the no-screen case gives; this assertion keeps the test from passing on
  // that fallback path.
  ASSERT_GT(height, 0);
  QWidget parent;
  struct Case {
    QWidget *control;
    TControlKind kind;
    int extra;
  };
  // Each control is owned by parent and deleted with it. The extra is added to the font height:
  // with a font height of h, a push button is h + 12 and a label h + 0. A radio button counts as a
  // check box, and a combo box gets no frame of its own.
  const Case cases[] = {
      {new QLineEdit(&parent), TControlKind::Edit, 8},
      {new QPushButton(&parent), TControlKind::Button, 12},
      {new QStatusBar(&parent), TControlKind::StatusBar, 6},
      {new QCheckBox(&parent), TControlKind::CheckBox, 8},
      {new QRadioButton(&parent), TControlKind::CheckBox, 8},
      {new QLabel(&parent), TControlKind::Other, 0},
      {new QComboBox(&parent), TControlKind::Other, 0},
  };
  for (const Case &c : cases) {
    const char *name = c.control->metaObject()->className();
    EXPECT_EQ(ControlKindOf(c.control), c.kind) << name;
    EXPECT_EQ(GetControlHeight(font, c.control), height + c.extra) << name;
    // The widget overload and the kind overload must agree for every control.
    EXPECT_EQ(GetControlHeight(&font, c.kind), height + c.extra) << name;
  }
}

TEST(WinColorTest, ConvertsBetweenBgrValuesAndQColor) {
  struct Case {
    uint32_t win;
    int r, g, b;
  };
  // The low byte of the stored value is red and the third byte blue: 0xF0CAA6 traces to red 0xA6 =
  // 166, green 0xCA = 202, blue 0xF0 = 240.
  const Case cases[] = {
      {0x000000, 0, 0, 0},     {0xFFFFFF, 255, 255, 255}, {0x0000FF, 255, 0, 0},
      {0x00FFFF, 255, 255, 0}, {0x800000, 0, 0, 128},     {0xF0CAA6, 166, 202, 240},
      {0x000080, 128, 0, 0},   {0x808000, 0, 128, 128},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(WinColorToQColor(c.win), QColor(c.r, c.g, c.b)) << std::hex << c.win;
    EXPECT_EQ(QColorToWinColor(QColor(c.r, c.g, c.b)), c.win) << std::hex << c.win;
  }
  // The top byte of a stored value plays no part.
  EXPECT_EQ(WinColorToQColor(0xFF0000FF), QColor(255, 0, 0));
  // The alpha of a QColor is dropped, so red with alpha 17 still gives 0x0000FF.
  EXPECT_EQ(QColorToWinColor(QColor(255, 0, 0, 17)), 0x0000FFu);
}

TEST(AppFontTest, ControlsTakeFontAndColoursButtonsOnlyTheFont) {
  // Font colour 0x00FFFF is yellow (255, 255, 0) as text; the background 0x800000 passed below
  // becomes (0, 0, 128).
  const TAppFont font{QStringLiteral("DejaVu Sans"), 20, true, 0x00FFFF, 238};
  const QFont qfont = ToQFont(font);
  EXPECT_EQ(qfont.family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(qfont.pointSize(), 20);
  EXPECT_TRUE(qfont.bold());

  QWidget parent;
  auto *label = new QLabel(&parent);
  auto *edit = new QLineEdit(&parent);
  auto *button = new QPushButton(&parent);
  auto *checkBox = new QCheckBox(&parent);
  // The button's text colour and the check box's Base colour are read before anything is applied,
  // to prove afterwards that they are left as they were.
  const QColor buttonText = button->palette().color(QPalette::ButtonText);
  const QColor checkBase = checkBox->palette().color(QPalette::Base);
  ApplyFontAndColors(label, font, 0x800000);
  ApplyFontAndColors(edit, font, 0x800000);
  ApplyButtonFont(button, font);
  ApplyFontAndColors(checkBox, font, 0x800000);
  // The casts give the initializer list one element type.
  for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(edit)}) {
    EXPECT_EQ(w->font().pointSize(), 20);
    EXPECT_TRUE(w->font().bold());
    // Without autoFillBackground the Window colour set in the palette would not be painted behind
    // the control.
    EXPECT_TRUE(w->autoFillBackground());
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 128));
    EXPECT_EQ(w->palette().color(QPalette::Base), QColor(0, 0, 128));
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 0));
    EXPECT_EQ(w->palette().color(QPalette::Active, QPalette::Text), QColor(255, 255, 0));
    // A disabled control still looks disabled.
    EXPECT_NE(w->palette().color(QPalette::Disabled, QPalette::Text), QColor(255, 255, 0));
  }
  EXPECT_EQ(button->font().family(), QStringLiteral("DejaVu Sans"));
  EXPECT_EQ(button->font().pointSize(), 20);
  EXPECT_TRUE(button->font().bold());
  EXPECT_EQ(button->palette().color(QPalette::ButtonText), buttonText);
  // A check box: its caption in the colours, its square as the system has it.
  EXPECT_EQ(checkBox->font().pointSize(), 20);
  EXPECT_EQ(checkBox->palette().color(QPalette::Window), QColor(0, 0, 128));
  EXPECT_EQ(checkBox->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 0));
  // Base, the colour of the check square, keeps the system's value while the caption takes the
  // user's colours.
  EXPECT_EQ(checkBox->palette().color(QPalette::Base), checkBase);

  // A font not chosen yet is the application's.
  const QFont unset = ToQFont(TAppFont{});
  // A default TAppFont falls back to the application font's family and point size.
  EXPECT_EQ(unset.family(), QApplication::font().family());
  EXPECT_EQ(unset.pointSize(), QApplication::font().pointSize());
}

} // namespace
} // namespace tw::util
