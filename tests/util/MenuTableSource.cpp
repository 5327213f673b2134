/*
 * Rebuilds the main menu table from C++ source text. Regular expressions find addMenu calls,
 * addItems calls and item initialisers; all matches are ordered by position and replayed, so each
 * item belongs to the menu named by the addItems call before it. Shortcut arguments are evaluated
 * by KeyValue and ModifierValue and rendered with util::ShortCutToText. Any unreadable item, or a
 * gap between items read and "{ &MM_" occurrences, fails with a message. MenuSourceFile finds the
 * single file to feed it.
 */
#include "MenuTableSource.h"

#include "util/ShortCutText.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QRegularExpression>

#include <map>

namespace tw::test {

namespace {

using util::TShortCut;

// The key names the menu source may use (util::vk).
const QMap<QString, uint16_t> &KeyNames() {
  namespace vk = util::vk;
  // Only these names are known; any other vk:: name makes the item unreadable instead of being
  // guessed. The map is built once.
  static const QMap<QString, uint16_t> names = {
      {QStringLiteral("Back"), vk::Back},       {QStringLiteral("Tab"), vk::Tab},
      {QStringLiteral("Return"), vk::Return},   {QStringLiteral("Escape"), vk::Escape},
      {QStringLiteral("Space"), vk::Space},     {QStringLiteral("Prior"), vk::Prior},
      {QStringLiteral("Next"), vk::Next},       {QStringLiteral("End"), vk::End},
      {QStringLiteral("Home"), vk::Home},       {QStringLiteral("Left"), vk::Left},
      {QStringLiteral("Up"), vk::Up},           {QStringLiteral("Right"), vk::Right},
      {QStringLiteral("Down"), vk::Down},       {QStringLiteral("Insert"), vk::Insert},
      {QStringLiteral("Delete"), vk::Delete},   {QStringLiteral("Numpad0"), vk::Numpad0},
      {QStringLiteral("F1"), vk::F1},           {QStringLiteral("F24"), vk::F24},
  };
  return names;
}

// "'S'", "vk::F1 + 3", "vk::Left": a sum of character literals, numbers
// and key names.
std::optional<uint16_t> KeyValue(const QString &expression) {
  // Terms are decimal integers, single-character literals or known key names. For "vk::F1 + 3" the
  // result is vk::F1 plus 3; any other term gives nullopt.
  int sum = 0;
  for (QString term : expression.split(u'+')) {
    term = term.trimmed();
    bool isNumber = false;
    const int number = term.toInt(&isNumber);
    if (isNumber)
      sum += number;
    else if (term.size() == 3 && term.front() == u'\'' && term.back() == u'\'')
      sum += term.at(1).unicode();
    else if (term.startsWith(QStringLiteral("vk::")) && KeyNames().contains(term.mid(4)))
      sum += KeyNames().value(term.mid(4));
    else
      return std::nullopt;
  }
  // The sum is truncated to 16 bits.
  return static_cast<uint16_t>(sum);
}

// "scCtrl", "scShift | scCtrl", "0".
std::optional<TShortCut> ModifierValue(const QString &expression) {
  // A "0" term adds nothing, so "0" alone means no modifiers.
  TShortCut modifiers = 0;
  for (QString term : expression.split(u'|')) {
    term = term.trimmed();
    if (term == QStringLiteral("scShift"))
      modifiers |= util::scShift;
    else if (term == QStringLiteral("scCtrl"))
      modifiers |= util::scCtrl;
    else if (term == QStringLiteral("scAlt"))
      modifiers |= util::scAlt;
    else if (term != QStringLiteral("0"))
      return std::nullopt;
  }
  return modifiers;
}

} // namespace

std::optional<TMenuTable> MenuTableFromSource(const QString &source, QString *error) {
  static const QRegularExpression menuCall(
      QStringLiteral(R"re(addMenu\(\s*(MM_\w+)\s*,\s*"\w+"\s*,\s*u"([^"]*)"\s*\))re"));
  static const QRegularExpression itemsCall(QStringLiteral(R"re(addItems\(\s*(MM_\w+)\s*,)re"));
  // Group 3 is the whole shortcut argument ("0" or ShortCut(...)); group 4 is the text inside the
  // parentheses, which must hold no nested parentheses.
  static const QRegularExpression item(QStringLiteral(
      R"re(\{\s*&(MM_\w+)\s*,\s*"\w+"\s*,\s*u"([^"]*)"\s*,\s*(0|ShortCut\(([^()]*)\))\s*,)re"));
  static const QRegularExpression anyItem(QStringLiteral(R"re(\{\s*&MM_)re"));

  // Everything in source order: menus, the start of each menu's item list,
  // and the items.
  enum Kind { Menu, Items, Item };
  // Keyed by match start, so iteration follows source order. Each pattern begins with different
  // text, so a position holds at most one kind.
  std::map<qsizetype, std::pair<Kind, QRegularExpressionMatch>> events;
  for (auto [re, kind] : {std::pair{&menuCall, Menu}, {&itemsCall, Items}, {&item, Item}}) {
    for (auto it = re->globalMatch(source); it.hasNext();) {
      const QRegularExpressionMatch m = it.next();
      events[m.capturedStart()] = {kind, m};
    }
  }

  TMenuTable table;
  QMap<QString, QString> menuCaptions;
  QString currentMenu;
  int items = 0;
  for (const auto &[position, event] : events) {
    const auto &[kind, m] = event;
    if (kind == Menu) {
      menuCaptions[m.captured(1)] = m.captured(2);
      table.Menus.append(m.captured(2));
    } else if (kind == Items) {
      currentMenu = m.captured(1);
    } else {
      ++items;
      // An item seen before any addItems, or under an addItems naming a menu not yet added, fails.
      if (!menuCaptions.contains(currentMenu)) {
        *error = QStringLiteral("item %1 outside a known menu").arg(m.captured(1));
        return std::nullopt;
      }
      QString text;
      if (m.captured(3) != QStringLiteral("0")) {
        // Arguments are the key and optional modifiers. Missing modifiers mean none, and a third
        // argument fails.
        const QStringList arguments = m.captured(4).split(u',');
        const auto key = KeyValue(arguments.value(0));
        const auto modifiers =
            arguments.size() > 1 ? ModifierValue(arguments.value(1)) : std::optional<TShortCut>(0);
        if (!key || !modifiers || arguments.size() > 2) {
          *error = QStringLiteral("cannot read the shortcut of %1: %2")
                       .arg(m.captured(1), m.captured(3));
          return std::nullopt;
        }
        text = util::ShortCutToText(util::ShortCut(*key, *modifiers));
      }
      table.Commands.push_back({menuCaptions.value(currentMenu), m.captured(2), text});
    }
  }
  // anyItem counts every "{ &MM_", so an entry the item pattern could not match makes the counts
  // differ. A source with no menus also fails.
  if (items != source.count(anyItem) || table.Menus.isEmpty()) {
    *error = QStringLiteral("read %1 menus and %2 items, but the source has %3 items")
                 .arg(table.Menus.size())
                 .arg(items)
                 .arg(source.count(anyItem));
    return std::nullopt;
  }
  return table;
}

// Only *.cpp files directly in src/app are checked, in name order, by plain text search for
// "addMenu(". Zero or several matches give an empty string.
QString MenuSourceFile(const QString &sourceDir) {
  const QDir app(sourceDir + QStringLiteral("/src/app"));
  QStringList found;
  for (const QString &name : app.entryList({QStringLiteral("*.cpp")}, QDir::Files, QDir::Name)) {
    QFile file(app.filePath(name));
    if (file.open(QIODevice::ReadOnly) && file.readAll().contains("addMenu("))
      found.append(file.fileName());
  }
  return found.size() == 1 ? found.front() : QString();
}

} // namespace tw::test
