#pragma once
// Where the commands of the single-instance channel arrive on the
// user-interface thread.  The main window owns one (as its child) and
// connects the signals to its handlers; once the receiver is gone, commands
// for it are dropped.

#include <QObject>
#include <QString>

namespace tw::settings {

class TRegistryCommandReceiver : public QObject {
  Q_OBJECT
public:
  using QObject::QObject;

signals:
  // Bring the program to the front.  `AValue` is the value the starting
  // process wrote: "1", or the activation token its desktop gave it, which
  // lets the window take the focus where only a token does (Wayland).
  void ProgramSetFocus(const QString &AValue);
  // Close the program as if the user chose "&Beenden".
  void ProgramClose();
  // A parameters text from another start (trimmed, never empty).
  void ParametersReceived(const QString &AParameters);
};

// Hands a parameters text to the receiver at once (on the calling thread,
// which must be the receiver's): GetParametersText(AParameters), trimmed;
// nothing when that is empty.
void SendParameters(TRegistryCommandReceiver *AReceiver, const QString &AParameters);

// Carries one command out at once on the receiver's thread, by priority:
// parameters if AParameters is non-empty, else bring to the front if
// ASetFocus is non-empty, else close if AClose is non-empty.  Nothing when
// the receiver is null.
void DeliverRegistryCommand(TRegistryCommandReceiver *AReceiver, const QString &AParameters,
                            const QString &ASetFocus, const QString &AClose);

} // namespace tw::settings
