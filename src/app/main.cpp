// Program entry: one instance per user session, then the main window.

#include "app/Form1_TW.h"
#include "app/TerminationSignals.h"
#include "settings/InstanceMutex.h"
#include "util/QtTranslations.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  // Only one instance runs; a second start ends at once.  (Handing the
  // running instance a bring-to-front request comes with its command
  // channel.)
  tw::settings::TInstanceMutex instanceMutex;
  if (instanceMutex.Create(QString::fromLatin1(tw::app::kProgramTitle)) ==
      tw::settings::TInstanceMutex::Result::AlreadyExists)
    return 0;

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tonwiege"));
  // The interface is German, the standard dialogs and boxes too.
  tw::util::InstallQtGermanTranslations(app);
  int rc = 0;
  {
    tw::app::TForm1_TW form;
    if (form.StartupOk()) {
      // A logout, a shutdown or a closed terminal ends a recording the way a
      // stop does; leaving the loop also ends a box or dialog that is open.
      tw::app::TerminationSignals terminationSignals([&form](int) {
        form.EndBySignal();
        QCoreApplication::exit(0);
      });
      form.show();
      rc = QApplication::exec();
    } else {
      rc = 1; // the window was never shown; the user has been told why
    }
  }
  instanceMutex.Close();
  return rc;
}
