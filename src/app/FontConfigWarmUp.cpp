#include "app/FontConfigWarmUp.h"

#include <fontconfig/fontconfig.h>

namespace tw::app {

TFontConfigWarmUp::TFontConfigWarmUp() {
  try {
    // The configuration loaded here becomes fontconfig's current one, which
    // the toolkit then uses.
    FThread = std::thread([] { FcInit(); });
  } catch (...) {
    // No thread to be had: fontconfig is read when first needed.
  }
}

TFontConfigWarmUp::~TFontConfigWarmUp() {
  if (FThread.joinable())
    FThread.join();
}

} // namespace tw::app
