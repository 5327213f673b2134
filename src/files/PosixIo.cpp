// Whole reads and writes at an offset, for every file routine of this folder.

#include "files/FileIo_p.h"

#include <cerrno>
#include <unistd.h>

namespace tw::files::detail {

bool WriteAllAt(int fd, uint64_t offset, const void *data, size_t bytes) {
  const char *p = static_cast<const char *>(data);
  // The loop continues until every byte is written, advancing the offset by each partial count.
  // pwrite leaves the descriptor's position unchanged.
  while (bytes > 0) {
    const ssize_t n = ::pwrite(fd, p, bytes, static_cast<off_t>(offset));
    // A call interrupted by a signal is retried. Any other error, or a return of 0, fails.
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

bool ReadAllAt(int fd, uint64_t offset, void *data, size_t bytes) {
  char *p = static_cast<char *>(data);
  while (bytes > 0) {
    const ssize_t n = ::pread(fd, p, bytes, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 means the file ended before `bytes` were read, so this is false rather than a
    // short read.
    if (n <= 0)
      return false;
    p += n;
    offset += static_cast<uint64_t>(n);
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

} // namespace tw::files::detail
