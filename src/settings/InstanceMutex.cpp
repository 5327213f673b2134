#include "settings/InstanceMutex.h"

#include "base/OwnFiles.h"
#include "base/PosixIo.h"
#include "util/SpecialFolders.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw::settings {

namespace {

// A holder removes the file when it closes; one who opened the old file
// just before may then lock a file that is no longer the one under the
// name.  The lock counts only when the name still leads to the locked
// file; otherwise the open is tried again.  The bound only stops a loop
// against someone who keeps replacing the file.
constexpr int kLockAttempts = 20;

bool SameFile(int fd, const QByteArray &path) {
  struct stat opened {
  }, named{};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
         opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

} // namespace

TInstanceMutex::Result TInstanceMutex::Create(const QString &name, const QString &folder) {
  Close();
  path_.clear();
  const QString dir = folder.isEmpty() ? util::UserRuntimeFolder() : folder;
  if (dir.isEmpty())
    return Result::Failed;
  path_ = dir;
  if (!path_.endsWith(u'/'))
    path_ += u'/';
  path_ += name + QStringLiteral(".lock");
  const QByteArray file = QFile::encodeName(path_);
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // O_NOFOLLOW: a link planted under our name must not redirect the open;
    // O_NONBLOCK: nor may a pipe there hang it.  Only a plain file of ours
    // is a lock.
    base::UniqueFd fd =
        base::OpenFile(file.toStdString(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (!fd || base::CheckOwnFile(fd.Get()) != base::OwnProblem::None)
      return Result::Failed;
    int rc;
    do {
      rc = ::flock(fd.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
      return errno == EWOULDBLOCK ? Result::AlreadyExists : Result::Failed;
    if (SameFile(fd.Get(), file)) {
      fd_ = std::move(fd);
      return Result::Created;
    }
  }
  return Result::Failed;
}

void TInstanceMutex::Close() {
  if (!fd_)
    return;
  // Removed while still locked, so nobody takes a lock on a file that is
  // about to go.
  const QByteArray file = QFile::encodeName(path_);
  if (SameFile(fd_.Get(), file))
    ::unlink(file.constData());
  fd_.Reset();
}

} // namespace tw::settings
