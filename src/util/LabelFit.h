#pragma once
// Keeps labels as large as their texts need without asking them for their
// size on every change.  Asking costs: a label that can be read by keyboard
// lays its text out in a whole text document each time.  A label is asked
// again only when what decides its size can have changed: its font, its
// frame, or the width of its text (measured by the font's advances, which
// is cheap, and skipped while the text stays the same); a time display
// counting up with digits of one width is asked only when a digit is added.

#include <QFont>
#include <QHash>
#include <QMargins>
#include <QObject>
#include <QPointer>
#include <QSize>

class QLabel;

namespace tw::util {

class LabelFit {
public:
  // Resizes `ALabel` to its size hint when that can have changed since the
  // last call for it, else back to the size last found if something else
  // has resized it.  Labels that wrap their text or show rich text are
  // asked every time.  Returns true when it resized the label.
  bool Fit(QLabel *ALabel);
  // Forgets everything (after a change of style).
  void Clear() { fitted_.clear(); }

private:
  // What decides a single-line plain label's size hint.
  struct Measure {
    QFont font;
    int textAdvance = 0;
    int markCount = 0; // '&': a label with a buddy hides accelerator marks
    int margin = 0;
    int indent = 0;
    QMargins contents;
    bool operator==(const Measure &) const = default;
  };
  struct Fitted {
    QPointer<QObject> label; // null once the label has gone
    Measure measure;
    QString text; // the text measured: the same text needs no new measure
    QSize size;
  };
  QHash<const QObject *, Fitted> fitted_;
};

} // namespace tw::util
