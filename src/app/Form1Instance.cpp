// Commands that later starts of the program send through the
// single-instance channel, carried out on the window: come to the front
// (also the second step of a restore from the notification area), close as
// by "&Beenden", and a parameters text, for which the program has no use.

#include "app/Form1_TW.h"

#include "settings/RegistryCommandReceiver.h"
#include "util/WindowActivation.h"

#include <QAction>
#include <QApplication>
#include <QWindow>

#include <utility>
#include <vector>

namespace tw::app {

namespace {

// The visible dialogs owned by `AOwner` (also through its controls), each
// followed by its own dialogs, in the order they were made: raised in this
// order, the most deeply owned dialog ends on top.  Menus and tooltips are
// left alone.
void CollectForms(QWidget *AOwner, std::vector<QWidget *> &AForms) {
  for (QObject *child : AOwner->children()) {
    auto *widget = qobject_cast<QWidget *>(child);
    if (!widget)
      continue;
    if (!widget->isWindow()) {
      CollectForms(widget, AForms);
      continue;
    }
    const Qt::WindowType type = widget->windowType();
    if (!widget->isVisible() || type == Qt::Popup || type == Qt::ToolTip)
      continue;
    AForms.push_back(widget);
    CollectForms(widget, AForms);
  }
}

// The value of a bring-to-front command: "1" from a start that had no
// activation token, else the token.
QString TokenOfCommand(const QString &AValue) {
  const QString value = AValue.trimmed();
  return value == QStringLiteral("1") ? QString() : value;
}

} // namespace

void TForm1_TW::CreateCommandReceiver() {
  FCommandReceiver = new settings::TRegistryCommandReceiver(this);
  FCommandReceiver->setObjectName(QStringLiteral("CommandReceiver"));
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ProgramSetFocus, this,
          [this](const QString &value) { WMProgramSetFocus(TokenOfCommand(value)); });
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ProgramClose, this,
          [this] { WMProgramClose(); });
  connect(FCommandReceiver, &settings::TRegistryCommandReceiver::ParametersReceived, this,
          [this](const QString &parameters) { ParametersReceived(parameters); });
}

void TForm1_TW::WMProgramSetFocus(const QString &AToken) {
  if (IsClosing)
    return;
  if (TrayIconShown()) {
    // The restore asks for the front again once the window is shown; the
    // token waits for it.
    FPendingActivationToken = AToken;
    FensterMinimierenWiederherstellen(false);
    return;
  }
  if (!isVisible())
    return; // never shown (a failed start): nothing to bring forward
  if (isMinimized())
    ShowRestored();
  QString token = AToken.isEmpty() ? std::exchange(FPendingActivationToken, QString()) : AToken;
  FPendingActivationToken.clear();
  std::vector<QWidget *> forms{this};
  CollectForms(this, forms);
  for (QWidget *form : forms) {
    // A token is good for one activation: the later windows ask for their
    // own, which the compositor grants to the program that has the focus.
    WindowActivation().Activate(form->windowHandle(), std::exchange(token, QString()));
  }
}

util::TWindowActivation &TForm1_TW::WindowActivation() {
  if (!FWindowActivation)
    FWindowActivation = util::CreateWindowActivation();
  return *FWindowActivation;
}

QString TForm1_TW::ActivationTokenForProgram() {
  if (!WindowActivation().UsesTokens())
    return {};
  QWidget *active = QApplication::activeWindow();
  return WindowActivation().RequestToken((active ? active : this)->windowHandle());
}

void TForm1_TW::ShowRestored() {
  // Back as it was before it went to the task bar: a maximised window
  // comes back maximised (the window manager may report only "minimised"
  // while it is there).
  Qt::WindowStates state = windowState() & ~Qt::WindowMinimized;
  state |= FStateBeforeMinimise & (Qt::WindowMaximized | Qt::WindowFullScreen);
  setWindowState(state);
  show();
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
