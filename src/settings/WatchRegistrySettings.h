#pragma once
// The running instance's side of the single-instance channel: a background
// thread that sleeps until the program's key changes, then reads and deletes
// the command values (ReadRegistrySettings) and hands each command to the
// user-interface thread, where it reaches a TRegistryCommandReceiver.
//
// The thread wakes on change, not on a clock: inotify on the key folder
// (a command value put in place or written and closed) and on the runtime
// folder above it (the key folder made or renamed into place).  An idle
// program is thus never woken by the channel.  Where inotify cannot be had
// (no instances left), it falls back to looking every kFallbackPollPause.
//
// The watcher itself lives on the user-interface thread (create it there);
// only its waiting runs on its own thread, which touches nothing but the key
// store and its own descriptors, and posts each command as a queued call to
// this object.  Commands queued but not yet run when the watcher is
// destroyed are dropped with it.

#include "base/UniqueFd.h"
#include "settings/RegistryCommandReceiver.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <chrono>
#include <thread>

namespace tw::settings {

class TWatchRegistrySettings : public QObject {
public:
  // After a read that found a command the thread rests this long before it
  // reads again, so two commands are carried out at least this far apart
  // (a change during the rest is read right after it).
  static constexpr std::chrono::milliseconds kCommandRest{200};
  // Only without inotify: the key is looked at after each pause this long.
  static constexpr std::chrono::milliseconds kFallbackPollPause{100};

  // Discards what the key of `AAppName` holds (commands left from before
  // this instance listened), then starts watching it: every command written
  // after the constructor has returned is delivered.
  TWatchRegistrySettings(TRegistryCommandReceiver *AReceiver, const QString &AAppName,
                         QObject *AParent = nullptr);
  // Terminates and waits for the thread.
  ~TWatchRegistrySettings() override;
  TWatchRegistrySettings(const TWatchRegistrySettings &) = delete;
  TWatchRegistrySettings &operator=(const TWatchRegistrySettings &) = delete;

  // Asks the thread to end; returns at once.  It ends at once (after a read
  // in progress).
  void Terminate();
  // Waits until the thread has ended (after Terminate).
  void WaitFor();
  bool Terminated() const { return FTerminated.load(std::memory_order_acquire); }

private:
  void Execute();
  // Reads the key once and queues the command found, by priority; true when
  // there was one.
  bool ReadAndQueue();
  // Whether one of the command values is in the key folder (any entry of
  // that name: the read drops what is no value of ours).
  bool HoldsCommandValue() const;
  // Watches the key folder when it exists and is not watched yet.
  void WatchKeyFolder();
  // Blocks until the key may have changed (true) or termination is asked
  // for (false); with `ARest`, first rests kCommandRest.
  bool WaitForChange(bool ARest);
  // Drains the inotify queue; true when an event may concern a command.
  bool DrainEvents();
  // Waits up to `ATimeout` for termination; false once it is asked for.
  bool Rest(std::chrono::milliseconds ATimeout);
  // Called on the watching thread: runs DeliverRegistryCommand later on the
  // user-interface thread.  The thread does not wait for it.
  void QueueRegistryCommand(const QString &AParameters, const QString &ASetFocus,
                            const QString &AClose);

  QPointer<TRegistryCommandReceiver> FReceiver; // read on the user-interface thread only
  const QString FAppName;
  QByteArray FKeyFolder;     // the key folder's path, empty without a safe runtime folder
  QByteArray FRuntimeFolder; // the folder holding it
  QByteArray FKeyName;       // the key folder's name in it
  base::UniqueFd FWake;      // eventfd: Terminate wakes the thread through it
  base::UniqueFd FNotify;    // inotify, invalid when it cannot be had
  int FRuntimeWatch = -1;
  int FKeyWatch = -1;
  std::atomic<bool> FTerminated{false};
  std::thread FThread; // last: started when everything above is set
};

} // namespace tw::settings
