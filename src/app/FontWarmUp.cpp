#include "app/FontWarmUp.h"

#include <QFontDatabase>
#include <QGuiApplication>

#include <fontconfig/fontconfig.h>

namespace tw::app {

TFontWarmUp::TFontWarmUp(TStage stage) {
  // Without an application object there is no font database to fill.
  if (stage == TStage::FontList && !qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  try {
    if (stage == TStage::FontConfig)
      // The configuration loaded here becomes fontconfig's current one, which
      // the toolkit then uses.
      FThread = std::thread([] { FcInit(); });
    else
      FThread = std::thread([] { QFontDatabase::families(); });
  } catch (...) {
    // No thread to be had: the fonts are read when first needed.
  }
}

TFontWarmUp::~TFontWarmUp() {
  if (FThread.joinable())
    FThread.join();
}

} // namespace tw::app
