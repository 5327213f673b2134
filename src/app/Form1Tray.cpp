// The notification-area icon: hiding the window there during a long
// recording, its tooltip with the state and the time display, and the ways
// back (a click, its menu, a second start of the program).

#include "app/Form1_TW.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMetaObject>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tw::app {

QIcon TForm1_TW::ProgramIcon() {
  // The program's icon, for the window, the task bar and the tray alike.
  QIcon icon;
  icon.addFile(QStringLiteral(":/icons/tonwiege-32.png"), QSize(32, 32));
  icon.addFile(QStringLiteral(":/icons/tonwiege.png"), QSize(256, 256));
  return icon;
}

void TForm1_TW::CreateTrayIcon() {
  if (Cti)
    return;
  PopupMenu_Cti = new QMenu(this);
  PopupMenu_Cti->setObjectName(QStringLiteral("PopupMenu_Cti"));
  PM_Cti_Restore = PopupMenu_Cti->addAction(QStringLiteral("&Fenster wiederherstellen"));
  PM_Cti_Restore->setObjectName(QStringLiteral("PM_Cti_Restore"));
  connect(PM_Cti_Restore, &QAction::triggered, this, [this] { PM_Cti_RestoreClick(); });

  Cti = new QSystemTrayIcon(windowIcon(), this);
  Cti->setObjectName(QStringLiteral("Cti"));
  Cti->setContextMenu(PopupMenu_Cti);
  connect(Cti, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
    // The left button; the right one opens the context menu by itself.
    if (why == QSystemTrayIcon::Trigger)
      CtiClick();
  });
  SetCtiHint();
  Cti->hide();
}

bool TForm1_TW::TrayIconShown() const { return Cti && Cti->isVisible(); }

void TForm1_TW::FensterMinimierenWiederherstellen(bool MiniS) {
  if (MiniS) {
    TimerCtiHint->start();
    SetCtiHint();
    Cti->show();
    hide();
    return;
  }
  if (isMinimized())
    ShowRestored();
  else
    show();
  Cti->hide();
  // The window may not be on the screen yet; bringing it to the front waits
  // its turn behind the showing.
  QMetaObject::invokeMethod(
      this, [this] { WMProgramSetFocus(); }, Qt::QueuedConnection);
  TimerCtiHint->stop();
}

QString TForm1_TW::AudioStateWord() const {
  switch (FAudioState) {
  case TAudioState::arsRecording:
    return QStringLiteral("Aufnahme");
  case TAudioState::arsPlaying:
    return QStringLiteral("Wiedergabe");
  case TAudioState::arsIdle:
    break;
  }
  return QStringLiteral("Bereit");
}

void TForm1_TW::SetCtiHint() {
  if (!Cti)
    return;
  const QString hint =
      QStringLiteral("%1 - %2 [%3]")
          .arg(QString::fromLatin1(kProgramTitle), AudioStateWord(), LblPos->text());
  if (Cti->toolTip() != hint)
    Cti->setToolTip(hint);
}

void TForm1_TW::TimerCtiHintTimer() {
  SetCtiHint();
  if (!TrayIconShown())
    TimerCtiHint->stop();
}

void TForm1_TW::HideTrayIconAtClose() {
  const bool hiddenInTray = TrayIconShown();
  if (Cti)
    Cti->hide();
  // The toolkit ends the program when its last shown window closes; a
  // window hidden in the notification area is not shown, so closing it
  // (a close command, a timed close) would leave the program running
  // without any window.
  if (hiddenInTray && QApplication::quitOnLastWindowClosed())
    QCoreApplication::quit();
}

void TForm1_TW::CtiClick() { FensterMinimierenWiederherstellen(false); }

void TForm1_TW::PM_Cti_RestoreClick() { FensterMinimierenWiederherstellen(false); }

void TForm1_TW::MM_D_MinimierenClick() {
  // Without a notification area (many desktops have none, and neither has a
  // Wayland session without its extension) a hidden window could only come
  // back by a second start: it goes to the task bar instead, where the user
  // finds it again with Alt+Tab.
  if (QSystemTrayIcon::isSystemTrayAvailable()) {
    FensterMinimierenWiederherstellen(true);
  } else {
    showMinimized();
    Speak(QStringLiteral("Keine Symbolablage gefunden, das Fenster wurde in die Taskleiste "
                         "minimiert."));
  }
}

} // namespace tw::app
