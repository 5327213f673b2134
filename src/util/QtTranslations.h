#pragma once
// Qt's own German texts: the buttons and labels of the standard dialogs and
// boxes ("Dateiname:", "Abbrechen") come from Qt's translation catalogue,
// which the program's German interface must load itself.

class QCoreApplication;

namespace tw::util {

// Loads Qt's German catalogue ("qtbase_de" from Qt's translations folder)
// into `app`.  False, and the standard texts stay English, when the
// catalogue is not installed.
bool InstallQtGermanTranslations(QCoreApplication &app);

} // namespace tw::util
