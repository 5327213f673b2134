// Labels kept as large as their texts: after every kind of change the label
// has exactly its size hint (a stale size would cut a text off at large
// print), and a label is asked for its size again only when the change can
// have altered it.

#include "util/LabelFit.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tw::util {
namespace {

// Counts how often it is asked for its size.
class CountingLabel : public QLabel {
public:
  using QLabel::QLabel;
  QSize sizeHint() const override {
    ++asked;
    return QLabel::sizeHint();
  }
  mutable int asked = 0;
};

QString SameWidthAs(const QFont &AFont, const QString &AText, const QString &AOther) {
  return QFontMetrics(AFont).horizontalAdvance(AText) ==
                 QFontMetrics(AFont).horizontalAdvance(AOther)
             ? AOther
             : QString();
}

TEST(LabelFitTest, EveryChangeEndsAtTheSizeHintAndOnlyWidthChangesAreMeasured) {
  LabelFit fit;
  CountingLabel label(QStringLiteral("00:00m (0,00 MB)"));
  // As the time display: readable by keyboard, so measured through a text
  // document; at large print.
  label.setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  QFont big = label.font();
  big.setPointSize(35);
  label.setFont(big);

  const struct {
    const char *Change;
    std::function<void()> Apply;
    bool Measured; // must the label be asked again?
  } cases[] = {
      {"first fit", [] {}, true},
      {"nothing changed", [] {}, false},
      {"the same text again", [&] { label.setText(QStringLiteral("00:00m (0,00 MB)")); }, false},
      {"a longer text", [&] { label.setText(QStringLiteral("10:00m (100,00 MB)")); }, true},
      {"a shorter text", [&] { label.setText(QStringLiteral("0:01m")); }, true},
      {"resized by someone else", [&] { label.resize(3, 3); }, false},
      {"a larger font",
       [&] {
         QFont larger = label.font();
         larger.setPointSize(48);
         label.setFont(larger);
       },
       true},
      {"a bold font",
       [&] {
         QFont bold = label.font();
         bold.setBold(true);
         label.setFont(bold);
       },
       true},
      {"a margin", [&] { label.setMargin(7); }, true},
      {"an indent", [&] { label.setIndent(12); }, true},
      {"contents margins", [&] { label.setContentsMargins(1, 2, 30, 4); }, true},
      {"two lines", [&] { label.setText(QStringLiteral("0:01m\n0:02m")); }, true},
      {"two lines again", [] {}, true},
      {"rich text", [&] { label.setText(QStringLiteral("<b>0:01m</b> und mehr")); }, true},
      {"an accelerator mark", [&] { label.setText(QStringLiteral("Aufnahme&geräte:")); }, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Change);
    c.Apply();
    label.asked = 0;
    fit.Fit(&label);
    EXPECT_EQ(label.asked > 0, c.Measured);
    EXPECT_EQ(label.size(), label.QLabel::sizeHint());
  }

  // A text of the same width as the one shown (digits of one width, as
  // most fonts have them) is not measured again, and still fits.
  label.setText(QStringLiteral("12:34m (5,67 MB)"));
  fit.Fit(&label);
  const QString same = SameWidthAs(label.font(), label.text(), QStringLiteral("12:35m (5,68 MB)"));
  if (!same.isEmpty()) {
    label.setText(same);
    label.asked = 0;
    fit.Fit(&label);
    EXPECT_EQ(label.asked, 0);
    EXPECT_EQ(label.size(), label.QLabel::sizeHint());
  }
}

TEST(LabelFitTest, ALabelMadeAfterAnotherWentIsMeasuredAfresh) {
  LabelFit fit;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    // New labels often land at the address of the one just deleted; the
    // same text in the same font, yet each styled to another size.
    auto label = std::make_unique<CountingLabel>(QStringLiteral("gleich"));
    label->setStyleSheet(QStringLiteral("padding: %1px").arg(4 * round));
    fit.Fit(label.get());
    EXPECT_GT(label->asked, 0);
    EXPECT_EQ(label->size(), label->QLabel::sizeHint());
  }
}

} // namespace
} // namespace tw::util
