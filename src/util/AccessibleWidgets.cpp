#include "util/AccessibleWidgets.h"

#include "util/ComboBoxAccessible.h"
#include "util/LineEditAccessible.h"
#include "util/MenuItemAccessible.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>

namespace tw::util {

namespace {

constexpr char kSpokenMenuItemProperty[] = "twSpokenMenuItem";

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
  if (className == QLatin1String("QAction") && object->property(kSpokenMenuItemProperty).toBool()) {
    auto *action = static_cast<QAction *>(object);
    if (QWidget *owner = MenuOwner(action))
      return new TMenuItemAccessible(owner, action);
  }
  return nullptr;
}

} // namespace

void InstallAccessibleWidgets() { QAccessible::installFactory(AccessibleFactory); }

void MarkMenuItemForSpeech(QAction *item) { item->setProperty(kSpokenMenuItemProperty, true); }

} // namespace tw::util
