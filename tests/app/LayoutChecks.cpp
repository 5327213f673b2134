/*
 * Checks whether a container's controls can be read, using only widget geometry and font metrics.
 * ShownControls gathers the container's visible, non-empty direct children. ReadabilityFaults
 * tests each control against the visible rectangle, against every later control for overlap, and
 * against the text size TextNeed estimates for it. ReadingOrderFaults walks a list of object names
 * and checks that each control sits beside or below the one before it. TextNeed holds all the
 * per-type measurements and asks nothing of widget types it does not handle. Both fault functions
 * return readable messages, or an empty list when nothing is wrong.
 */
#include "LayoutChecks.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeWidget>

namespace tw::test {

namespace {

// Uses the class name when the object has no name, so a fault message always names something, e.g.
// "QLabel".
QString Name(const QWidget *w) {
  return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                   : w->objectName();
}

// Strips mnemonic ampersands but keeps an escaped "&&" as one literal '&'. The pair is parked as
// \x01 first, so removing single '&' cannot split it: "Save && &Quit" becomes "Save \x01 Quit" and
// then "Save & Quit".
QString Plain(QString text) {
  text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  text.remove(u'&');
  text.replace(u'\x01', u'&');
  return text;
}

// The width and height a control's text needs, measured in its font; and
// whether a list may be narrower when it fills the room.
struct Need {
  int width = 0;
  int height = 0;
  // Set for combo boxes and tree widgets; ReadabilityFaults then forgives a width shortfall when
  // the control reaches the visible area's right edge.
  bool listLike = false;
};

// The casts are tried in order and the first match decides. Empty labels, empty buttons and any
// unhandled widget type get a zero Need, which no size can fall short of.
Need TextNeed(const QWidget *w) {
  const QFontMetrics fm(w->font());
  if (const auto *label = qobject_cast<const QLabel *>(w)) {
    if (label->text().isEmpty())
      return {};
    // A word-wrapped label needs no particular width. Its height need is what the label reports
    // for its current width, so a narrow label must be tall enough for all its wrapped lines.
    if (label->wordWrap())
      return {0, label->heightForWidth(label->width())};
    // The width is the single-line advance of the displayed text plus the left and right contents
    // margins; the height is one line plus the top and bottom margins.
    const QMargins m = label->contentsMargins();
    return {fm.horizontalAdvance(Plain(label->text())) + m.left() + m.right(),
            fm.height() + m.top() + m.bottom()};
  }
  if (const auto *box = qobject_cast<const QCheckBox *>(w)) {
    const QStyle *style = box->style();
    // The check box's indicator plus the gap between it and the label text.
    const int indicator = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    return {indicator + fm.horizontalAdvance(Plain(box->text())), fm.height()};
  }
  if (const auto *button = qobject_cast<const QPushButton *>(w)) {
    if (button->text().isEmpty())
      return {};
    // The text and at least two pixels of frame on each side.
    return {fm.horizontalAdvance(Plain(button->text())) + 4, fm.height() + 4};
  }
  if (const auto *list = qobject_cast<const QComboBox *>(w)) {
    int longest = 0;
    for (int i = 0; i < list->count(); ++i)
      longest = std::max(longest, fm.horizontalAdvance(list->itemText(i)));
    // The room the style leaves for the text beside the arrow.
    QStyleOptionComboBox option;
    option.initFrom(list);
    const QRect field = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    // Frame, arrow and padding take whatever the widget's width leaves beyond the edit field, and
    // adding the longest item gives the total need. E.g. a width of 200 with a 160-pixel field and
    // a 180-pixel item needs 220.
    return {list->width() - field.width() + longest, fm.height(), true};
  }
  // A line edit must show its text or, for a long text, at least the width of twelve 'x', plus
  // four pixels of frame.
  if (const auto *edit = qobject_cast<const QLineEdit *>(w))
    return {std::min(fm.horizontalAdvance(edit->text()), fm.horizontalAdvance(QString(12, u'x'))) +
                4,
            fm.height()};
  if (const auto *tree = qobject_cast<const QTreeWidget *>(w)) {
    int longest = 0;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
      longest = std::max(longest, fm.horizontalAdvance(tree->topLevelItem(i)->text(0)));
    // The rows' text beside the list's frame and its vertical scroll bar.
    const int scrollBar = tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree);
    // The height need is the header plus three rows of the font's height, so a shorter tree counts
    // as cutting its text.
    return {longest + scrollBar + 4, tree->header()->height() + 3 * fm.height(), true};
  }
  return {};
}

} // namespace

