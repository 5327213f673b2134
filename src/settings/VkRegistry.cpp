#include "settings/VkRegistry.h"

#include "base/UniqueFd.h"
#include "util/SpecialFolders.h"

#include <QCoreApplication>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::settings {

namespace {

using base::UniqueFd;

// A value is a short command; anything larger is no value of ours.
constexpr qint64 kMaxValueBytes = 1024 * 1024;
// The name a value is moved to while it is read, so that a writer who puts
// a new value in place at the same moment is not deleted unread.  Each take
// gets a name of its own: something that cannot be removed (a folder with
// files in it) then stays aside under it and never blocks a later take.
constexpr char kTakingPrefix[] = ".taking.";

// Runs a system call again while a signal interrupts it.
template <class TCall> int Retrying(TCall ACall) {
  int rc;
  do {
    rc = ACall();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

// A folder of ours that nobody else may change: owned by this user, not
// writable by group or others.
bool IsOwnFolder(int AFd) {
  struct stat st {};
  return ::fstat(AFd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens the folder `AName` below `ADirFd` without following a link at its
// place; refused (invalid) unless IsOwnFolder.
UniqueFd OpenOwnFolder(int ADirFd, const QByteArray &AName) {
  UniqueFd fd(Retrying([&] {
    return ::openat(ADirFd, AName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }));
  if (fd.IsValid() && !IsOwnFolder(fd.Get())) {
    fd.Reset();
    errno = EACCES;
  }
  return fd;
}

// The runtime folder without its trailing '/' (a trailing '/' would make the
// open follow a link there).
QByteArray RuntimeFolderPath() {
  QString dir = util::UserRuntimeFolder();
  while (dir.size() > 1 && dir.endsWith(u'/'))
    dir.chop(1);
  return QFile::encodeName(dir);
}

// One plain name: the key store has no sub-keys.
bool IsPlainKeyName(const QString &AKey) {
  return !AKey.isEmpty() && AKey != u"." && AKey != u".." && !AKey.contains(u'/') &&
         !AKey.contains(u'\\') && !AKey.contains(QChar(0));
}

// The runtime folder and the key folder in it.
struct TKey {
  UniqueFd Runtime;
  UniqueFd Folder;
  QByteArray Name;
};

// Opens the key of `AAppName`, creating it (mode 0700) when `ACreate`.
bool OpenKey(const QString &AAppName, bool ACreate, TKey &AKey) {
  const QString keyPath = GetRegistryKeyPath(AAppName);
  if (!IsPlainKeyName(keyPath))
    return false;
  const QByteArray runtime = RuntimeFolderPath();
  if (runtime.isEmpty())
    return false;
  AKey.Name = QFile::encodeName(keyPath);
  AKey.Runtime = OpenOwnFolder(AT_FDCWD, runtime);
  if (!AKey.Runtime.IsValid())
    return false;
  if (ACreate && ::mkdirat(AKey.Runtime.Get(), AKey.Name.constData(), 0700) != 0 && errno != EEXIST)
    return false;
  AKey.Folder = OpenOwnFolder(AKey.Runtime.Get(), AKey.Name);
  return AKey.Folder.IsValid();
}

enum class TWriteResult { Written, KeyGone, Failed };

bool WriteAll(int AFd, const QByteArray &ABytes) {
  const char *data = ABytes.constData();
  qsizetype left = ABytes.size();
  while (left > 0) {
    const ssize_t n = ::write(AFd, data, static_cast<size_t>(left));
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    data += n;
    left -= n;
  }
  return true;
}

// Writes one value: a new temporary file in the key folder, renamed over the
// value's name.  KeyGone: the key folder was deleted (by the reader, finding
// it empty) between opening and writing.
TWriteResult WriteValue(int AKeyFd, const char *AName, const QString &AValue) {
  std::string temp;
  UniqueFd fd;
  for (int attempt = 0; attempt < 100 && !fd.IsValid(); ++attempt) {
    temp = std::string(".") + AName + '.' + std::to_string(::getpid()) + '.' +
           std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
    fd.Reset(Retrying([&] {
      return ::openat(AKeyFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    }));
    if (!fd.IsValid() && errno != EEXIST)
      return errno == ENOENT ? TWriteResult::KeyGone : TWriteResult::Failed;
  }
  if (!fd.IsValid())
    return TWriteResult::Failed;
  const bool written = WriteAll(fd.Get(), AValue.toUtf8());
  fd.Reset();
  if (written && ::renameat(AKeyFd, temp.c_str(), AKeyFd, AName) == 0)
    return TWriteResult::Written;
  const int error = errno;
  ::unlinkat(AKeyFd, temp.c_str(), 0);
  return written && error == ENOENT ? TWriteResult::KeyGone : TWriteResult::Failed;
}

// The content of a plain file of ours behind `AFd`.
bool ReadValueFile(int AFd, QByteArray &ABytes) {
  struct stat st {};
  if (::fstat(AFd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      st.st_size > kMaxValueBytes)
    return false;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(AFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 || ABytes.size() + n > kMaxValueBytes)
      return false;
    if (n == 0)
      return true;
    ABytes.append(buffer, n);
  }
}

enum class TTakeResult { Absent, Found, Dropped, Failed };

// Reads and deletes one value.  The value is first renamed away, so exactly
// the version read is the one deleted.  Dropped: the entry was no plain file
// of ours and has been deleted unread.
TTakeResult TakeValue(int AKeyFd, const char *AName, QString &AValue) {
  const std::string taking = std::string(kTakingPrefix) + AName + '.' + std::to_string(::getpid()) +
                             '.' + std::to_string(QRandomGenerator::global()->generate());
  // RENAME_NOREPLACE: a name left from an earlier take is never replaced.
  if (::renameat2(AKeyFd, AName, AKeyFd, taking.c_str(), RENAME_NOREPLACE) != 0)
    return errno == ENOENT ? TTakeResult::Absent : TTakeResult::Failed;
  // O_NOFOLLOW: a link planted as a value is not opened (ELOOP) but deleted
  // below, and the file it points to stays untouched.
  UniqueFd fd(Retrying([&] {
    return ::openat(AKeyFd, taking.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  }));
  QByteArray bytes;
  const bool read = fd.IsValid() && ReadValueFile(fd.Get(), bytes);
  fd.Reset();
  // A folder goes only when empty; one with files in it stays aside, out of
  // the values' way.
  if (::unlinkat(AKeyFd, taking.c_str(), 0) != 0 && errno == EISDIR)
    ::unlinkat(AKeyFd, taking.c_str(), AT_REMOVEDIR);
  if (!read)
    return TTakeResult::Dropped;
  AValue = QString::fromUtf8(bytes);
  return TTakeResult::Found;
}

} // namespace

TRegistrySettings InitRegistrySettings(const QString &AParameters, const QString &ASetFocus,
                                       const QString &AClose) {
  return TRegistrySettings{AParameters, ASetFocus, AClose};
}

TRegistrySettings SetFocusSettings(const QString &AValue) {
  return InitRegistrySettings({}, AValue.isEmpty() ? QStringLiteral("1") : AValue, {});
}

TRegistrySettings CloseSettings(const QString &AValue) {
  return InitRegistrySettings({}, {}, AValue.isEmpty() ? QStringLiteral("1") : AValue);
}

TRegistrySettings ParametersSettings(const QString &AValue) {
  return InitRegistrySettings(GetParametersText(AValue), {}, {});
}

QString GetParametersText(const QString &AValue) {
  if (!AValue.isEmpty())
    return AValue;
  QStringList arguments;
  if (QCoreApplication::instance()) {
    arguments = QCoreApplication::arguments();
  } else {
    QFile cmdline(QStringLiteral("/proc/self/cmdline"));
    if (cmdline.open(QIODevice::ReadOnly)) {
      QByteArray all = cmdline.readAll();
      if (all.endsWith('\0'))
        all.chop(1);
      for (const QByteArray &argument : all.split('\0'))
        arguments.append(QFile::decodeName(argument));
    }
  }
  return GetParametersText(AValue, arguments);
}

QString GetParametersText(const QString &AValue, const QStringList &AArguments) {
  if (!AValue.isEmpty())
    return AValue;
  QString text;
  for (qsizetype i = 1; i < AArguments.size(); ++i) {
    const QString parameter = AArguments[i].trimmed();
    if (parameter.isEmpty())
      continue;
    text += parameter;
    if (i < AArguments.size() - 1)
      text += u'|';
  }
  return text;
}

QString GetRegistryKeyPath(const QString &AAppName) {
  return AAppName.startsWith(u'\\') ? AAppName.mid(1) : AAppName;
}

QString GetRegistryKeyFolder(const QString &AAppName) {
  const QString keyPath = GetRegistryKeyPath(AAppName);
  const QString runtime = util::UserRuntimeFolder();
  if (!IsPlainKeyName(keyPath) || runtime.isEmpty())
    return {};
  return runtime + keyPath;
}

bool WriteRegistrySettings(const QString &AAppName, const TRegistrySettings &ASettings) {
  const struct {
    const char *Name;
    const QString &Value;
  } values[] = {{kValueProgramParameters, ASettings.Parameters},
                {kValueProgramSetFocus, ASettings.SetFocus},
                {kValueProgramClose, ASettings.Close}};
  if (ASettings.Parameters.isEmpty() && ASettings.SetFocus.isEmpty() && ASettings.Close.isEmpty())
    return true;
  // The reader deletes the key as soon as it finds it empty, which may be
  // just after we made it or opened it: then the key is made again and the
  // values not yet written follow.
  TKey key;
  int reopenings = 0;
  while (!OpenKey(AAppName, true, key))
    if (errno != ENOENT || ++reopenings > 3)
      return false;
  for (const auto &value : values) {
    if (value.Value.isEmpty())
      continue;
    for (;;) {
      const TWriteResult result = WriteValue(key.Folder.Get(), value.Name, value.Value);
      if (result == TWriteResult::Written)
        break;
      if (result == TWriteResult::Failed || ++reopenings > 3 || !OpenKey(AAppName, true, key))
        return false;
    }
  }
  return true;
}

bool ReadRegistrySettings(const QString &AAppName, TRegistrySettings &ASettings) {
  ASettings = TRegistrySettings{};
  TKey key;
  if (!OpenKey(AAppName, false, key))
    return false;
  const struct {
    const char *Name;
    QString &Field;
  } values[] = {{kValueProgramParameters, ASettings.Parameters},
                {kValueProgramSetFocus, ASettings.SetFocus},
                {kValueProgramClose, ASettings.Close}};
  // What cannot be taken is skipped; the values taken beside it count.
  bool found = false;
  for (const auto &value : values)
    found |= TakeValue(key.Folder.Get(), value.Name, value.Field) == TTakeResult::Found;
  // Only an empty folder can be removed: a value of any other name, or one
  // a writer has just put in, keeps the key.
  ::unlinkat(key.Runtime.Get(), key.Name.constData(), AT_REMOVEDIR);
  return found;
}

} // namespace tw::settings
