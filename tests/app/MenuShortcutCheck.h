#pragma once
// The check that keeps Kurztasten.txt and the main menu in step.  It works on
// a plain description of the menu (TMenuTable); the window tests read it from
// the real menu bar, as the user sees it.
//
// Kurztasten.txt describes a menu or a menu command in lines that start at
// the beginning of the line:
//   "Alt+D: Menü Datei"                          (opening a menu)
//   "Strg+S: Datei, Speichern unter"             (a command with its key)
//   "Ohne Kurztaste: Hilfe, Kurztasten"          (a command without one)
// Captions appear without "&" and without a trailing "...".  Other lines
// (indented explanations, keys of dialogs) are free text.

#include <QString>
#include <QStringList>
#include <vector>

namespace tw::test {

struct TMenuCommand {
  QString Menu;         // the menu's caption, with its "&"
  QString Caption;      // the item's caption, with its "&"
  QString ShortCutText; // e.g. "Strg+S"; empty when it has none
};

struct TMenuTable {
  QStringList Menus; // top-level captions in menu bar order, with "&"
  std::vector<TMenuCommand> Commands;
};

// A caption as the document writes it: no "&", no trailing "...".
QString PlainCaption(const QString &caption);

// The lines the document must hold for `table`, in menu order.
QStringList ExpectedShortcutLines(const TMenuTable &table);

// The lines of `document` that describe a menu or a menu command of one of
// `plainMenuNames`, in document order.
QStringList DocumentedShortcutLines(const QString &document, const QStringList &plainMenuNames);

// What differs: lines missing from the document, lines the menu does not
// have, and keys documented for two commands.  Empty when they agree.
QStringList CompareShortcutDocument(const TMenuTable &table, const QString &document);

// The README's German key table (the section headed `heading`, up to the
// next heading) written as Kurztasten.txt lines, for CompareShortcutDocument:
// the row "| Strg+S | Datei, Speichern unter | ... |" becomes
// "Strg+S: Datei, Speichern unter", a row whose key is "ohne" becomes
// "Ohne Kurztaste: ...".  Rows of fewer than three cells (the keys of the
// window and the dialogs) are left out.  Empty when the heading is missing.
QString ReadmeKeyTableAsShortcutDocument(const QString &readme, const QString &heading);

} // namespace tw::test
