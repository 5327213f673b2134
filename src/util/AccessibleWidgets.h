#pragma once
// The program's own accessibility interfaces for widgets whose standard ones
// a screen reader cannot read well (see ComboBoxAccessible.h,
// LineEditAccessible.h, MenuItemAccessible.h and NamedValueAccessible.h), installed once for the
// whole program.

class QAction;
class QLabel;
class QString;

namespace tw::util {

// Makes every non-editable combo box, every line edit (but password fields
// and those inside spin boxes), and every menu item marked below, use the
// program's interfaces, and keeps a window's control from announcing the
// focus while a menu is open over it (the menu has the user's attention).
// Repeated calls do nothing more.
void InstallAccessibleWidgets();

// Marks `item` as one of the program's menu items: its spoken name leaves
// out the caption's trailing dots.  Call before the menu is first read.
void MarkMenuItemForSpeech(QAction *item);

// Makes `label` a value read under the fixed name `name` (a read-only text
// whose value is what the label shows).  Call before the label is first
// read, right after it is made.
void ShowAsNamedValue(QLabel *label, const QString &name);

} // namespace tw::util
