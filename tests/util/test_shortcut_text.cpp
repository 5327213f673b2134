/*
 * Checks the German text and the Qt key sequence made from a TShortCut value: named keys, modifier
 * prefixes always in the order Umsch, Strg, Alt, keys left to the system's naming, and the empty
 * shortcut 0.
 */
#include "util/ShortCutText.h"

#include <gtest/gtest.h>

namespace tw::util {
namespace {

TEST(ShortCutTextTest, GermanNamesAndModifierOrder) {
  // Raw integers sit beside values built with ShortCut, so both spellings are held to one text; 0
  // gives an empty string and a numpad digit reads as the plain digit.
  const std::pair<TShortCut, const char *> cases[] = {
      {0, ""},
      {16467, "Strg+S"},
      {16499, "Strg+F4"},
      {32883, "Alt+F4"},
      {16449, "Strg+A"},
      {16421, "Strg+Links"},
      {16423, "Strg+Rechts"},
      {8230, "Umsch+Auf"},
      {8232, "Umsch+Ab"},
      {16422, "Strg+Auf"},
      {16424, "Strg+Ab"},
      {112, "F1"},
      {117, "F6"},
      {ShortCut(vk::F24), "F24"},
      {ShortCut('7', scAlt), "Alt+7"},
      {ShortCut(vk::Numpad0 + 3), "3"},
      {ShortCut('X', scShift | scCtrl | scAlt), "Umsch+Strg+Alt+X"},
      {ShortCut(vk::Back), "Rück"},
      {ShortCut(vk::Tab), "Tab"},
      {ShortCut(vk::Escape), "Esc"},
      {ShortCut(vk::Return), "Eingabe"},
      {ShortCut(vk::Space), "Leer"},
      {ShortCut(vk::Prior), "BildAuf"},
      {ShortCut(vk::Next), "BildAb"},
      {ShortCut(vk::End), "Ende"},
      {ShortCut(vk::Home), "Pos1"},
      {ShortCut(vk::Insert), "Einfg"},
      {ShortCut(vk::Delete), "Entf"},
  };
  for (const auto &[shortCut, text] : cases)
    EXPECT_EQ(ShortCutToText(shortCut), QString::fromUtf8(text)) << shortCut;
}

TEST(ShortCutTextTest, OtherKeysTakeTheSystemsName) {
  // These keys have no name in the table, so only the form is checked: the Strg+ prefix, something
  // after it, no '#', and a non-empty key sequence.
  for (uint16_t key : {0x13, 0x2C, 0x6B, 0xBC, 0xDB}) {
    const QString text = ShortCutToText(ShortCut(key, scCtrl));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Strg+"))) << key;
    EXPECT_GT(text.size(), 5) << key;
    EXPECT_FALSE(text.contains(u'#')) << key;
    EXPECT_FALSE(ShortCutToKeySequence(ShortCut(key, scCtrl)).isEmpty()) << key;
  }
}

TEST(ShortCutTextTest, KeySequencesForDispatch) {
  EXPECT_EQ(ShortCutToKeySequence(16467), QKeySequence(Qt::CTRL | Qt::Key_S));
  EXPECT_EQ(ShortCutToKeySequence(8230), QKeySequence(Qt::SHIFT | Qt::Key_Up));
  // The numpad digit dispatches as plain Key_3, matching its text "3".
  EXPECT_EQ(ShortCutToKeySequence(ShortCut(vk::Numpad0 + 3)), QKeySequence(Qt::Key_3));
  EXPECT_TRUE(ShortCutToKeySequence(0).isEmpty());
}

} // namespace
} // namespace tw::util
