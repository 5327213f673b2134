/*
 * Presents a TLabeledEdit that has an up-down to Qt accessibility as a spin box that also offers
 * the value interface. The factory is installed once and builds the interface only when
 * TLineEditAccessible::Serves accepts the edit. Value reads come from the up-down's position,
 * minimum and maximum, and writes go through Propose. State and relations adjust what the
 * line-edit base reports.
 */
#include "dialogs/ValueEditAccessible.h"

#include "dialogs/TLabeledEdit.h"
#include "dialogs/TUpDown.h"

namespace tw::dialogs {

namespace {

QAccessibleInterface *ValueEditFactory(const QString &AClassName, QObject *AObject) {
  // Qt asks each installed factory in turn, so returning nullptr for other classes leaves them to
  // other factories or the default interfaces.
  if (AClassName != QLatin1String(TLabeledEdit::staticMetaObject.className()))
    return nullptr;
  auto *edit = qobject_cast<TLabeledEdit *>(AObject);
  if (!edit || !edit->UpDown() || !util::TLineEditAccessible::Serves(edit))
    return nullptr;
  return new TValueEditAccessible(edit);
}

} // namespace

TValueEditAccessible::TValueEditAccessible(TLabeledEdit *AEdit)
    : util::TLineEditAccessible(AEdit, QAccessible::SpinBox) {}

void TValueEditAccessible::Install() {
  // A static local's initializer runs once, even when calls overlap, so the factory is registered
  // only once.
  static const bool installed = [] {
    QAccessible::installFactory(ValueEditFactory);
    return true;
  }();
  (void)installed;
}

TLabeledEdit *TValueEditAccessible::edit() const { return static_cast<TLabeledEdit *>(widget()); }

void *TValueEditAccessible::interface_cast(QAccessible::InterfaceType AType) {
  if (AType == QAccessible::ValueInterface)
    return static_cast<QAccessibleValueInterface *>(this);
  return util::TLineEditAccessible::interface_cast(AType);
}

QAccessible::State TValueEditAccessible::state() const {
  QAccessible::State state = util::TLineEditAccessible::state();
  if (edit()->isEnabled()) {
    // An enabled field is reported as editable and not read-only whatever the base says; a
    // disabled one keeps the base's state.
    state.readOnly = false;
    state.editable = true;
  }
  return state;
}

QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
TValueEditAccessible::relations(QAccessible::Relation AMatch) const {
  auto all = util::TLineEditAccessible::relations(AMatch);
  // Drops every relation that carries the Label flag, so the label is not read in place of the
  // accessible name.
  all.removeIf([](const auto &relation) { return relation.second & QAccessible::Label; });
  return all;
}

QVariant TValueEditAccessible::currentValue() const {
  const TUpDown *upDown = edit()->UpDown();
  // Without an up-down, the current value, maximum and minimum all read as 0.
  return upDown ? upDown->Position() : 0;
}

void TValueEditAccessible::setCurrentValue(const QVariant &AValue) {
  // A write is ignored when there is no up-down or the field is disabled; toInt turns a
  // non-numeric value into 0.
  if (TUpDown *upDown = edit()->UpDown(); upDown && edit()->isEnabled())
    upDown->Propose(AValue.toInt());
}

QVariant TValueEditAccessible::maximumValue() const {
  const TUpDown *upDown = edit()->UpDown();
  return upDown ? upDown->Max() : 0;
}

QVariant TValueEditAccessible::minimumValue() const {
  const TUpDown *upDown = edit()->UpDown();
  return upDown ? upDown->Min() : 0;
}

QVariant TValueEditAccessible::minimumStepSize() const { return 1; }

} // namespace tw::dialogs
