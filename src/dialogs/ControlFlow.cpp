/*
 * Lays out rows of controls that wrap onto further lines when they no longer fit beside each
 * other, and checks a finished layout against what its texts need. PlaceInLines and FitOnOneLine
 * share Span and GapBefore for the width an item takes and the gap in front of it. NeededSize
 * measures a control's text according to its kind. ShownControls picks the same children for
 * LayoutInputs and LayoutFaults, so the gathered inputs cover exactly the controls the faults are
 * judged on.
 */
#include "dialogs/ControlFlow.h"

#include "util/TextMeasure.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>

#include <algorithm>

namespace tw::dialogs {

namespace {

// The object name, or the class name when none is set, so that every fault line names something.
QString Name(const QWidget *AControl) {
  return AControl->objectName().isEmpty() ? QString::fromLatin1(AControl->metaObject()->className())
                                          : AControl->objectName();
}

// An edit field shows at least this many characters of a longer text.
constexpr int kEditMinChars = 12;

} // namespace

namespace {

// The width an item takes on a line of ALine: its label's room and itself.
int Span(const TFlowItem &AItem, int ALine) {
  // An item wider than the line is cut to it: LeadingRoom 40 and Width 300 on a line of 250 take
  // 250, which leaves the control itself 210.
  return std::min(AItem.LeadingRoom + AItem.Width, ALine);
}

// A negative GapBefore means the item has no gap of its own and takes AGap.
int GapBefore(const TFlowItem &AItem, int AGap) {
  return AItem.GapBefore >= 0 ? AItem.GapBefore : AGap;
}

} // namespace

int PlaceInLines(const std::vector<TFlowItem> &AItems, int ALeft, int ATop, int AWidth, int AGap,
                 int ALineGap) {
  int top = ATop;
  size_t first = 0;
  // Each pass fills one line from `first` and places its controls; `end` then becomes the next
  // line's start.
  while (first < AItems.size()) {
    // The controls of this line: as many as fit, at least one.
    size_t end = first;
    int used = 0;
    int lineHeight = 0;
    while (end < AItems.size()) {
      const int span = Span(AItems[end], AWidth);
      // The first item of a line is always taken, even when it is too wide, so the loop always
      // advances. With AWidth 200, AGap 10 and spans 120, 70, 50: 120 is taken, then 120+10+70 =
      // 200 still fits, then 200+10+50 = 260 breaks, so the third item starts the next line.
      const int needed = end == first ? span : used + GapBefore(AItems[end], AGap) + span;
      if (end > first && needed > AWidth)
        break;
      used = needed;
      lineHeight = std::max(lineHeight, AItems[end].Height);
      ++end;
    }
    int left = ALeft;
    for (size_t i = first; i < end; ++i) {
      const TFlowItem &item = AItems[i];
      if (i > first)
        left += GapBefore(item, AGap);
      const int span = Span(item, AWidth);
      // The control stands right of its leading room; when the span was cut below LeadingRoom, x
      // stops at the span's end and the width becomes 0 instead of negative. Half the height
      // difference centres each item on the line's tallest one.
      item.Control->setGeometry(left + std::min(item.LeadingRoom, span),
                                top + (lineHeight - item.Height) / 2,
                                std::max(span - item.LeadingRoom, 0), item.Height);
      left += span;
    }
    top += lineHeight;
    first = end;
    // The line gap goes only between lines, so the result is the bottom of the last line itself.
    if (first < AItems.size())
      top += ALineGap;
  }
  return top;
}

// Unlike PlaceInLines the widths are summed uncut, so one item wider than AWidth makes this false
// on its own; an empty vector sums to 0, which fits.
bool FitOnOneLine(const std::vector<TFlowItem> &AItems, int AWidth, int AGap) {
  int used = 0;
  for (size_t i = 0; i < AItems.size(); ++i)
    used += (i > 0 ? GapBefore(AItems[i], AGap) : 0) + AItems[i].LeadingRoom + AItems[i].Width;
  return used <= AWidth;
}

QSize NeededSize(const QWidget *AControl) {
  const QFontMetrics metrics = AControl->fontMetrics();
  if (const auto *label = qobject_cast<const QLabel *>(AControl)) {
    // An empty label needs nothing; a wrapped one reports width 0, so its width is never a fault,
    // and the height its text takes at its present width.
    if (label->text().isEmpty())
      return {};
    if (label->wordWrap())
      return {0, label->heightForWidth(label->width())};
    return label->sizeHint();
  }
  if (const auto *box = qobject_cast<const QCheckBox *>(AControl)) {
    // The box, the gap and every glyph's full advance: the size hint alone
    // may come out a few pixels short of the last letter at large sizes.
    const QStyle *style = box->style();
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    const QString text = util::StripAccelerators(box->text());
    return box->sizeHint().expandedTo(
        QSize(indicator + metrics.horizontalAdvance(text) + 2, metrics.height()));
  }
  if (const auto *button = qobject_cast<const QPushButton *>(AControl)) {
    const QString text = util::StripAccelerators(button->text());
    if (text.isEmpty())
      return {};
    QStyleOptionButton option;
    option.initFrom(button);
    const QStyle *style = button->style();
    const int around = style->pixelMetric(QStyle::PM_ButtonMargin, &option, button) +
                       2 * style->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, button);
    // The margin plus both frame widths is added to the caption's width and to its height alike.
    return {metrics.horizontalAdvance(text) + around, metrics.height() + around};
  }
  if (const auto *list = qobject_cast<const QComboBox *>(AControl)) {
    if (list->count() == 0)
      return {};
    // Every entry is measured, as the list must be wide enough for whichever one it shows.
    int longest = 0;
    for (int i = 0; i < list->count(); ++i)
      longest = std::max(longest, metrics.horizontalAdvance(list->itemText(i)));
    // The frame and the arrow around the text, as the style draws them.
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    return list->style()->sizeFromContents(QStyle::CT_ComboBox, &option,
                                           QSize(longest, metrics.height()), list);
  }
  if (const auto *edit = qobject_cast<const QLineEdit *>(AControl)) {
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    // A text shorter than twelve 'x' characters counts at its own width; a longer one counts only
    // as those twelve.
    const int shown = std::min(metrics.horizontalAdvance(edit->text()),
                               metrics.horizontalAdvance(QString(kEditMinChars, u'x')));
    // The frame and the text's own margins.
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    return {shown + margins.left() + margins.right() + 2 * frame + 4, metrics.height()};
  }
  return {};
}

