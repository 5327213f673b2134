/*
 * Finds the program's folders from environment variables, the toolkit's standard and application
 * paths and fixed fallbacks, and gives each non-empty result a trailing '/'. EnvPath treats an
 * unset, empty or relative variable alike, so each one falls back the same way. UserRuntimeFolder
 * accepts a folder only after lstat shows a directory owned by this user with no group or other
 * permission bits, and creates its own folder under the temporary folder when the variable fails.
 */
#include "util/SpecialFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::util {

namespace {

QString WithSlash(const QString &path) {
  // An empty path stays empty so callers can still detect failure; "/tmp" becomes "/tmp/".
  if (path.isEmpty() || path.endsWith(u'/'))
    return path;
  return path + u'/';
}

QString EnvPath(const char *name) {
  const QByteArray value = qgetenv(name);
  if (value.isEmpty())
    return {};
  const QString path = QString::fromLocal8Bit(value);
  // Relative values are invalid for the XDG variables and ignored.
  return QDir::isAbsolutePath(path) ? path : QString();
}

// True when `path` is a folder owned by us that nobody else may write to.
bool IsPrivateFolder(const QByteArray &path) {
  // lstat reports a symbolic link as a link, which fails S_ISDIR, so a link under the name is
  // refused.
  struct stat st {};
  if (::lstat(path.constData(), &st) != 0)
    return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 0077) == 0;
}

} // namespace

QString GetSpecialFolderPath(int csidl) {
  switch (csidl) {
  case CSIDL_APPDATA: {
    QString path = EnvPath("XDG_CONFIG_HOME");
    if (path.isEmpty()) {
      const QString home = EnvPath("HOME");
      if (home.isEmpty())
        return {};
      // e.g. HOME=/home/u gives "/home/u/.config/".
      path = home + QStringLiteral("/.config");
    }
    return WithSlash(path);
  }
  case CSIDL_MYMUSIC:
    return WithSlash(QStandardPaths::writableLocation(QStandardPaths::MusicLocation));
  default:
    return {};
  }
}

QString SystemTempFolder() {
  const QString tmp = EnvPath("TMPDIR");
  return WithSlash(tmp.isEmpty() ? QStringLiteral("/tmp") : tmp);
}

QString ProgramFolder() {
  QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty())
    dir = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(u'/', 0, -2);
  return WithSlash(dir);
}

QString UserRuntimeFolder() {
  const QString xdg = EnvPath("XDG_RUNTIME_DIR");
  if (!xdg.isEmpty() && IsPrivateFolder(QFile::encodeName(xdg)))
    return WithSlash(xdg);
  // One folder per user id, e.g. uid 1000 with "/tmp/" gives "/tmp/tonwiege-1000".
  const QString own = SystemTempFolder() + QStringLiteral("tonwiege-%1").arg(::getuid());
  const QByteArray ownName = QFile::encodeName(own);
  // An existing folder is accepted here because IsPrivateFolder then rejects one that another user
  // owns or that has wider permissions.
  if (::mkdir(ownName.constData(), 0700) != 0 && errno != EEXIST)
    return {};
  return IsPrivateFolder(ownName) ? WithSlash(own) : QString();
}

} // namespace tw::util
