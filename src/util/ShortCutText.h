#pragma once
// Menu shortcuts as stored values (a key code with modifier bits: Shift
// 0x2000, Ctrl 0x4000, Alt 0x8000; Strg+S is 16467) and their German text
// ("Strg+S", "Umsch+Auf", "Alt+F4").

#include <QKeySequence>
#include <QString>
#include <cstdint>

namespace tw::util {

using TShortCut = uint16_t;

inline constexpr TShortCut scShift = 0x2000;
inline constexpr TShortCut scCtrl = 0x4000;
inline constexpr TShortCut scAlt = 0x8000;

// Key codes of the keys the program names.
namespace vk {
inline constexpr uint16_t Back = 0x08, Tab = 0x09, Return = 0x0D, Escape = 0x1B, Space = 0x20,
                          Prior = 0x21, Next = 0x22, End = 0x23, Home = 0x24, Left = 0x25,
                          Up = 0x26, Right = 0x27, Down = 0x28, Insert = 0x2D, Delete = 0x2E,
                          Numpad0 = 0x60, F1 = 0x70, F24 = 0x87;
}

// A key code (low byte) with modifiers.
constexpr TShortCut ShortCut(uint16_t key, TShortCut modifiers = 0) {
  return static_cast<TShortCut>((key & 0xFF) | modifiers);
}

// "Umsch+", "Strg+", "Alt+" (in this order, each only when present), then
// the key's name.  0 gives the empty text.
QString ShortCutToText(TShortCut shortCut);

// The same key for the toolkit's shortcut dispatch; empty for 0 or a key it
// does not know.
QKeySequence ShortCutToKeySequence(TShortCut shortCut);

} // namespace tw::util
