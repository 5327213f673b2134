#include "util/LabelFit.h"

#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

namespace tw::util {

bool LabelFit::Fit(QLabel *ALabel) {
  const QString text = ALabel->text();
  const bool simple = !ALabel->wordWrap() && !text.contains(u'\n') &&
                      ALabel->textFormat() != Qt::RichText &&
                      !(ALabel->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  const QSize before = ALabel->size();
  if (!simple) {
    fitted_.remove(ALabel);
    const QSize hint = ALabel->sizeHint();
    if (before != hint)
      ALabel->resize(hint);
    return ALabel->size() != before;
  }
  const QFont font = ALabel->font();
  auto found = fitted_.find(ALabel);
  if (found == fitted_.end())
    found = fitted_.insert(ALabel, Fitted{});
  // Most calls find a label whose text and looks have not changed since: not
  // even its advance is measured then (shaping the text is what costs).
  const bool unchanged = found->label == ALabel && found->size.isValid() && found->text == text &&
                         found->measure.font == font && found->measure.margin == ALabel->margin() &&
                         found->measure.indent == ALabel->indent() &&
                         found->measure.contents == ALabel->contentsMargins();
  if (!unchanged) {
    const Measure measure{font,
                          QFontMetrics(font).horizontalAdvance(text),
                          static_cast<int>(text.count(u'&')),
                          ALabel->margin(),
                          ALabel->indent(),
                          ALabel->contentsMargins()};
    // A new label at the address of one that has gone is measured afresh.
    if (found->label != ALabel || !(found->measure == measure) || !found->size.isValid()) {
      found->label = ALabel;
      found->measure = measure;
      found->size = ALabel->sizeHint();
    }
    found->text = text;
  }
  if (before != found->size)
    ALabel->resize(found->size);
  return ALabel->size() != before;
}

} // namespace tw::util
