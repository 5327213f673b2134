/*
 * Hands commands from another start to the receiver's signals, on the calling thread, without
 * queueing.
 */
#include "settings/RegistryCommandReceiver.h"

#include "settings/VkRegistry.h"

namespace tw::settings {

void SendParameters(TRegistryCommandReceiver *AReceiver, const QString &AParameters) {
  const QString text = GetParametersText(AParameters).trimmed();
  if (AReceiver && !text.isEmpty())
    emit AReceiver->ParametersReceived(text);
}

void DeliverRegistryCommand(TRegistryCommandReceiver *AReceiver, const QString &AParameters,
                            const QString &ASetFocus, const QString &AClose) {
  if (!AReceiver)
    return;
  // Only one command goes out per call, so a focus or close request beside parameters is dropped.
  if (!AParameters.isEmpty())
    SendParameters(AReceiver, AParameters);
  else if (!ASetFocus.isEmpty())
    emit AReceiver->ProgramSetFocus(ASetFocus);
  else if (!AClose.isEmpty())
    emit AReceiver->ProgramClose();
}

} // namespace tw::settings
