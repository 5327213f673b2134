#include "base/FreeSpace.h"

#include <cerrno>
#include <sys/statvfs.h>

namespace tw::base {

int64_t FreeBytesOfFolder(const std::string &folder) {
  struct statvfs fs {};
  int rc;
  do {
    rc = ::statvfs(folder.c_str(), &fs);
  } while (rc != 0 && errno == EINTR);
  if (rc != 0)
    return -1;
  // Blocks kept for the administrator do not count: a recording cannot use
  // them.
  const uint64_t blockBytes = fs.f_frsize != 0 ? fs.f_frsize : fs.f_bsize;
  if (blockBytes != 0 && fs.f_bavail > static_cast<uint64_t>(INT64_MAX) / blockBytes)
    return INT64_MAX;
  return static_cast<int64_t>(fs.f_bavail * blockBytes);
}

} // namespace tw::base
