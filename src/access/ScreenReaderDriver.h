#pragma once
// One screen reader the program can talk to.  The facade (TTolkSRD) asks each
// driver whether its screen reader runs and hands the text to the first one
// that does.  Drivers are created and called on the user-interface thread
// only.

#include <QString>

#include <cstdint>
#include <functional>

namespace tw::access {

// How a text the program handed over ended: spoken to its end, or stopped
// (by Silence, by a newer text, or by the screen reader) before its end.
enum class TSpeechEnd { Spoken, Cancelled };

// Told the id of a text (see LastSpeechId) and how it ended.  Called on the
// speech server's own thread, never the caller's: it must only pass the
// news on (post it), never touch the user interface.
using TSpeechEndReport = std::function<void(std::uint64_t id, TSpeechEnd how)>;

class TScreenReaderDriver {
public:
  // AScreenReaderName is what DetectScreenReader reports for this driver;
  // ASpeech and ABraille say whether it can speak and drive a braille display.
  TScreenReaderDriver(QString AScreenReaderName, bool ASpeech, bool ABraille);
  virtual ~TScreenReaderDriver();
  TScreenReaderDriver(const TScreenReaderDriver &) = delete;
  TScreenReaderDriver &operator=(const TScreenReaderDriver &) = delete;

  const QString &Name() const { return FName; }
  bool HasSpeech() const { return FHasSpeech; }
  bool HasBraille() const { return FHasBraille; }

  // Speaks S in place of this program's own text still spoken or waiting:
  // the newer text replaces the older one, the screen reader's own speech
  // is left alone.  Interrupt asks for more where a screen reader offers it.
  // Returns once the text is handed over, never after it was spoken.
  virtual bool Speak(const QString &S, bool Interrupt) = 0;
  // Shows S on the braille display.
  virtual bool Braille(const QString &S) = 0;
  virtual bool IsSpeaking() = 0;
  // Stops speech of this program.
  virtual bool Silence() = 0;
  // Whether the screen reader runs now.  Cheap enough to ask on every call.
  virtual bool IsActive() = 0;
  // Speech and braille together; true if either reached the user.
  virtual bool Output(const QString &S, bool Interrupt) = 0;

  // Where the driver reports how its texts end.  A driver whose screen
  // reader gives no word of a text's end ignores it (the default).
  virtual void SetSpeechEndReport(TSpeechEndReport report);
  // The id of the text the last Speak or Output handed over, by which its
  // end is reported; 0 when that text will not be reported (none handed
  // over, or a driver that cannot tell).
  virtual std::uint64_t LastSpeechId() const;

protected:
  // The usual Output: Speak, then Braille whatever Speak returned (a braille
  // user still wants the text when speech is off, and the other way round),
  // true if either succeeded.
  bool SpeakThenBraille(const QString &S, bool Interrupt);

  QString FName;
  bool FHasSpeech = false;
  bool FHasBraille = false;
};

} // namespace tw::access
