#pragma once
// The program's one way to reach the user's screen reader: short texts (the
// focused control's name, a volume, a chosen colour) are spoken and shown on
// the braille display by whichever supported screen reader runs.
//
// Which one runs is found out anew on every call, so a screen reader started
// or closed while the program runs is picked up by the next call.  When none
// runs, every operation quietly returns false.
//
// The drivers sit in fixed slots whose order is the order of preference:
// JAWS, then NVDA, then Orca.  A platform fills only the slots it has drivers
// for (this Linux build: Orca); the others stay empty and are skipped.

#include "access/ScreenReaderDriver.h"

#include <QObject>
#include <QString>

#include <cstdint>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

namespace tw::access {

enum class TScreenReaderSlot { Jaws, Nvda, Orca };

// The slots in order of preference.
inline constexpr std::array<TScreenReaderSlot, 3> ScreenReaderSlots = {
    TScreenReaderSlot::Jaws, TScreenReaderSlot::Nvda, TScreenReaderSlot::Orca};

// Makes the driver of one slot, or nothing when the platform has none there.
using TScreenReaderDriverFactory =
    std::function<std::unique_ptr<TScreenReaderDriver>(TScreenReaderSlot)>;

// This platform's drivers: on Linux the Orca driver in the Orca slot, nothing
// in the JAWS and NVDA slots.
std::unique_ptr<TScreenReaderDriver> CreatePlatformScreenReaderDriver(TScreenReaderSlot ASlot);

class TTolkSRD {
public:
  // Drivers come from CreatePlatformScreenReaderDriver.
  TTolkSRD();
  // Drivers come from AFactory (tests put their own drivers in the slots).
  explicit TTolkSRD(TScreenReaderDriverFactory AFactory);
  ~TTolkSRD();
  TTolkSRD(const TTolkSRD &) = delete;
  TTolkSRD &operator=(const TTolkSRD &) = delete;

  // Creates the drivers, once; further calls while loaded do nothing.
  void Load();
  // Frees the drivers in slot order.  Nothing happens when not loaded.
  void Unload();
  bool IsLoaded() const { return FIsLoaded; }

  // The name of the running screen reader, or the empty text.
  QString DetectScreenReader();
  bool HasSpeech();
  bool HasBraille();
  // Speech and braille.  An empty S returns false without asking any driver.
  // A text replaces the program's own text still being spoken or waiting,
  // so no text outlives a newer one; Silence stops the program's speech.
  bool Output(const QString &S, bool Interrupt);
  bool Speak(const QString &S, bool Interrupt);
  bool Braille(const QString &S);
  bool IsSpeaking();
  bool Silence();
  bool Stop() { return Silence(); }

  // How the program's texts end, where the running screen reader tells:
  // `handler` is called with a text's id (see LastSpeechId) once it was
  // spoken to its end or stopped, always on the thread that made this
  // object (posted there from the speech server's thread), never after this
  // object is gone.
  using TSpeechEndHandler = std::function<void(std::uint64_t id, TSpeechEnd how)>;
  void SetSpeechEndHandler(TSpeechEndHandler handler);
  // The id of the text the last Output or Speak handed over; 0 when it was
  // not handed over or its screen reader cannot tell its end (then only an
  // estimate of its length says when it would be over).
  std::uint64_t LastSpeechId() const { return FLastSpeechId; }

private:
  // Detects, then runs `call` on the chosen driver; false when none runs or
  // the driver throws (a screen reader's failure must never reach the caller).
  bool WithCurrent(const std::function<bool(TScreenReaderDriver &)> &call);

  // Passes a driver's report (on the speech server's thread) on to the
  // handler, on this object's thread.
  void PostSpeechEnd(std::uint64_t id, TSpeechEnd how);

  TScreenReaderDriverFactory FFactory;
  // Lives on this object's thread; the reports are posted to it.  Made
  // before the drivers and gone after them, so no report outlives it.
  std::unique_ptr<QObject> FEndReceiver;
  TSpeechEndHandler FEndHandler;
  std::uint64_t FLastSpeechId = 0;
  bool FIsLoaded = false;
  std::array<std::unique_ptr<TScreenReaderDriver>, ScreenReaderSlots.size()> List;
  // Chosen by the latest detection; points into List and is never trusted
  // between calls.
  TScreenReaderDriver *CurrentSRD = nullptr;
};

} // namespace tw::access
