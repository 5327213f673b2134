#include "app/FontDatabaseWarmUp.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace tw::app {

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
