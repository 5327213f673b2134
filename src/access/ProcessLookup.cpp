#include "access/ProcessLookup.h"

#include "base/PosixIo.h"
#include "base/UniqueFd.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::access {
namespace {

struct DirCloser {
  void operator()(DIR *dir) const { ::closedir(dir); }
};

// Whether the process whose /proc entry is `pidText` (relative to procFd)
// belongs to `uid`, is named `name` and has not ended.
bool Matches(int procFd, const char *pidText, std::string_view name, uid_t uid) {
  struct stat st {};
  if (::fstatat(procFd, pidText, &st, 0) != 0 || st.st_uid != uid)
    return false;
  char path[64];
  std::snprintf(path, sizeof path, "%s/stat", pidText);
  const base::UniqueFd fd(::openat(procFd, path, O_RDONLY | O_CLOEXEC));
  if (!fd)
    return false;
  // "pid (comm) state ...": comm may itself contain spaces and parentheses,
  // so it ends at the last ')'.
  char buf[256];
  const ssize_t n = base::ReadSome(fd.Get(), buf, sizeof buf - 1);
  if (n <= 0)
    return false;
  buf[n] = '\0';
  const char *open = std::strchr(buf, '(');
  const char *close = std::strrchr(buf, ')');
  if (!open || !close || close < open || close[1] != ' ' || close[2] == '\0')
    return false;
  const std::string_view comm(open + 1, static_cast<std::size_t>(close - open - 1));
  const char state = close[2];
  return comm == name && state != 'Z' && state != 'X';
}

bool IsPidText(const char *s) {
  if (*s == '\0')
    return false;
  for (; *s; ++s)
    if (*s < '0' || *s > '9')
      return false;
  return true;
}

} // namespace

pid_t FindUserProcess(std::string_view AName, uid_t AUid, pid_t AHintPid) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir("/proc"));
  if (!dir)
    return 0;
  const int procFd = ::dirfd(dir.get());
  if (AHintPid > 0) {
    char hint[24];
    std::snprintf(hint, sizeof hint, "%d", static_cast<int>(AHintPid));
    if (Matches(procFd, hint, AName, AUid))
      return AHintPid;
  }
  while (const dirent *entry = ::readdir(dir.get())) {
    if (IsPidText(entry->d_name) && Matches(procFd, entry->d_name, AName, AUid))
      return static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
  }
  return 0;
}

} // namespace tw::access
