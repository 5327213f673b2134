#include "app/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QGuiApplication>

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

TFontDatabaseWarmUp::TFontDatabaseWarmUp() {
  // Without an application object there is no font database to fill.
  if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
    return;
  try {
    FThread = std::thread([] { QFontDatabase::families(); });
  } catch (...) {
    // No thread to be had: the fonts are read when first needed.
  }
}

TFontDatabaseWarmUp::~TFontDatabaseWarmUp() {
  if (FThread.joinable())
    FThread.join();
}

} // namespace tw::app
