#include "util/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

namespace tw::util {

void LabelFit::Fit(QLabel *ALabel) {
  const QString text = ALabel->text();
  const bool simple = !ALabel->wordWrap() && !text.contains(u'\n') &&
                      ALabel->textFormat() != Qt::RichText &&
                      !(ALabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (!simple) {
    fitted_.remove(ALabel);
    const QSize hint = ALabel->sizeHint();
    if (ALabel->size() != hint)
      ALabel->resize(hint);
    return;
  }
  const QFont font = ALabel->font();
  const Measure measure{font,
                        QFontMetrics(font).horizontalAdvance(text),
                        static_cast<int>(text.count(u'&')),
                        ALabel->margin(),
                        ALabel->indent(),
                        ALabel->contentsMargins()};
  auto found = fitted_.find(ALabel);
  if (found == fitted_.end())
    found = fitted_.insert(ALabel, Fitted{});
  // A new label at the address of one that has gone is measured afresh.
  if (found->label != ALabel || !(found->measure == measure) || !found->size.isValid()) {
    found->label = ALabel;
    found->measure = measure;
    found->size = ALabel->sizeHint();
  }
  if (ALabel->size() != found->size)
    ALabel->resize(found->size);
}

} // namespace tw::util
