// The one place that decides which screen-reader drivers this platform has.

#include "access/ScreenReaderDriverOrca.h"
#include "access/TolkSRD.h"

namespace tw::access {

std::unique_ptr<TScreenReaderDriver> CreatePlatformScreenReaderDriver(TScreenReaderSlot ASlot) {
  switch (ASlot) {
  case TScreenReaderSlot::Orca:
    return std::make_unique<TScreenReaderDriverOrca>(QStringLiteral("Orca"), true, false);
  case TScreenReaderSlot::Jaws:
  case TScreenReaderSlot::Nvda:
    // Windows screen readers: their drivers belong to a Windows build.
    return nullptr;
  }
  return nullptr;
}

} // namespace tw::access
