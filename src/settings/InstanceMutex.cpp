#include "settings/InstanceMutex.h"

#include "base/PosixIo.h"
#include "util/SpecialFolders.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <utility>

namespace tw::settings {

TInstanceMutex::Result TInstanceMutex::Create(const QString &name, const QString &folder) {
  Close();
  const QString dir = folder.isEmpty() ? util::UserRuntimeFolder() : folder;
  if (dir.isEmpty())
    return Result::Failed;
  QString path = dir;
  if (!path.endsWith(u'/'))
    path += u'/';
  path += name + QStringLiteral(".lock");
  const QByteArray file = QFile::encodeName(path);
  // O_NOFOLLOW: a link planted under our name must not redirect the open.
  base::UniqueFd fd = base::OpenFile(file.toStdString(), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!fd)
    return Result::Failed;
  int rc;
  do {
    rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    return errno == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
  fd_ = std::move(fd);
  return Result::Created;
}

void TInstanceMutex::Close() { fd_.Reset(); }

} // namespace tw::settings
