#include "settings/InstanceMutex.h"

#include "util/SpecialFolders.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tw::settings {

TInstanceMutex::~TInstanceMutex() { Close(); }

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
  int fd = ::open(file.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0)
    return Result::Failed;
  int rc;
  do {
    rc = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(fd);
    return held ? Result::AlreadyExists : Result::Failed;
  }
  fd_ = fd;
  return Result::Created;
}

void TInstanceMutex::Close() {
  if (fd_ >= 0)
    ::close(fd_); // closing the descriptor drops the lock
  fd_ = -1;
}

} // namespace tw::settings
