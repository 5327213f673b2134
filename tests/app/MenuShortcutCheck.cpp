/*
 * Builds the lines a shortcut document must hold from a menu table, pulls the lines that describe
 * menus out of a document, and compares the two. CompareShortcutDocument drives these steps: it
 * turns the menu captions into plain names, builds the expected lines, filters the document with
 * those names, and reports missing, extra and doubled entries. ReadmeKeyTableAsShortcutDocument
 * rewrites a README table into the same line format, so it can go through the same comparison.
 */
#include "MenuShortcutCheck.h"

#include <QMap>

namespace tw::test {

namespace {

const QString kWithoutKey = QStringLiteral("Ohne Kurztaste");

// The letter after the caption's "&", in capitals.
QString AcceleratorKey(const QString &caption) {
  // Only the first '&' counts. With no '&', or one at the very end, the key is empty.
  const int amp = caption.indexOf(u'&');
  return amp >= 0 && amp + 1 < caption.size() ? caption.mid(amp + 1, 1).toUpper() : QString();
}

} // namespace

// Removes every '&', then one trailing "...", then surrounding spaces: "Speichern &unter..."
// becomes "Speichern unter".
QString PlainCaption(const QString &caption) {
  QString plain = caption;
  plain.remove(u'&');
  if (plain.endsWith(QStringLiteral("...")))
    plain.chop(3);
  return plain.trimmed();
}

QStringList ExpectedShortcutLines(const TMenuTable &table) {
  QStringList lines;
  for (const QString &menu : table.Menus)
    lines.append(QStringLiteral("Alt+%1: Menü %2").arg(AcceleratorKey(menu), PlainCaption(menu)));
  for (const TMenuCommand &command : table.Commands) {
    // A command without a key is written with the fixed kWithoutKey text, so it still gets exactly
    // one line.
    const QString key = command.ShortCutText.isEmpty() ? kWithoutKey : command.ShortCutText;
    lines.append(QStringLiteral("%1: %2, %3")
                     .arg(key, PlainCaption(command.Menu), PlainCaption(command.Caption)));
  }
  return lines;
}

QStringList DocumentedShortcutLines(const QString &document, const QStringList &plainMenuNames) {
  QStringList lines;
  for (const QString &line : document.split(u'\n')) {
    // Empty and indented lines are free text and are never compared.
    if (line.isEmpty() || line.front().isSpace())
      continue;
    const int colon = line.indexOf(QStringLiteral(": "));
    // A line with no ": ", or one that starts with it, cannot name a key and is skipped.
    if (colon <= 0)
      continue;
    const QString rest = line.mid(colon + 2);
    bool describesMenu = rest.startsWith(QStringLiteral("Menü "));
    // Command lines are recognised only by starting with a known menu name followed by ", ". Lines
    // about other menus are not collected, so they can never count as extra.
    for (const QString &menu : plainMenuNames)
      describesMenu = describesMenu || rest.startsWith(menu + QStringLiteral(", "));
    if (describesMenu)
      lines.append(line.trimmed());
  }
  return lines;
}

QStringList CompareShortcutDocument(const TMenuTable &table, const QString &document) {
  QStringList menuNames;
  for (const QString &menu : table.Menus)
    menuNames.append(PlainCaption(menu));
  const QStringList expected = ExpectedShortcutLines(table);
  const QStringList documented = DocumentedShortcutLines(document, menuNames);

  QStringList problems;
  for (const QString &line : expected) {
    // The count must be exactly one, so a missing line and a duplicated line are both reported.
    if (documented.count(line) != 1)
      problems.append(QStringLiteral("expected once in the document: \"%1\"").arg(line));
  }
  for (const QString &line : documented) {
    if (!expected.contains(line))
      problems.append(QStringLiteral("not in the menu: \"%1\"").arg(line));
  }
  QMap<QString, int> keys;
  for (const QString &line : documented) {
    const QString key = line.section(QStringLiteral(": "), 0, 0);
    // Reporting when the count reaches exactly two gives one message per key however often it
    // repeats. Commands without a key may all share kWithoutKey.
    if (key != kWithoutKey && ++keys[key] == 2)
      problems.append(QStringLiteral("key documented twice: %1").arg(key));
  }
  return problems;
}

QString ReadmeKeyTableAsShortcutDocument(const QString &readme, const QString &heading) {
  QString document;
  bool inSection = false;
  for (const QString &line : readme.split(u'\n')) {
    // Any heading ends the section if we are in it. Otherwise the heading opens the section only
    // when its trimmed text equals heading.
    if (line.startsWith(u'#')) {
      if (inSection)
        break;
      inSection = line.trimmed() == heading;
      continue;
    }
    if (!inSection || !line.startsWith(u'|'))
      continue;
    QStringList cells = line.split(u'|');
    // "| a | b | c |" splits into "", " a ", " b ", " c ", "".
    if (cells.size() < 5)
      continue;
    QString key = cells[1].trimmed();
    const QString command = cells[2].trimmed();
    // Skips the separator row, whose first cell starts with '-', and the header row, whose key
    // cell reads "Taste".
    if (key.startsWith(u'-') || key == QStringLiteral("Taste"))
      continue; // the table's head
    if (key == QStringLiteral("ohne"))
      key = kWithoutKey;
    document += key + QStringLiteral(": ") + command + u'\n';
  }
  return document;
}

} // namespace tw::test
