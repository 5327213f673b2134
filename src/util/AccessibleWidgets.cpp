#include "util/AccessibleWidgets.h"

#include "util/ComboBoxAccessible.h"
#include "util/LineEditAccessible.h"
#include "util/MenuItemAccessible.h"
#include "util/NamedValueAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace tw::util {

namespace {

constexpr char kSpokenMenuItemProperty[] = "twSpokenMenuItem";
constexpr char kNamedValueProperty[] = "twNamedValue";

// The menu or menu bar that shows `action`.
QWidget *MenuOwner(QAction *action) {
  for (QObject *associated : action->associatedObjects()) {
    auto *widget = qobject_cast<QWidget *>(associated);
    if ((qobject_cast<QMenu *>(widget) || qobject_cast<QMenuBar *>(widget)) &&
        widget->actions().contains(action))
      return widget;
  }
  return nullptr;
}

// Asked for each class of an object, most derived first, before Qt's own
// interfaces; nothing returned leaves the object to Qt.
QAccessibleInterface *AccessibleFactory(const QString &className, QObject *object) {
  if (className == QLatin1String("QComboBox")) {
    auto *box = qobject_cast<QComboBox *>(object);
    if (box && !box->isEditable())
      return new TComboBoxAccessible(box);
    return nullptr;
  }
  if (className == QLatin1String("QLineEdit")) {
    auto *edit = qobject_cast<QLineEdit *>(object);
    if (TLineEditAccessible::Serves(edit))
      return new TLineEditAccessible(edit);
    return nullptr;
  }
  if (className == QLatin1String("QLabel") && object->property(kNamedValueProperty).toBool())
    return new TNamedValueAccessible(static_cast<QLabel *>(object));
  if (className == QLatin1String("QAction") && object->property(kSpokenMenuItemProperty).toBool()) {
    auto *action = static_cast<QAction *>(object);
    if (QWidget *owner = MenuOwner(action))
      return new TMenuItemAccessible(owner, action);
  }
  return nullptr;
}

// Whether `object` is a control of a window under an open menu.  Moving
// from one menu of the menu bar to the next, Qt hands the focus to the menu
// bar and back to the window's control after the new menu has opened; the
// control reports the focus, and Orca announced it in place of the new
// menu's item.  The user never left the menus, so nothing is reported.
bool IsFocusUnderOpenMenu(const QAccessibleEvent *event) {
  if (event->type() != QAccessible::Focus)
    return false;
  auto *popup = qobject_cast<QMenu *>(QApplication::activePopupWidget());
  if (!popup || !popup->isVisible())
    return false;
  auto *control = qobject_cast<QWidget *>(event->object());
  if (!control || qobject_cast<QMenu *>(control) || qobject_cast<QMenuBar *>(control))
    return false;
  return control->window() != popup;
}

QAccessible::UpdateHandler gPassOn = nullptr;

// Every accessibility event passes here on its way to the screen reader.
void FilterAccessibilityUpdate(QAccessibleEvent *event) {
  if (IsFocusUnderOpenMenu(event))
    return;
  if (gPassOn) {
    gPassOn(event);
    return;
  }
  // Qt's own way to the screen reader is taken while no handler is set.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(event);
  QAccessible::installUpdateHandler(FilterAccessibilityUpdate);
}

} // namespace

void InstallAccessibleWidgets() {
  static const bool installed = [] {
    QAccessible::installFactory(AccessibleFactory);
    gPassOn = QAccessible::installUpdateHandler(FilterAccessibilityUpdate);
    return true;
  }();
  (void)installed;
}

void MarkMenuItemForSpeech(QAction *item) { item->setProperty(kSpokenMenuItemProperty, true); }

void ShowAsNamedValue(QLabel *label, const QString &name) {
  // Marked first: giving the name already makes its interface.  A label
  // with an accessible name of its own no longer reports each new text as
  // a new name: the value is read when asked for.
  label->setProperty(kNamedValueProperty, true);
  label->setAccessibleName(name);
}

} // namespace tw::util
