#pragma once
// How one of the program's menu items presents itself to screen readers:
// as Qt presents a menu item, except for its name, which leaves out the
// trailing dots of a caption such as "Speichern unter..." (a screen reader
// reads them as "Punkt Punkt Punkt"; the shown caption keeps them), and for
// an unticked check item (Echo, Hall), whose state is its description.

#include <QAccessibleInterface>
#include <QPointer>

class QAction;
class QWidget;

namespace tw::util {

// The name a screen reader reads for a menu item whose text is `text`
// ("&Speichern unter...\tStrg+S"): without the accelerator marks and the
// caption's trailing dots, the shortcut text kept after the tab.
QString MenuItemSpokenName(const QString &text);

class TMenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
  // `owner` is the menu or menu bar that shows `action`.
  TMenuItemAccessible(QWidget *owner, QAction *action);

  void *interface_cast(QAccessible::InterfaceType type) override;
  bool isValid() const override;
  QObject *object() const override;
  QWindow *window() const override;
  QAccessibleInterface *parent() const override;
  QAccessibleInterface *child(int index) const override;
  int childCount() const override;
  int indexOfChild(const QAccessibleInterface *child) const override;
  QAccessibleInterface *childAt(int x, int y) const override;
  QString text(QAccessible::Text type) const override;
  void setText(QAccessible::Text type, const QString &text) override;
  QRect rect() const override;
  QAccessible::Role role() const override;
  QAccessible::State state() const override;

  QStringList actionNames() const override;
  void doAction(const QString &actionName) override;
  QStringList keyBindingsForAction(const QString &actionName) const override;

private:
  QPointer<QWidget> owner_;
  QPointer<QAction> action_;
};

} // namespace tw::util
