/*
 * All reads and writes run through one loop that retries EINTR and continues short transfers. It
 * returns the byte count reached, and each caller compares that count with what it asked for. The
 * positional forms compute each part's offset from the start offset and the bytes done so far.
 */
#include "base/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::base {

namespace {

// The one transfer loop: `step(done)` moves the next part and returns what
// the system call returned.  Stops at the end of the file (0) or an error.
template <typename Step> size_t TransferLoop(size_t bytes, Step step) {
  size_t done = 0;
  while (done < bytes) {
    const ssize_t n = step(done);
    // An interrupted call moved nothing, so it is repeated with the same `done`.
    if (n < 0 && errno == EINTR)
      continue;
    // 0 means the end of the file for a read, or a write that moved nothing; either ends the loop
    // with a short count, and errno stays as it was.
    if (n <= 0)
      break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// Each retry or continuation asks at offset + done; for example, 100 bytes at 4096 after 60 were
// read resume at 4156.
off_t At(uint64_t offset, size_t done) { return static_cast<off_t>(offset + done); }

} // namespace

UniqueFd OpenFile(const std::string &path, int flags, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return UniqueFd(fd);
}

int64_t RegularFileSize(int fd) {
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
    return -1;
  return st.st_size;
}

size_t ReadUpToAt(int fd, uint64_t offset, void *data, size_t bytes) {
  auto *p = static_cast<char *>(data);
  return TransferLoop(
      bytes, [&](size_t done) { return ::pread(fd, p + done, bytes - done, At(offset, done)); });
}

bool ReadAllAt(int fd, uint64_t offset, void *data, size_t bytes) {
  return ReadUpToAt(fd, offset, data, bytes) == bytes;
}

bool WriteAllAt(int fd, uint64_t offset, const void *data, size_t bytes) {
  const auto *p = static_cast<const char *>(data);
  return TransferLoop(bytes, [&](size_t done) {
           return ::pwrite(fd, p + done, bytes - done, At(offset, done));
         }) == bytes;
}

bool WriteAll(int fd, const void *data, size_t bytes) {
  const auto *p = static_cast<const char *>(data);
  return TransferLoop(bytes, [&](size_t done) { return ::write(fd, p + done, bytes - done); }) ==
         bytes;
}

// A single read with EINTR retried, for pipes where any count is a valid answer.
ssize_t ReadSome(int fd, void *data, size_t bytes) {
  ssize_t n;
  do {
    n = ::read(fd, data, bytes);
  } while (n < 0 && errno == EINTR);
  return n;
}

} // namespace tw::base
