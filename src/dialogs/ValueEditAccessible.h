#pragma once
// How an edit field that holds the number of an up-down control (the
// recording duration, the font size) presents itself to screen readers: as a
// spin button whose value is the up-down's position and whose text is the
// field's.  The focus stays in the field while the arrows, Page Up/Down,
// Home/End or a button change the number; a read-only text whose value lived
// in an unfocused control beside it changed silently for Orca, which
// announces a value change only for the focused object and ignores text
// changes of a spin button.  So the field is the spin button, and every new
// position is reported on it (TUpDown::SetBuddy).
//
// The field is editable for screen readers, though it takes no typed text:
// its number is the user's to change, by those keys, while it has the focus.
// A read-only object's text may be kept by the screen reader (Orca 48 keeps
// it for up to two seconds), and a second key within that time was then
// answered with the previous value; an editable one's text is read anew.
//
// The field is named by its accessible name alone, without the relation to
// its label: a caption such as "Schriftgröße (5-35):" would be read in place
// of the name, and the range is better heard as the description
// ("Schriftgröße 14, 5 bis 35").

#include "util/LineEditAccessible.h"

namespace tw::dialogs {

class TLabeledEdit;

class TValueEditAccessible : public util::TLineEditAccessible, public QAccessibleValueInterface {
public:
  explicit TValueEditAccessible(TLabeledEdit *AEdit);

  // Makes every TLabeledEdit with an up-down use this interface; the others
  // are left to the interfaces of line edits.  Repeated calls do nothing.
  static void Install();

  void *interface_cast(QAccessible::InterfaceType AType) override;
  QAccessible::State state() const override;
  QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
  relations(QAccessible::Relation AMatch = QAccessible::AllRelations) const override;

  QVariant currentValue() const override;
  void setCurrentValue(const QVariant &AValue) override;
  QVariant maximumValue() const override;
  QVariant minimumValue() const override;
  QVariant minimumStepSize() const override;

private:
  TLabeledEdit *edit() const;
};

} // namespace tw::dialogs