// Only direct children count. A child that is its own window, is hidden relative to the container,
// or has zero width or height is skipped, so no check below sees collapsed controls.
std::vector<QWidget *> ShownControls(const QWidget *AContainer) {
  std::vector<QWidget *> controls;
  for (QWidget *w : AContainer->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
    if (!w->isWindow() && w->isVisibleTo(AContainer) && !w->size().isEmpty())
      controls.push_back(w);
  return controls;
}

QStringList ReadabilityFaults(const QWidget *AContainer, const QRect &AVisible, int AEdge) {
  QStringList faults;
  const std::vector<QWidget *> controls = ShownControls(AContainer);
  // The inner loop starts after i, so each pair is compared once and an overlap of two controls is
  // reported once.
  for (size_t i = 0; i < controls.size(); ++i) {
    const QWidget *w = controls[i];
    const QRect box = w->geometry();
    // Geometry is in the container's coordinates, the same system AVisible uses. A control partly
    // outside gives one fault with its position and size.
    if (!AVisible.contains(box))
      faults << QStringLiteral("%1 (%2,%3 %4x%5) is not wholly shown")
                    .arg(Name(w))
                    .arg(box.x())
                    .arg(box.y())
                    .arg(box.width())
                    .arg(box.height());
    for (size_t j = i + 1; j < controls.size(); ++j)
      if (box.intersects(controls[j]->geometry()))
        faults << QStringLiteral("%1 and %2 overlap").arg(Name(w), Name(controls[j]));
    const Need need = TextNeed(w);
    // A list reaching to within AEdge of the visible right edge already has all the room it can
    // get, so its narrowness is not reported. With AEdge 10 and AVisible's right at 799, a list
    // whose right edge is at 789 or more is forgiven.
    const bool fillsRoom = need.listLike && box.right() >= AVisible.right() - AEdge;
    if (w->width() < need.width && !fillsRoom)
      faults << QStringLiteral("%1 cuts its text (%2 < %3 px wide)")
                    .arg(Name(w))
                    .arg(w->width())
                    .arg(need.width);
    // The height is checked even for lists that fill the room.
    if (w->height() < need.height)
      faults << QStringLiteral("%1 cuts its text (%2 < %3 px high)")
                    .arg(Name(w))
                    .arg(w->height())
                    .arg(need.height);
  }
  return faults;
}

// A name that is missing or hidden is reported and does not become the reference point, so the
// next shown control is compared with the last shown one before it.
QStringList ReadingOrderFaults(const QWidget *AContainer, const std::vector<const char *> &AOrder) {
  QStringList faults;
  const QWidget *previous = nullptr;
  for (const char *name : AOrder) {
    const auto *w = AContainer->findChild<QWidget *>(QLatin1String(name));
    if (!w || !w->isVisibleTo(AContainer)) {
      faults << QStringLiteral("%1 is not shown").arg(QLatin1String(name));
      continue;
    }
    if (previous) {
      const QRect a = previous->geometry();
      const QRect b = w->geometry();
      // Same line means the vertical ranges overlap and this control starts to the right of the
      // previous one's right edge.
      const bool sameLine = b.top() <= a.bottom() && b.bottom() >= a.top() && b.left() > a.right();
      // Otherwise the vertical centre must lie below the previous control's bottom. A control on
      // the same line but further left, or one placed higher up, is a fault.
      const bool lineBelow = b.center().y() > a.bottom();
      if (!sameLine && !lineBelow)
        faults << QStringLiteral("%1 does not follow %2").arg(Name(w), Name(previous));
    }
    previous = w;
  }
  return faults;
}

} // namespace tw::test
