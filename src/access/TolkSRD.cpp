#include "access/TolkSRD.h"

#include <utility>

namespace tw::access {

TTolkSRD::TTolkSRD() : TTolkSRD(CreatePlatformScreenReaderDriver) {}

TTolkSRD::TTolkSRD(TScreenReaderDriverFactory AFactory) : FFactory(std::move(AFactory)) {}

TTolkSRD::~TTolkSRD() { Unload(); }

void TTolkSRD::Load() {
  // A Windows build initialises COM for this thread here, before its JAWS
  // driver connects to the automation object.
  if (FIsLoaded)
    return;
  for (std::size_t i = 0; i < ScreenReaderSlots.size(); ++i) {
    // A driver that cannot even be made leaves its slot empty; the others
    // still work.
    try {
      List[i] = FFactory ? FFactory(ScreenReaderSlots[i]) : nullptr;
    } catch (...) {
      List[i].reset();
    }
  }
  CurrentSRD = nullptr;
  FIsLoaded = true;
}

void TTolkSRD::Unload() {
  if (!FIsLoaded)
    return;
  CurrentSRD = nullptr;
  for (auto &driver : List)
    driver.reset();
  FIsLoaded = false;
}

QString TTolkSRD::DetectScreenReader() {
  if (!FIsLoaded)
    return QString();
  try {
    CurrentSRD = nullptr;
    for (auto &driver : List) {
      if (driver && driver->IsActive()) {
        CurrentSRD = driver.get();
        break;
      }
    }
    // Asked once more: a driver can lose its screen reader while connecting
    // (JAWS's window is there but its automation object cannot be made).
    if (CurrentSRD && CurrentSRD->IsActive())
      return CurrentSRD->Name();
    CurrentSRD = nullptr;
    return QString();
  } catch (...) {
    CurrentSRD = nullptr;
    return QString();
  }
}

bool TTolkSRD::WithCurrent(const std::function<bool(TScreenReaderDriver &)> &call) {
  DetectScreenReader();
  if (!CurrentSRD)
    return false;
  try {
    return call(*CurrentSRD);
  } catch (...) {
    return false;
  }
}

bool TTolkSRD::HasSpeech() {
  return WithCurrent([](TScreenReaderDriver &d) { return d.HasSpeech(); });
}

bool TTolkSRD::HasBraille() {
  return WithCurrent([](TScreenReaderDriver &d) { return d.HasBraille(); });
}

bool TTolkSRD::Output(const QString &S, bool Interrupt) {
  if (S.isEmpty())
    return false;
  return WithCurrent([&](TScreenReaderDriver &d) { return d.Output(S, Interrupt); });
}

bool TTolkSRD::Speak(const QString &S, bool Interrupt) {
  if (S.isEmpty())
    return false;
  return WithCurrent([&](TScreenReaderDriver &d) { return d.Speak(S, Interrupt); });
}

bool TTolkSRD::Braille(const QString &S) {
  if (S.isEmpty())
    return false;
  return WithCurrent([&](TScreenReaderDriver &d) { return d.Braille(S); });
}

bool TTolkSRD::IsSpeaking() {
  return WithCurrent([](TScreenReaderDriver &d) { return d.IsSpeaking(); });
}

bool TTolkSRD::Silence() {
  return WithCurrent([](TScreenReaderDriver &d) { return d.Silence(); });
}

} // namespace tw::access
