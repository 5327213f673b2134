#pragma once
// What the computed layouts of the main window and the dialogs do when the
// user's font is too large for their rows: the controls of a row that no
// longer fit beside each other go below each other, in the same reading
// order, and a layout is judged by what a user would see of it.

#include <QFont>
#include <QMargins>
#include <QRect>
#include <QStringList>
#include <vector>

class QStyle;
class QWidget;

namespace tw::dialogs {

// One control of a row and the size it is to have.  LeadingRoom is kept
// free left of it for a label that places itself beside its control (an
// edit field's own label); GapBefore, when not negative, replaces the gap to
// the control before it on the same line (0 for arrows that stand against
// their field).
struct TFlowItem {
  QWidget *Control = nullptr;
  int Width = 0;
  int Height = 0;
  int LeadingRoom = 0;
  int GapBefore = -1;
};

// Places AItems in reading order on lines that start at (ALeft, ATop) and are
// AWidth wide: beside each other, AGap apart, while they fit, and the next
// one at the start of a new line ALineGap below when it does not.  The
// controls of one line are centred on its middle; a control wider than a
// line gets the line's width.  Returns the bottom of the last line (ATop
// when there is nothing to place).
int PlaceInLines(const std::vector<TFlowItem> &AItems, int ALeft, int ATop, int AWidth, int AGap,
                 int ALineGap);

// Whether AItems fit on one line of AWidth, AGap apart.
bool FitOnOneLine(const std::vector<TFlowItem> &AItems, int AWidth, int AGap);

// The smallest size that shows AControl's whole text in its own font: a
// label its text (a word-wrapped label, as wide as it is, its lines), a
// button or check box its caption with its frame or box, a drop-down list its
// longest entry, an edit field its text or, for a longer text, a dozen
// characters.  An empty size for a control without text.
QSize NeededSize(const QWidget *AControl);

// What keeps the shown controls of AClient (its direct children) from being
// seen whole: a control that reaches outside ARoom, two controls on top of
// each other, a control smaller than NeededSize (a drop-down list only when
// ARoom would let it grow).  One line per fault for logs and test output,
// naming the controls by their object names; empty when there is none.
QStringList LayoutFaults(const QWidget *AClient, const QRect &ARoom);

// Everything LayoutFaults judges by, cheap to gather and to compare (no text
// is measured): the room and, for each shown control, its place, font,
// style and texts.  Where these are equal, LayoutFaults finds what it found
// before, so a layout that was whole need not be judged again.
// AKeptAtHint: the caller keeps every label that shows one line at its size
// hint (LabelFit), so such a label's box stands for its text, and a new text
// of the same width (a time display's next second) changes nothing here.
struct TLayoutInputs {
  struct TControl {
    const QWidget *Control = nullptr;
    QRect Box;
    QFont Font;
    const QStyle *Style = nullptr;
    QStringList Texts; // a label's, a button's or an edit field's text, a list's entries
    QMargins Margins; // around the text: contents margins, a label's margin, an edit's text margins
    int Indent = 0;   // a label's
    bool WordWrap = false; // a label's word wrap, a list's being editable
    bool operator==(const TControl &) const = default;
  };
  QRect Room;
  std::vector<TControl> Controls;
  bool operator==(const TLayoutInputs &) const = default;
};
TLayoutInputs LayoutInputs(const QWidget *AClient, const QRect &ARoom, bool AKeptAtHint = false);

} // namespace tw::dialogs
