#pragma once
// Reads the main menu's table (captions and shortcuts) from the source of
// the main window, where CreateMenus lists it as addMenu/addItems calls with
// ShortCut(...) values.  Until a test can walk the real menu bar, this keeps
// the shortcut document honest without linking the window.

#include "MenuShortcutCheck.h"

#include <QString>
#include <optional>

namespace tw::test {

// The table in `source`; nullopt with a reason in `error` when an entry
// cannot be read (so a change of the source's form is noticed, not skipped).
std::optional<TMenuTable> MenuTableFromSource(const QString &source, QString *error);

// The source file of src/app below `sourceDir` that builds the main menu
// (the one calling addMenu); empty when there is not exactly one.
QString MenuSourceFile(const QString &sourceDir);

} // namespace tw::test