namespace {

// The controls LayoutFaults looks at.
std::vector<const QWidget *> ShownControls(const QWidget *AClient) {
  // Only direct children count; windows, controls hidden within the client and controls of zero
  // size are left out.
  std::vector<const QWidget *> shown;
  for (const QWidget *control : AClient->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!control->isWindow() && control->isVisibleTo(AClient) && !control->size().isEmpty())
      shown.push_back(control);
  return shown;
}

} // namespace

TLayoutInputs LayoutInputs(const QWidget *AClient, const QRect &ARoom, bool AKeptAtHint) {
  TLayoutInputs inputs;
  inputs.Room = ARoom;
  for (const QWidget *control : ShownControls(AClient)) {
    TLayoutInputs::TControl item;
    item.Control = control;
    item.Box = control->geometry();
    item.Font = control->font();
    item.Style = control->style();
    item.Margins = control->contentsMargins();
    if (const auto *label = qobject_cast<const QLabel *>(control)) {
      // A label on one line is judged by its size hint, which its text gives
      // and which callers that keep labels at their hints (LabelFit) show in
      // its box; a wrapped one by its lines, which its text gives.
      if (label->wordWrap() || !AKeptAtHint)
        item.Texts << label->text();
      // The label's margin counts on all four sides.
      const int margin = label->margin();
      item.Margins += QMargins(margin, margin, margin, margin);
      item.Indent = label->indent();
      item.WordWrap = label->wordWrap();
    } else if (const auto *button = qobject_cast<const QAbstractButton *>(control)) {
      item.Texts << button->text();
    } else if (const auto *list = qobject_cast<const QComboBox *>(control)) {
      // An editable list keeps its editability in WordWrap, so switching it counts as a different
      // input.
      item.WordWrap = list->isEditable();
      for (int i = 0; i < list->count(); ++i)
        item.Texts << list->itemText(i);
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(control)) {
      item.Texts << edit->text();
      item.Margins += edit->textMargins();
    }
    inputs.Controls.push_back(std::move(item));
  }
  return inputs;
}

QStringList LayoutFaults(const QWidget *AClient, const QRect &ARoom) {
  QStringList faults;
  const std::vector<const QWidget *> shown = ShownControls(AClient);
  // Each pair is compared once, since j starts after i, so "a covers b" is never also reported as
  // "b covers a".
  for (size_t i = 0; i < shown.size(); ++i) {
    const QWidget *control = shown[i];
    const QRect box = control->geometry();
    // contains needs the whole box inside ARoom; a control reaching over the edge by a single
    // pixel is reported.
    if (!ARoom.contains(box))
      faults << QStringLiteral("%1 reaches outside the window").arg(Name(control));
    for (size_t j = i + 1; j < shown.size(); ++j)
      if (box.intersects(shown[j]->geometry()))
        faults << QStringLiteral("%1 covers %2").arg(Name(control), Name(shown[j]));
    const QSize needed = NeededSize(control);
    const bool list = qobject_cast<const QComboBox *>(control) != nullptr;
    // A drop-down list that is too narrow counts only when its right edge is more than 10 px left
    // of the room's, where the room would let it grow: with ARoom.right() 499, a list ending at
    // 495 is not reported, one ending at 480 is.
    if (control->width() < needed.width() && (!list || box.right() < ARoom.right() - 10))
      faults << QStringLiteral("%1 is narrower than its text (%2 < %3 px)")
                    .arg(Name(control))
                    .arg(control->width())
                    .arg(needed.width());
    // The height check applies to every kind of control, lists included.
    if (control->height() < needed.height())
      faults << QStringLiteral("%1 is lower than its text (%2 < %3 px)")
                    .arg(Name(control))
                    .arg(control->height())
                    .arg(needed.height());
  }
  return faults;
}

} // namespace tw::dialogs
