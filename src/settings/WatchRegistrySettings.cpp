#include "settings/WatchRegistrySettings.h"

#include "settings/VkRegistry.h"

#include <QMetaObject>

namespace tw::settings {

TWatchRegistrySettings::TWatchRegistrySettings(TRegistryCommandReceiver *AReceiver,
                                               const QString &AAppName, QObject *AParent)
    : QObject(AParent), FReceiver(AReceiver), FAppName(AAppName) {
  // Commands left from before we listened are dropped here, not by the
  // thread: a command written once the constructor has returned (a second
  // start that found the window) is never taken for one of them, however
  // late the thread first runs.
  TRegistrySettings left;
  ReadRegistrySettings(FAppName, left);
  FThread = std::thread([this] { Execute(); });
}

TWatchRegistrySettings::~TWatchRegistrySettings() {
  Terminate();
  WaitFor();
  // ~QObject then removes the commands still queued for this object.
}

void TWatchRegistrySettings::Terminate() {
  {
    // Under the mutex: a pause that is just beginning sees the flag or the
    // notification.
    std::lock_guard lock(FPauseMutex);
    FTerminated.store(true, std::memory_order_release);
  }
  FPauseEnd.notify_all();
}

void TWatchRegistrySettings::WaitFor() {
  if (FThread.joinable())
    FThread.join();
}

bool TWatchRegistrySettings::Pause() {
  std::unique_lock lock(FPauseMutex);
  return !FPauseEnd.wait_for(lock, kPollPause, [this] { return Terminated(); });
}

void TWatchRegistrySettings::QueueRegistryCommand(const QString &AParameters,
                                                  const QString &ASetFocus, const QString &AClose) {
  // Posted to this object, which lives on the user-interface thread; the
  // receiver is looked at only there.
  QMetaObject::invokeMethod(
      this,
      [this, AParameters, ASetFocus, AClose] {
        DeliverRegistryCommand(FReceiver.data(), AParameters, ASetFocus, AClose);
      },
      Qt::QueuedConnection);
}

void TWatchRegistrySettings::Execute() {
  TRegistrySettings settings;
  while (Pause()) {
    if (!ReadRegistrySettings(FAppName, settings))
      continue;
    // One command per poll; the others read with it are already deleted
    // and dropped.
    if (!settings.Parameters.isEmpty())
      QueueRegistryCommand(settings.Parameters, {}, {});
    else if (!settings.SetFocus.isEmpty())
      QueueRegistryCommand({}, settings.SetFocus, {});
    else if (!settings.Close.isEmpty())
      QueueRegistryCommand({}, {}, settings.Close);
    // Commands are carried out at least two pauses apart.
    if (!Pause())
      break;
  }
}

} // namespace tw::settings
