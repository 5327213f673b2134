/*
 * Turns a stored shortcut (key code in the low byte, Shift/Ctrl/Alt in the top bits) into German
 * menu text and into a toolkit key sequence. Both functions test the key the same way: letters and
 * digits, keypad digits, function keys, then the kNamedKeys table. QtKeyOf also checks the
 * system-named table first, and its result serves both the sequence and the text of keys the
 * program does not name itself.
 */
#include "util/ShortCutText.h"

#include <utility>

namespace tw::util {

namespace {

// One key the program names itself: its code, the German text shown in menus and the toolkit key
// used for dispatch; both lookups scan the table and take the first match.
struct NamedKey {
  uint16_t code;
  const char16_t *name;
  Qt::Key qtKey;
};

constexpr NamedKey kNamedKeys[] = {
    {vk::Back, u"Rück", Qt::Key_Backspace},
    {vk::Tab, u"Tab", Qt::Key_Tab},
    {vk::Escape, u"Esc", Qt::Key_Escape},
    {vk::Return, u"Eingabe", Qt::Key_Return},
    {vk::Space, u"Leer", Qt::Key_Space},
    {vk::Prior, u"BildAuf", Qt::Key_PageUp},
    {vk::Next, u"BildAb", Qt::Key_PageDown},
    {vk::End, u"Ende", Qt::Key_End},
    {vk::Home, u"Pos1", Qt::Key_Home},
    {vk::Left, u"Links", Qt::Key_Left},
    {vk::Up, u"Auf", Qt::Key_Up},
    {vk::Right, u"Rechts", Qt::Key_Right},
    {vk::Down, u"Ab", Qt::Key_Down},
    {vk::Insert, u"Einfg", Qt::Key_Insert},
    {vk::Delete, u"Entf", Qt::Key_Delete},
};

// Keys named by the system rather than by us.
constexpr std::pair<uint16_t, Qt::Key> kSystemNamedKeys[] = {
    {0x13, Qt::Key_Pause},       {0x14, Qt::Key_CapsLock},   {0x2C, Qt::Key_Print},
    {0x5D, Qt::Key_Menu},        {0x6A, Qt::Key_Asterisk},   {0x6B, Qt::Key_Plus},
    {0x6D, Qt::Key_Minus},       {0x6E, Qt::Key_Period},     {0x6F, Qt::Key_Slash},
    {0x90, Qt::Key_NumLock},     {0x91, Qt::Key_ScrollLock}, {0xBA, Qt::Key_Semicolon},
    {0xBB, Qt::Key_Equal},       {0xBC, Qt::Key_Comma},      {0xBD, Qt::Key_Minus},
    {0xBE, Qt::Key_Period},      {0xBF, Qt::Key_Slash},      {0xC0, Qt::Key_QuoteLeft},
    {0xDB, Qt::Key_BracketLeft}, {0xDC, Qt::Key_Backslash},  {0xDD, Qt::Key_BracketRight},
    {0xDE, Qt::Key_Apostrophe},
};

// The toolkit's key for a key code, 0 when there is none.
int QtKeyOf(uint16_t key) {
  // None of these codes falls in the letter, digit, keypad or function-key ranges below, so
  // checking them first changes no other result.
  for (const auto &[code, qtKey] : kSystemNamedKeys)
    if (code == key)
      return qtKey;
  if (key >= 'A' && key <= 'Z')
    return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9')
    return Qt::Key_0 + (key - '0');
  // Keypad digits map to the main-row digit keys, e.g. vk::Numpad0 + 3 gives Qt::Key_3.
  if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
    return Qt::Key_0 + (key - vk::Numpad0);
  // F1 to F24 are consecutive codes mapped onto consecutive toolkit keys, e.g. 0x74 gives
  // Qt::Key_F5.
  if (key >= vk::F1 && key <= vk::F24)
    return Qt::Key_F1 + (key - vk::F1);
  for (const NamedKey &named : kNamedKeys)
    if (named.code == key)
      return named.qtKey;
  // 0 makes ShortCutToKeySequence return an empty sequence and makes ShortCutToText fall back to
  // "#" and the code.
  return 0;
}

} // namespace

QString ShortCutToText(TShortCut shortCut) {
  if (shortCut == 0)
    return {};
  QString text;
  // The prefixes follow a fixed order whatever the bits, e.g. scCtrl | scShift | 'S' gives
  // "Umsch+Strg+S".
  if (shortCut & scShift)
    text += QStringLiteral("Umsch+");
  if (shortCut & scCtrl)
    text += QStringLiteral("Strg+");
  if (shortCut & scAlt)
    text += QStringLiteral("Alt+");
  // Only the low byte is the key, and the bits between it and the modifiers are dropped; 16467 is
  // 0x4053, so key 'S' with scCtrl gives "Strg+S".
  const uint16_t key = shortCut & 0xFF;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return text + QChar(key);
  // A keypad digit shows as the plain digit, e.g. vk::Numpad0 + 5 gives "5".
  if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
    return text + QChar(u'0' + (key - vk::Numpad0));
  // The number counts from 1, e.g. 0x73 gives "F4".
  if (key >= vk::F1 && key <= vk::F24)
    return text + QStringLiteral("F%1").arg(key - vk::F1 + 1);
  for (const NamedKey &named : kNamedKeys)
    if (named.code == key)
      return text + QString::fromUtf16(named.name);
  // Any other key: the name the system gives it.
  const int qtKey = QtKeyOf(key);
  // For an unknown code the decimal number is shown, e.g. 0x07 gives "#7".
  return text + (qtKey ? QKeySequence(qtKey).toString(QKeySequence::NativeText)
                       : QStringLiteral("#%1").arg(key));
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
  // A shortcut whose key QtKeyOf does not know has text but no sequence, so the toolkit never
  // dispatches it.
  const int qtKey = QtKeyOf(shortCut & 0xFF);
  if (shortCut == 0 || qtKey == 0)
    return {};
  int modifiers = 0;
  if (shortCut & scShift)
    modifiers |= Qt::SHIFT;
  if (shortCut & scCtrl)
    modifiers |= Qt::CTRL;
  if (shortCut & scAlt)
    modifiers |= Qt::ALT;
  return QKeySequence(qtKey | modifiers);
}

} // namespace tw::util
