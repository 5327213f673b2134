#include "util/ShortCutText.h"

namespace tw::util {

namespace {

struct NamedKey {
  uint16_t code;
  const char16_t *name;
  Qt::Key qtKey;
};

constexpr NamedKey kNamedKeys[] = {
    {vk::Back, u"Rück", Qt::Key_Backspace}, {vk::Tab, u"Tab", Qt::Key_Tab},
    {vk::Escape, u"Esc", Qt::Key_Escape},   {vk::Return, u"Eingabe", Qt::Key_Return},
    {vk::Space, u"Leer", Qt::Key_Space},    {vk::Prior, u"BildAuf", Qt::Key_PageUp},
    {vk::Next, u"BildAb", Qt::Key_PageDown}, {vk::End, u"Ende", Qt::Key_End},
    {vk::Home, u"Pos1", Qt::Key_Home},      {vk::Left, u"Links", Qt::Key_Left},
    {vk::Up, u"Auf", Qt::Key_Up},           {vk::Right, u"Rechts", Qt::Key_Right},
    {vk::Down, u"Ab", Qt::Key_Down},        {vk::Insert, u"Einfg", Qt::Key_Insert},
    {vk::Delete, u"Entf", Qt::Key_Delete},
};

// The toolkit's key for a key code, 0 when there is none.
int QtKeyOf(uint16_t key) {
  if (key >= 'A' && key <= 'Z')
    return Qt::Key_A + (key - 'A');
  if (key >= '0' && key <= '9')
    return Qt::Key_0 + (key - '0');
  if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
    return Qt::Key_0 + (key - vk::Numpad0);
  if (key >= vk::F1 && key <= vk::F24)
    return Qt::Key_F1 + (key - vk::F1);
  for (const NamedKey &named : kNamedKeys)
    if (named.code == key)
      return named.qtKey;
  return 0;
}

} // namespace

QString ShortCutToText(TShortCut shortCut) {
  if (shortCut == 0)
    return {};
  QString text;
  if (shortCut & scShift)
    text += QStringLiteral("Umsch+");
  if (shortCut & scCtrl)
    text += QStringLiteral("Strg+");
  if (shortCut & scAlt)
    text += QStringLiteral("Alt+");
  const uint16_t key = shortCut & 0xFF;
  if ((key >= 'A' && key <= 'Z') || (key >= '0' && key <= '9'))
    return text + QChar(key);
  if (key >= vk::Numpad0 && key <= vk::Numpad0 + 9)
    return text + QChar(u'0' + (key - vk::Numpad0));
  if (key >= vk::F1 && key <= vk::F24)
    return text + QStringLiteral("F%1").arg(key - vk::F1 + 1);
  for (const NamedKey &named : kNamedKeys)
    if (named.code == key)
      return text + QString::fromUtf16(named.name);
  // Any other key: the name the system gives it.
  const int qtKey = QtKeyOf(key);
  return text + (qtKey ? QKeySequence(qtKey).toString(QKeySequence::NativeText)
                       : QStringLiteral("#%1").arg(key));
}

QKeySequence ShortCutToKeySequence(TShortCut shortCut) {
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
