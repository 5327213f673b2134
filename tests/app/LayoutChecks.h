#pragma once
// What a user with large print needs of a window, checked from what is on
// the screen: every control wholly inside the part of the window that shows
// it, no control on top of another, every text whole in its control's font.
// Measured here in the tests' own way, not with the program's layout code.

#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

class QWidget;

namespace tw::test {

// The shown controls of AContainer (its direct children that are no windows).
std::vector<QWidget *> ShownControls(const QWidget *AContainer);

// The faults of AContainer's controls: outside AVisible (in AContainer's
// coordinates), on top of each other, or too small for their texts.  A
// drop-down list or font list narrower than its longest entry counts only
// when it does not reach to within AEdge of AVisible's right edge.
QStringList ReadabilityFaults(const QWidget *AContainer, const QRect &AVisible, int AEdge = 10);

// Whether the controls named in AOrder stand in that reading order: each one
// beside the one before it on the same line or on a line below it.
QStringList ReadingOrderFaults(const QWidget *AContainer, const std::vector<const char *> &AOrder);

} // namespace tw::test
