#pragma once
// The program's own folder and the files in it, opened so that nothing
// planted there can make the program change anything else.
//
// The folder must belong to the effective user and be closed to writes by
// group and others: otherwise anyone could put a link, a pipe or a file of
// their own under one of our names.  A file in it is opened relative to the
// checked folder, never through a symbolic link at its place (O_NOFOLLOW),
// close-on-exec, and without waiting for a pipe's other end (O_NONBLOCK,
// taken off again once it is known to be a file).  Before anything changes
// it (fchmod, ftruncate, write) it must be a regular file of the effective
// user with no second name (a hard link would carry the change to that other
// name).  Opening never truncates: the caller does, after the checks.

#include "base/UniqueFd.h"

#include <string>
#include <sys/types.h>

namespace tw::base {

// Why a folder or file was refused; None when it was taken.
enum class OwnProblem {
  None,
  Missing,      // nothing there (and nothing created)
  Link,         // a symbolic link in the place of the file
  NotFolder,    // a file or device where the folder belongs
  NotRegular,   // a folder, device, pipe or socket where a file belongs
  ForeignOwner, // belongs to another user
  OpenToOthers, // the folder may be written by group or others
  MoreNames,    // the file has a second name (a hard link)
  Failed,       // the system refused; errno-style code in `error`
};

struct OwnOpen {
  UniqueFd fd;
  OwnProblem problem = OwnProblem::Failed;
  int error = 0;        // errno of the failed call, 0 for a refusal by the checks
  bool created = false; // the folder was made now, or the file with O_EXCL
  explicit operator bool() const { return problem == OwnProblem::None && fd.IsValid(); }
};

// Opens the folder `path` (a link to a folder is followed: only the folder
// reached counts, and every later open is relative to it).  When it does
// not exist and `create` is set, it is made with mode 0700 (its parents must
// exist).  An own folder that others may read loses that access; one they
// may write to is refused, as is one of another user.
OwnOpen OpenOwnFolder(const std::string &path, bool create);

// Opens the file `name` in the own folder `folderFd` with `flags` (O_RDONLY,
// O_RDWR or O_WRONLY, and O_CREAT or O_CREAT|O_EXCL; O_TRUNC is refused).
// With O_CREAT the file ends with `mode` exactly, whatever the umask, also
// when it existed (it is ours, checked).
OwnOpen OpenOwnFile(int folderFd, const std::string &name, int flags, mode_t mode);

// Checks the open file `fd` as OpenOwnFile does.
OwnProblem CheckOwnFile(int fd);

// Removes the name `name` from the folder when it is no folder: a link goes
// itself, never what it points to.  True when nothing of that name is left.
bool RemoveOwnFile(int folderFd, const std::string &name);

} // namespace tw::base
