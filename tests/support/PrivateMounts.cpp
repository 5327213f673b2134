/*
 * Gives the test process a mount namespace of its own, directly with unshare when allowed,
 * otherwise through a new user namespace that maps the caller's ids to root, then makes every
 * mount private. A process-wide flag records success, so later calls return at once, and
 * SmallTmpfs mounts only once that flag is set.
 */
#include "PrivateMounts.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace tw::test {

namespace {

bool gPrivate = false;

bool WriteProcFile(const char *file, const std::string &text) {
  std::ofstream out(file);
  out << text;
  out.flush();
  return static_cast<bool>(out);
}

} // namespace

bool EnterPrivateMountNamespace(std::string *why) {
  if (gPrivate)
    return true;
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(CLONE_NEWNS) != 0) {
    // Kept because the second unshare overwrites errno, and `why` reports both failures.
    const int rootErrno = errno;
    // Not root: a user namespace in which this process may mount.
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      if (why)
        *why = std::string("no mount namespace: ") + std::strerror(rootErrno) + ", " +
               std::strerror(errno);
      return false;
    }
    // Denying setgroups must come before an unprivileged gid_map write; each map makes the
    // caller's single id root inside.
    if (!WriteProcFile("/proc/self/setgroups", "deny") ||
        !WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      if (why)
        *why = "the user namespace's id maps could not be written";
      return false;
    }
  }
  // Mounts made here must not reach the rest of the system.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    if (why)
      *why = std::string("mounts could not be made private: ") + std::strerror(errno);
    return false;
  }
  gPrivate = true;
  return true;
}

bool InPrivateMountNamespace() { return gPrivate; }

SmallTmpfs::SmallTmpfs(const std::filesystem::path &folder, uint64_t sizeBytes) : folder_(folder) {
  if (!gPrivate) {
    error_ = "not in a mount namespace of this test's own";
    return;
  }
  const std::string options = "size=" + std::to_string(sizeBytes) + ",mode=0700";
  // For 1 MiB the options read "size=1048576,mode=0700".
  if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
    error_ = std::string("tmpfs could not be mounted: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

SmallTmpfs::~SmallTmpfs() {
  // MNT_DETACH unmounts lazily, even while files inside are still open.
  if (mounted_)
    ::umount2(folder_.c_str(), MNT_DETACH);
}

} // namespace tw::test
