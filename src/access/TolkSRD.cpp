#include "access/TolkSRD.h"

#include <QMetaObject>

#include <utility>

namespace tw::access {

TTolkSRD::TTolkSRD() : TTolkSRD(CreatePlatformScreenReaderDriver) {}

TTolkSRD::TTolkSRD(TScreenReaderDriverFactory AFactory)
    : FFactory(std::move(AFactory)), FEndReceiver(std::make_unique<QObject>()) {}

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
      if (List[i])
        List[i]->SetSpeechEndReport(
            [this](std::uint64_t id, TSpeechEnd how) { PostSpeechEnd(id, how); });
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
  FLastSpeechId = 0;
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
  FLastSpeechId = 0;
  if (S.isEmpty())
    return false;
  return WithCurrent([&](TScreenReaderDriver &d) {
    const bool handedOver = d.Output(S, Interrupt);
    FLastSpeechId = handedOver ? d.LastSpeechId() : 0;
    return handedOver;
  });
}

bool TTolkSRD::Speak(const QString &S, bool Interrupt) {
  FLastSpeechId = 0;
  if (S.isEmpty())
    return false;
  return WithCurrent([&](TScreenReaderDriver &d) {
    const bool handedOver = d.Speak(S, Interrupt);
    FLastSpeechId = handedOver ? d.LastSpeechId() : 0;
    return handedOver;
  });
}

void TTolkSRD::SetSpeechEndHandler(TSpeechEndHandler handler) { FEndHandler = std::move(handler); }

void TTolkSRD::PostSpeechEnd(std::uint64_t id, TSpeechEnd how) {
  // A posted call: it runs on the receiver's thread, and is dropped if the
  // receiver goes first.
  QMetaObject::invokeMethod(
      FEndReceiver.get(),
      [this, id, how] {
        if (FEndHandler)
          FEndHandler(id, how);
      },
      Qt::QueuedConnection);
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
