// Program entry: one instance per user session and per folder of temporary
// recordings, then the main window.

#include "app/FontWarmUp.h"
#include "app/Form1_TW.h"
#include "app/InfoOptions.h"
#include "app/InstanceGuard.h"
#include "app/SecondStart.h"
#include "app/TerminationSignals.h"
#include "settings/WatchRegistrySettings.h"
#include "util/BuildValues.h"
#include "util/MessageBox.h"
#include "util/ProgramInfo.h"
#include "util/QtTranslations.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[]) {
  // --help and --version answer on the terminal and end here, before a
  // window, the sound server, the lock or the temporary files are touched.
  if (const std::optional<int> rc = tw::app::AnswerInfoOption(argc, argv))
    return *rc;
  // The fonts' configuration is read while the toolkit starts.
  const tw::app::TFontWarmUp fontConfigWarmUp(tw::app::TFontWarmUp::TStage::FontConfig);
  QApplication app(argc, argv);
  // The window's class (X11) and application id (Wayland) name the desktop
  // entry, so a desktop matches the window to its menu entry and icon.
  QApplication::setApplicationName(tw::util::ProgramName());
  QGuiApplication::setDesktopFileName(QString::fromLatin1(tw::util::build::AppId));
  // The interface is German, the standard dialogs and boxes too.
  tw::util::InstallQtGermanTranslations(app);

  // Only one instance runs; a second start asks it to come to the front and
  // ends at once, before it could touch the first one's recording.
  const tw::app::TTempPaths &paths = tw::app::TTempPaths::Default();
  tw::app::TInstanceGuard instanceGuard;
  switch (instanceGuard.Take(paths)) {
  case tw::app::TInstanceGuard::Result::Running:
    break;
  case tw::app::TInstanceGuard::Result::AlreadyRunning: {
    const tw::app::TSecondStartResult asked = tw::app::AskRunningInstanceToFront(paths);
    if (!asked.TerminalMessage.isEmpty())
      fprintf(stderr, "%s\n", asked.TerminalMessage.toLocal8Bit().constData());
    return 0;
  }
  case tw::app::TInstanceGuard::Result::Failed:
    tw::util::ShowError(nullptr, instanceGuard.FailureMessage());
    return 1;
  }

  int rc = 0;
  {
    tw::app::TForm1_TW form(nullptr, paths);
    tw::app::LoadSettingsAtStart(form);
    if (form.StartupOk()) {
      // A logout, a shutdown or a closed terminal ends a recording the way a
      // stop does; leaving the loop also ends a box or dialog that is open.
      tw::app::TerminationSignals terminationSignals([&form](int) {
        form.EndBySignal();
        QCoreApplication::exit(0);
      });
      // Later starts reach the window through the command channel until the
      // loop ends; the watcher is stopped and joined before the lock goes.
      tw::settings::TWatchRegistrySettings watcher(form.CommandReceiver(), tw::util::ProgramName());
      // From now on a second start finds the channel, also from another
      // runtime folder, and knows the window is there: the showing may
      // already hold a question (a recording left over) that it raises.
      tw::app::PublishCommandChannel(paths);
      form.show();
      rc = QApplication::exec();
      tw::app::WithdrawCommandChannel(paths);
      watcher.Terminate();
      watcher.WaitFor();
    } else {
      rc = 1; // the window was never shown; the user has been told why
    }
  }
  instanceGuard.Release();
  QDir().rmdir(paths.TempDir); // only when empty, as the window left it
  return rc;
}
