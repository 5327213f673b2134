#pragma once
// The Linux screen reader Orca.  Orca counts as running while a process of
// this user named "orca" exists.  Texts are spoken through speech-dispatcher,
// the speech server Orca itself speaks through, in German, with message
// priority: queued in turn with Orca's own texts (which have the same
// priority), neither cutting off the other.  A new text replaces the
// program's own text still spoken or waiting, and Silence stops it; both
// leave Orca's speech alone, as speech-dispatcher cancels per connection.
// (Orca's own stop, at every key the user presses, cancels only Orca's
// texts: the program stops its own at the same keys.)  Orca drives the
// braille display itself and brailles the focused control from its
// accessible name, so this driver writes no braille.
//
// The speech connection is made on the first text, not at creation, and
// never holds up the caller for long: a connection attempt that does not
// finish within ConnectWait goes on in the background and a later call picks
// it up; after a failed attempt no new one is made for RetryDelay; a server
// that stops answering is given up after ReplyTimeout.  A connection that
// breaks (speech-dispatcher restarted) is replaced at once, and the text that
// found it broken is sent again over the new one.  No server is ever started
// by this driver: without Orca's server there is nothing to speak to.
//
// speech-dispatcher tells when each of the program's texts was spoken to its
// end or stopped (by Silence, a newer text, or the server); the driver passes
// that on, with the id Speak gave the text, from speech-dispatcher's own
// thread.  The commands themselves run on a thread of the connection's own
// (see SpeechSession), as the mode of libspeechd that tells of a text's end
// waits for the server's replies without a bound.

#include "access/ScreenReaderDriver.h"

#include <chrono>
#include <memory>
#include <string>

#include <sys/types.h>

namespace tw::access {

struct TOrcaDriverOptions {
  // The command name of the screen reader's process.
  std::string ProcessName = "orca";
  std::chrono::milliseconds ConnectWait{500};
  std::chrono::milliseconds ReplyTimeout{500};
  std::chrono::milliseconds RetryDelay{2000};
};

class TScreenReaderDriverOrca : public TScreenReaderDriver {
public:
  TScreenReaderDriverOrca(QString AScreenReaderName, bool ASpeech, bool ABraille,
                          TOrcaDriverOptions AOptions = {});
  ~TScreenReaderDriverOrca() override;

  bool Speak(const QString &S, bool Interrupt) override;
  // Always false: the braille display belongs to Orca.
  bool Braille(const QString &S) override;
  // Always false: speech is handed over, never waited for.
  bool IsSpeaking() override;
  bool Silence() override;
  // True while an Orca process of this user runs.  When none runs, the
  // speech connection is closed, as it belongs to Orca's session.
  bool IsActive() override;
  bool Output(const QString &S, bool Interrupt) override;
  // speech-dispatcher tells when each text ends or is stopped.
  void SetSpeechEndReport(TSpeechEndReport report) override;
  std::uint64_t LastSpeechId() const override;

private:
  class TSpeechLink;

  TOrcaDriverOptions FOptions;
  std::unique_ptr<TSpeechLink> FSpeech;
  pid_t FOrcaPid = 0; // found last time, checked first next time
  std::uint64_t FLastSpeechId = 0;
};

} // namespace tw::access
