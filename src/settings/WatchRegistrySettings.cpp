#include "settings/WatchRegistrySettings.h"

#include "settings/VkRegistry.h"

#include <QFile>
#include <QMetaObject>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::settings {

namespace {

// Without a wake descriptor the thread looks at the termination flag this
// often.
constexpr std::chrono::milliseconds kFlagLook{25};

// A name the watcher reads for: one of the three command values.  Writers'
// temporary files and our own ".taking." names start with a dot and are
// never among them.
bool IsCommandValue(const char *AName) {
  for (const char *value : {kValueProgramParameters, kValueProgramSetFocus, kValueProgramClose})
    if (std::strcmp(AName, value) == 0)
      return true;
  return false;
}

} // namespace

TWatchRegistrySettings::TWatchRegistrySettings(TRegistryCommandReceiver *AReceiver,
                                               const QString &AAppName, QObject *AParent)
    : QObject(AParent), FReceiver(AReceiver), FAppName(AAppName) {
  FKeyFolder = QFile::encodeName(GetRegistryKeyFolder(AAppName));
  const qsizetype slash = FKeyFolder.lastIndexOf('/');
  if (slash > 0) {
    FRuntimeFolder = FKeyFolder.left(slash);
    FKeyName = FKeyFolder.mid(slash + 1);
  }
  FWake.Reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
  if (!FRuntimeFolder.isEmpty() && !FKeyName.isEmpty()) {
    FNotify.Reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    // The runtime folder tells when the key folder is made or renamed into
    // place; its other entries are ignored.
    if (FNotify.IsValid())
      FRuntimeWatch = ::inotify_add_watch(FNotify.Get(), FRuntimeFolder.constData(),
                                          IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW);
    if (FRuntimeWatch < 0)
      FNotify.Reset();
  }
  // Watch first, then drop what the key holds: commands left from before
  // we listened.  Dropped here, not by the thread, so a command written once
  // the constructor has returned (a second start that found the window) is
  // never taken for one of them, however late the thread first runs; and
  // one written after the drop is reported by the watch.
  WatchKeyFolder();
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
  FTerminated.store(true, std::memory_order_release);
  if (FWake.IsValid()) {
    const std::uint64_t one = 1;
    // A full counter already wakes the thread; nothing to do about a failure.
    [[maybe_unused]] const ssize_t written = ::write(FWake.Get(), &one, sizeof one);
  }
}

void TWatchRegistrySettings::WaitFor() {
  if (FThread.joinable())
    FThread.join();
}

bool TWatchRegistrySettings::Rest(std::chrono::milliseconds ATimeout) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + ATimeout;
  while (!Terminated()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now());
    if (left.count() <= 0)
      return true;
    pollfd wake{FWake.Get(), POLLIN, 0};
    const auto slice = FWake.IsValid() ? left : std::min(left, kFlagLook);
    ::poll(&wake, FWake.IsValid() ? 1 : 0, static_cast<int>(slice.count()));
  }
  return false;
}

void TWatchRegistrySettings::WatchKeyFolder() {
  if (!FNotify.IsValid() || FKeyWatch >= 0)
    return;
  // A value arrives by rename (IN_MOVED_TO) or, written by hand, complete
  // when its writer closes it (IN_CLOSE_WRITE); reading at its creation
  // could take it still empty.  ENOENT: the runtime folder's watch reports
  // the key folder when it comes.
  FKeyWatch = ::inotify_add_watch(FNotify.Get(), FKeyFolder.constData(),
                                  IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                      IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK);
}

bool TWatchRegistrySettings::DrainEvents() {
  bool relevant = false;
  alignas(inotify_event) std::array<char, 4096> buffer;
  for (;;) {
    const ssize_t n = ::read(FNotify.Get(), buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return relevant;
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char *name = event.len > 0 ? buffer.data() + at + sizeof event : "";
      at += static_cast<ssize_t>(sizeof event + event.len);
      if (event.mask & IN_Q_OVERFLOW) {
        // Events were lost: look, and watch the key folder afresh (adding
        // a watch that exists gives the same one back).
        relevant = true;
        FKeyWatch = -1;
      } else if (event.wd == FKeyWatch && FKeyWatch >= 0) {
        if (event.mask & IN_IGNORED) {
          FKeyWatch = -1; // the key folder is gone
        } else if (event.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
          // Deleted, or moved elsewhere and no longer the key: a folder put
          // at its place shows in the runtime folder's watch.
          ::inotify_rm_watch(FNotify.Get(), FKeyWatch);
          FKeyWatch = -1;
        } else if ((event.mask & (IN_MOVED_TO | IN_CLOSE_WRITE)) && IsCommandValue(name)) {
          relevant = true;
        }
      } else if (event.wd == FRuntimeWatch && FKeyName == name) {
        relevant = true; // the key folder came
      }
    }
  }
}

bool TWatchRegistrySettings::WaitForChange(bool ARest) {
  if (!FNotify.IsValid())
    return Rest(ARest ? kCommandRest : kFallbackPollPause);
  if (ARest && !Rest(kCommandRest))
    return false;
  while (!Terminated()) {
    if (DrainEvents())
      return true;
    std::array<pollfd, 2> fds{pollfd{FNotify.Get(), POLLIN, 0}, pollfd{FWake.Get(), POLLIN, 0}};
    ::poll(fds.data(), FWake.IsValid() ? 2 : 1,
           FWake.IsValid() ? -1 : static_cast<int>(kFlagLook.count()));
  }
  return false;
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

bool TWatchRegistrySettings::HoldsCommandValue() const {
  if (!FNotify.IsValid())
    return true; // looking without a watch: read as before
  for (const char *value : {kValueProgramParameters, kValueProgramSetFocus, kValueProgramClose}) {
    struct stat st {};
    const QByteArray path = FKeyFolder + '/' + value;
    if (::fstatat(AT_FDCWD, path.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0)
      return true;
  }
  return false;
}

bool TWatchRegistrySettings::ReadAndQueue() {
  TRegistrySettings settings;
  if (!ReadRegistrySettings(FAppName, settings))
    return false;
  // One command per read; the others read with it are already deleted and
  // dropped.
  if (!settings.Parameters.isEmpty())
    QueueRegistryCommand(settings.Parameters, {}, {});
  else if (!settings.SetFocus.isEmpty())
    QueueRegistryCommand({}, settings.SetFocus, {});
  else if (!settings.Close.isEmpty())
    QueueRegistryCommand({}, {}, settings.Close);
  return true;
}

void TWatchRegistrySettings::Execute() {
  bool found = false;
  while (WaitForChange(found)) {
    WatchKeyFolder();
    // A key folder just made holds no value yet: reading it would delete
    // it under its writer, who would have to make it again, waking us
    // again.  Its values are reported by the watch added above.
    found = HoldsCommandValue() && ReadAndQueue();
  }
}

} // namespace tw::settings
