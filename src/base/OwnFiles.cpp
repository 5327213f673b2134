#include "base/OwnFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::base {

namespace {

constexpr mode_t kOwnFolderMode = 0700;

template <class TCall> int Retrying(TCall call) {
  int rc;
  do {
    rc = call();
  } while (rc < 0 && errno == EINTR);
  return rc;
}

OwnOpen Refused(OwnProblem problem, int error = 0) {
  OwnOpen result;
  result.problem = problem;
  result.error = error;
  return result;
}

OwnProblem ProblemOfFolder(const struct stat &st) {
  if (!S_ISDIR(st.st_mode))
    return OwnProblem::NotFolder;
  if (st.st_uid != ::geteuid())
    return OwnProblem::ForeignOwner;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
    return OwnProblem::OpenToOthers;
  return OwnProblem::None;
}

OwnProblem ProblemOfFile(const struct stat &st) {
  if (S_ISLNK(st.st_mode))
    return OwnProblem::Link;
  if (!S_ISREG(st.st_mode))
    return OwnProblem::NotRegular;
  if (st.st_uid != ::geteuid())
    return OwnProblem::ForeignOwner;
  if (st.st_nlink > 1)
    return OwnProblem::MoreNames;
  return OwnProblem::None;
}

} // namespace

OwnOpen OpenOwnFolder(const std::string &path, bool create) {
  if (path.empty())
    return Refused(OwnProblem::Missing, ENOENT);
  bool created = false;
  if (create) {
    if (::mkdir(path.c_str(), kOwnFolderMode) == 0)
      created = true;
    else if (errno != EEXIST)
      return Refused(errno == ENOENT ? OwnProblem::Missing : OwnProblem::Failed, errno);
  }
  OwnOpen result;
  result.fd.Reset(
      Retrying([&] { return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (!result.fd) {
    const int error = errno;
    if (error == ENOENT)
      return Refused(OwnProblem::Missing, error);
    return Refused(error == ENOTDIR ? OwnProblem::NotFolder : OwnProblem::Failed, error);
  }
  struct stat st {};
  if (::fstat(result.fd.Get(), &st) != 0)
    return Refused(OwnProblem::Failed, errno);
  result.problem = ProblemOfFolder(st);
  if (result.problem != OwnProblem::None) {
    result.fd.Reset();
    return result;
  }
  // Reading the recordings is nobody else's business either; only the
  // owner changes the folder's mode here, through the folder just checked.
  if ((st.st_mode & 077) != 0 && ::fchmod(result.fd.Get(), st.st_mode & 07700) != 0)
    return Refused(OwnProblem::Failed, errno);
  result.created = created;
  return result;
}

OwnProblem CheckOwnFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return OwnProblem::Failed;
  return ProblemOfFile(st);
}

OwnOpen OpenOwnFile(int folderFd, const std::string &name, int flags, mode_t mode) {
  if ((flags & O_TRUNC) != 0 || name.empty() || name.find('/') != std::string::npos)
    return Refused(OwnProblem::Failed, EINVAL);
  OwnOpen result;
  // O_NONBLOCK: a pipe in our file's place must not hang the open; the
  // check below refuses it.
  result.fd.Reset(Retrying([&] {
    return ::openat(folderFd, name.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, mode);
  }));
  if (!result.fd) {
    const int error = errno;
    if (error == ELOOP)
      return Refused(OwnProblem::Link, error);
    if (error == ENOENT)
      return Refused(OwnProblem::Missing, error);
    // Refused by the system (O_EXCL, access rights, a folder): say what
    // stands there when it is no file of ours.
    struct stat st {};
    if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ProblemOfFile(st) != OwnProblem::None)
      return Refused(ProblemOfFile(st), error);
    return Refused(OwnProblem::Failed, error);
  }
  struct stat st {};
  if (::fstat(result.fd.Get(), &st) != 0)
    return Refused(OwnProblem::Failed, errno);
  result.problem = ProblemOfFile(st);
  if (result.problem != OwnProblem::None) {
    result.fd.Reset();
    return result;
  }
  // The mode asked for, not what the umask leaves of it; an existing file
  // of ours is closed the same way.
  result.created = (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
  if ((flags & O_CREAT) != 0 && (st.st_mode & 07777) != mode &&
      ::fchmod(result.fd.Get(), mode) != 0)
    return Refused(OwnProblem::Failed, errno);
  const int status = ::fcntl(result.fd.Get(), F_GETFL);
  if (status >= 0)
    ::fcntl(result.fd.Get(), F_SETFL, status & ~O_NONBLOCK);
  return result;
}

bool RemoveOwnFile(int folderFd, const std::string &name) {
  if (::unlinkat(folderFd, name.c_str(), 0) == 0 || errno == ENOENT)
    return true;
  return false;
}

} // namespace tw::base
