#pragma once
// The running instance's side of the single-instance channel: a background
// thread that polls the program's key every 100 ms, reads and deletes
// the command values (ReadRegistrySettings) and hands each command to the
// user-interface thread, where it reaches a TRegistryCommandReceiver.
//
// The watcher itself lives on the user-interface thread (create it there);
// only its polling runs on its own thread, which touches nothing but the key
// store and an atomic flag, and posts each command as a queued call to this
// object.  Commands queued but not yet run when the watcher is destroyed are
// dropped with it.

#include "settings/RegistryCommandReceiver.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace tw::settings {

class TWatchRegistrySettings : public QObject {
public:
  // Polling rhythm: a poll after each pause of this length, and one more
  // pause after a poll that found a command.  The thread sleeps through a
  // pause in one piece (ten wake-ups a second, whatever the program does);
  // Terminate ends the pause at once.
  static constexpr std::chrono::milliseconds kPollPause{100};

  // Discards what the key of `AAppName` holds (commands left from before
  // this instance listened), then starts polling it: every command written
  // after the constructor has returned is delivered.
  TWatchRegistrySettings(TRegistryCommandReceiver *AReceiver, const QString &AAppName,
                         QObject *AParent = nullptr);
  // Terminates and waits for the thread.
  ~TWatchRegistrySettings() override;
  TWatchRegistrySettings(const TWatchRegistrySettings &) = delete;
  TWatchRegistrySettings &operator=(const TWatchRegistrySettings &) = delete;

  // Asks the thread to end; returns at once.  It ends at once (after a poll
  // in progress).
  void Terminate();
  // Waits until the thread has ended (after Terminate).
  void WaitFor();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

private:
  void Execute();
  // Sleeps for one pause; false as soon as termination is asked for.
  bool Pause();
  // Called on the polling thread: runs DeliverRegistryCommand later on the
  // user-interface thread.  The thread does not wait for it.
  void QueueRegistryCommand(const QString &AParameters, const QString &ASetFocus,
                            const QString &AClose);

  QPointer<TRegistryCommandReceiver> FReceiver; // read on the user-interface thread only
  const QString FAppName;
  std::atomic<bool> FTerminated{false};
  std::mutex FPauseMutex; // with FPauseEnd: Terminate wakes a pause
  std::condition_variable FPauseEnd;
  std::thread FThread; // last: started when everything above is set
};

} // namespace tw::settings
