/*
 * Gives each menu item an accessible object of its own. MenuItemSpokenName shapes the spoken name
 * from the action's text. TMenuItemAccessible answers from the action and from the menu or menu
 * bar that shows it. It holds both through QPointer, so when either is deleted the item turns
 * invalid instead of pointing at freed memory. The item's parent is the owner's interface, and its
 * only possible child is Qt's interface for the action's submenu. The action interface offers one
 * action: pressing the item, or opening its submenu.
 */
#include "util/MenuItemAccessible.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QWindow>

namespace tw::util {

namespace {

// "&Datei" -> "Datei", "A&&B" -> "A&B".
QString StripAmpersands(const QString &text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // A lone '&' is dropped, and so is a '&' at the very end of the text.
    if (text[i] == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&')
        out += text[++i];
      continue;
    }
    out += text[i];
  }
  return out;
}

} // namespace

// Only the part before the first tab is cleaned. The shortcut text from the tab onwards is
// appended byte for byte, tab included.
QString MenuItemSpokenName(const QString &text) {
  const qsizetype tab = text.indexOf(u'\t');
  QString caption = StripAmpersands(tab < 0 ? text : text.left(tab)).trimmed();
  // Removes any mix of trailing dots and ellipsis characters, one at a time. For example,
  // "Export…." loses both, and the trim below removes a space left before them.
  while (caption.endsWith(u'.') || caption.endsWith(QChar(0x2026)))
    caption.chop(1);
  caption = caption.trimmed();
  return tab < 0 ? caption : caption + text.mid(tab);
}

TMenuItemAccessible::TMenuItemAccessible(QWidget *owner, QAction *action)
    : owner_(owner), action_(action) {}

void *TMenuItemAccessible::interface_cast(QAccessible::InterfaceType type) {
  if (type == QAccessible::ActionInterface)
    return static_cast<QAccessibleActionInterface *>(this);
  return nullptr;
}

bool TMenuItemAccessible::isValid() const { return action_ && owner_; }

QObject *TMenuItemAccessible::object() const { return action_; }

// Null once the owner is gone, or while its top-level window has no native window yet.
QWindow *TMenuItemAccessible::window() const {
  return owner_ && owner_->window() ? owner_->window()->windowHandle() : nullptr;
}

QAccessibleInterface *TMenuItemAccessible::parent() const {
  return QAccessible::queryAccessibleInterface(owner_.data());
}

// Only index 0 exists, and only for an action that has a submenu.
QAccessibleInterface *TMenuItemAccessible::child(int index) const {
  if (index == 0 && action_ && action_->menu())
    return QAccessible::queryAccessibleInterface(action_->menu());
  return nullptr;
}

int TMenuItemAccessible::childCount() const { return action_ && action_->menu() ? 1 : 0; }

// Matches only a popup-menu interface whose object is this action's own submenu. Anything else
// gives -1.
int TMenuItemAccessible::indexOfChild(const QAccessibleInterface *child) const {
  if (child && action_ && child->role() == QAccessible::PopupMenu &&
      child->object() == action_->menu())
    return 0;
  return -1;
}

// The point is tested against the submenu's rectangle only. A point on the item itself gives null.
QAccessibleInterface *TMenuItemAccessible::childAt(int x, int y) const {
  QAccessibleInterface *submenu = child(0);
  return submenu && submenu->rect().contains(x, y) ? submenu : nullptr;
}

QString TMenuItemAccessible::text(QAccessible::Text type) const {
  if (!action_)
    return QString();
  switch (type) {
  case QAccessible::Name:
    return MenuItemSpokenName(action_->text());
  case QAccessible::Description:
    // Orca says a ticked item's state ("ausgewählt") but nothing for an
    // unticked one (the bridge does not tell it the item can be ticked):
    // the state is the item's description then, in Orca's words.
    return action_->isCheckable() && !action_->isChecked() ? QStringLiteral("nicht ausgewählt")
                                                           : QString();
  // The shortcut in the platform's own notation, or empty when the action has none.
  case QAccessible::Accelerator: {
    const QKeySequence key = action_->shortcut();
    return key.isEmpty() ? QString() : key.toString(QKeySequence::NativeText);
  }
  default:
    return QString();
  }
}

// Ignored: the name and other texts always come from the action.
void TMenuItemAccessible::setText(QAccessible::Text, const QString &) {}

// The owner's geometry for the action, moved by the owner's screen origin. An owner that is
// neither a menu nor a menu bar gives an empty rectangle.
QRect TMenuItemAccessible::rect() const {
  QRect area;
  if (!action_)
    return area;
  if (auto *menuBar = qobject_cast<QMenuBar *>(owner_.data()))
    area = menuBar->actionGeometry(action_).translated(menuBar->mapToGlobal(QPoint(0, 0)));
  else if (auto *menu = qobject_cast<QMenu *>(owner_.data()))
    area = menu->actionGeometry(action_).translated(menu->mapToGlobal(QPoint(0, 0)));
  return area;
}

QAccessible::Role TMenuItemAccessible::role() const {
  if (!action_)
    return QAccessible::MenuItem;
  if (action_->isSeparator())
    return QAccessible::Separator;
  return QAccessible::MenuItem;
}

QAccessible::State TMenuItemAccessible::state() const {
  QAccessible::State s;
  // A deleted owner or action reports only the invalid flag.
  if (!isValid()) {
    s.invalid = true;
    return s;
  }
  if (!owner_->testAttribute(Qt::WA_WState_Visible) || !action_->isVisible())
    s.invisible = true;
  if (auto *menu = qobject_cast<QMenu *>(owner_.data()))
    s.focused = menu->activeAction() == action_;
  else if (auto *menuBar = qobject_cast<QMenuBar *>(owner_.data()))
    s.focused = menuBar->activeAction() == action_;
  if (owner_->style()->styleHint(QStyle::SH_Menu_MouseTracking, nullptr, owner_))
    s.hotTracked = true;
  // Separators are reported disabled as well as disabled actions.
  if (action_->isSeparator() || !action_->isEnabled())
    s.disabled = true;
  s.checkable = action_->isCheckable();
  s.checked = action_->isChecked();
  return s;
}

// Offers a single action name. Separators offer none.
QStringList TMenuItemAccessible::actionNames() const {
  if (!action_ || action_->isSeparator())
    return {};
  return {action_->menu() ? showMenuAction() : pressAction()};
}

// Ignored for a dead or disabled item.
void TMenuItemAccessible::doAction(const QString &actionName) {
  if (!isValid() || !action_->isEnabled())
    return;
  if (actionName == pressAction()) {
    action_->trigger();
  } else if (actionName == showMenuAction()) {
    // Showing the menu toggles it. A visible submenu is hidden; otherwise the owner makes this
    // action its active one.
    if (action_->menu() && action_->menu()->isVisible())
      action_->menu()->hide();
    else if (auto *menuBar = qobject_cast<QMenuBar *>(owner_.data()))
      menuBar->setActiveAction(action_);
    else if (auto *menu = qobject_cast<QMenu *>(owner_.data()))
      menu->setActiveAction(action_);
  }
}

// No key bindings are reported for any action.
QStringList TMenuItemAccessible::keyBindingsForAction(const QString &) const { return {}; }

} // namespace tw::util
