// Commands that later starts of the program send through the
// single-instance channel, carried out on the window: come to the front
// (also the second step of a restore from the notification area), close as
// by "&Beenden", and a parameters text, for which the program has no use.

#include "app/Form1_TW.h"

#include "settings/RegistryCommandReceiver.h"
#include "util/WindowSearch.h"

#include <QAction>
#include <QGuiApplication>

namespace tw::app {

namespace {

// One of our own windows to the front: the toolkit's own request, and on
// X11 the window manager's activation as a pager asks for it, which a
// window manager grants even to a program the user has not touched lately
// (a second start is the user's own wish).
void ForceWindowToForeground(QWidget *window) {
  window->raise();
  window->activateWindow();
  if (QGuiApplication::platformName() == QStringLiteral("xcb"))
    util::ForceForegroundWindow(static_cast<util::TWindowHandle>(window->winId()));
}

// The visible dialogs owned by `AOwner` (also through its controls), each
// to the front and then its own dialogs, in the order they were made: the
// most deeply owned dialog ends on top.  Menus and tooltips are left alone.
void ForceFormsToForeground(QWidget *AOwner) {
  for (QObject *child : AOwner->children()) {
    auto *widget = qobject_cast<QWidget *>(child);
    if (!widget)
      continue;
    if (!widget->isWindow()) {
      ForceFormsToForeground(widget);
      continue;
    }
    const Qt::WindowType type = widget->windowType();
    if (!widget->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
      continue;
    ForceWindowToForeground(widget);
    ForceFormsToForeground(widget);
  }
}

} // namespace

void TForm1_TW::CreateCommandReceiver() {
  FCommandReceiver = new settings::TRegistryCommandReceiver(this);
  FCommandReceiver->setObjectName(QStringLiteral("CommandReceiver"));
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ProgramSetFocus, this,
          [this] { WMProgramSetFocus(); });
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ProgramClose, this,
          [this] { WMProgramClose(); });
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ParametersReceived, this,
          [this](const QString &parameters) { ParametersReceived(parameters); });
}

void TForm1_TW::WMProgramSetFocus() {
  if (IsClosing)
    return;
  if (TrayIconShown()) {
    // The restore asks for the front again once the window is shown.
    FensterMinimierenWiederherstellen(false);
    return;
  }
  if (!isVisible())
    return; // never shown (a failed start): nothing to bring forward
  if (isMinimized())
    showNormal();
  ForceWindowToForeground(this);
  ForceFormsToForeground(this);
}

void TForm1_TW::WMProgramClose() {
  // As if the user chose "&Beenden": the usual questions may keep the
  // program open.
  if (!IsClosing)
    MM_D_Beenden->trigger();
}

void TForm1_TW::ParametersReceived(const QString &parameters) {
  // The program takes no parameters; the channel carries them for programs
  // that do.
  Q_UNUSED(parameters);
}

} // namespace tw::app
