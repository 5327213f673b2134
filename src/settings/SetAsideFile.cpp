#include "settings/SetAsideFile.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace tw::settings {

namespace {

// rename() that fails with EEXIST instead of replacing the target.
// Where the file system cannot do that atomically, the target is looked at
// first: the folder is the user's own, nobody else races for the name.
bool RenameWithoutReplacing(const QByteArray &AFrom, const QByteArray &ATo) {
  if (::renameat2(AT_FDCWD, AFrom.constData(), AT_FDCWD, ATo.constData(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
  struct stat target {};
  if (::lstat(ATo.constData(), &target) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::rename(AFrom.constData(), ATo.constData()) == 0;
}

} // namespace

QString SetAsideUnreadableFile(const QString &AFileName, const QDate &ADate) {
  const QString base =
      AFileName + QStringLiteral(".unlesbar-") + ADate.toString(QStringLiteral("yyyy-MM-dd"));
  const QByteArray from = QFile::encodeName(AFileName);
  for (int number = 1; number < 1000; ++number) {
    const QString name = number == 1 ? base : base + QStringLiteral("-%1").arg(number);
    if (RenameWithoutReplacing(from, QFile::encodeName(name)))
      return name;
    if (errno != EEXIST && errno != ENOTEMPTY)
      return {};
  }
  return {};
}

} // namespace tw::settings
