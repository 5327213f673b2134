// Program entry: one instance per user session, then the main window.

#include "app/Form1_TW.h"
#include "app/SecondStart.h"
#include "settings/InstanceMutex.h"
#include "settings/WatchRegistrySettings.h"
#include "util/ProgramInfo.h"

#include <QApplication>

int main(int argc, char *argv[]) {
  // Only one instance runs; a second start asks it to come to the front and
  // ends at once.
  tw::settings::TInstanceMutex instanceMutex;
  if (instanceMutex.Create(QString::fromLatin1(tw::app::kProgramTitle)) ==
      tw::settings::TInstanceMutex::Result::AlreadyExists) {
    tw::app::AskRunningInstanceToFront();
    return 0;
  }

  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tonwiege"));
  int rc = 0;
  {
    tw::app::TForm1_TW form;
    if (form.StartupOk()) {
      // Later starts reach the window through the command channel until the
      // loop ends; the watcher is stopped and joined before the lock goes.
      tw::settings::TWatchRegistrySettings watcher(form.CommandReceiver(), tw::util::ProgramName());
      form.show();
      rc = QApplication::exec();
      watcher.Terminate();
      watcher.WaitFor();
    } else {
      rc = 1; // the window was never shown; the user has been told why
    }
  }
  instanceMutex.Close();
  return rc;
}
