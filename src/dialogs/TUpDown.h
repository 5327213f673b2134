#pragma once
// A pair of arrow buttons that hold a whole number in a range, placed beside
// an edit field whose text the dialog writes itself.  Every proposed change
// (an arrow click, or a key the dialog forwards) is judged first: it gets a
// direction, none when it would leave the range, and OnChangingEx may refuse
// it.  A change that is allowed sets the position and emits Changed.
//
// Like the toolkit's up-down control it takes no keyboard focus: the keys
// belong to its edit field, its buddy.  A screen reader is told of every new
// position on both, as the buddy is where the user is (see
// ValueEditAccessible.h).

#include <QPointer>
#include <QWidget>
#include <functional>

class QTimer;

namespace tw::dialogs {

enum class TUpDownDirection { updNone, updUp, updDown };

class TUpDown : public QWidget {
  Q_OBJECT

public:
  explicit TUpDown(QWidget *AParent);

  void SetRange(int AMin, int AMax);
  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  // Sets the position, limited to the range, without asking OnChangingEx
  // and without Changed.
  void SetPosition(int APosition);

  // Proposes ANewValue: upward when it is not below the position, else
  // downward; no direction when it lies beyond the range on that side.
  // Without OnChangingEx a change with a direction is allowed.  True when
  // the position was set.
  bool Propose(int ANewValue);
  // Proposes the position plus ADelta.
  bool Step(int ADelta) { return Propose(FPosition + ADelta); }

  // Judges a proposed change; false keeps the position.
  std::function<bool(int ANewValue, TUpDownDirection ADirection)> OnChangingEx;

  // The text a screen reader reads as the value (the plain number when unset).
  std::function<QString(int APosition)> ValueText;

  // The edit field whose number this is; nullptr when none.
  void SetBuddy(QWidget *ABuddy);
  QWidget *Buddy() const { return FBuddy; }

  QSize sizeHint() const override;

signals:
  void Changed(int APosition);

protected:
  void paintEvent(QPaintEvent *AEvent) override;
  void mousePressEvent(QMouseEvent *AEvent) override;
  void mouseReleaseEvent(QMouseEvent *AEvent) override;

private:
  void Repeat();

  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FPressedDelta = 0; // +1 while the upper arrow is held, -1 for the lower
  QTimer *FRepeatTimer;
  QPointer<QWidget> FBuddy;
};

} // namespace tw::dialogs
