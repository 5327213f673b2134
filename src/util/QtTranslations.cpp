/*
 * Loads and installs Qt's German catalogue. The translator is owned by the application, and is
 * deleted at once if loading or installing fails.
 */
#include "util/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace tw::util {

bool InstallQtGermanTranslations(QCoreApplication &app) {
  auto *translator = new QTranslator(&app);
  if (!translator->load(QStringLiteral("qtbase_de"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator)) {
    delete translator;
    return false;
  }
  return true;
}

} // namespace tw::util
