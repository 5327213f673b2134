/*
 * Holds what every driver shares: its name and capability flags, defaults for drivers that cannot
 * report how a text ended, and the helper that tries both speech and braille.
 */
#include "access/ScreenReaderDriver.h"

#include <utility>

namespace tw::access {

TScreenReaderDriver::TScreenReaderDriver(QString AScreenReaderName, bool ASpeech, bool ABraille)
    : FName(std::move(AScreenReaderName)), FHasSpeech(ASpeech), FHasBraille(ABraille) {}

TScreenReaderDriver::~TScreenReaderDriver() = default;

// Drops the report, which matches LastSpeechId returning 0: nothing is ever reported by a driver
// that keeps these defaults.
void TScreenReaderDriver::SetSpeechEndReport(TSpeechEndReport) {}

std::uint64_t TScreenReaderDriver::LastSpeechId() const { return 0; }

bool TScreenReaderDriver::SpeakThenBraille(const QString &S, bool Interrupt) {
  const bool spoken = Speak(S, Interrupt);
  const bool brailled = Braille(S);
  return spoken || brailled;
}

} // namespace tw::access
