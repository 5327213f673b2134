/*
 * Implements FileStream as thin calls on its single descriptor. Open and Adopt set the descriptor
 * and the path together. Read, Write, ReadAt and WriteAt hand the descriptor to the whole-transfer
 * helpers of base/PosixIo.h. Seek, Position, Size, Truncate and Flush call lseek, fstat, ftruncate
 * and fsync on it directly.
 */
#include "files/FileStream.h"

#include "base/PosixIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw::files {

bool FileStream::Open(const std::string &path, Mode mode) {
  // Closing first means a failed open leaves the stream closed rather than still on the previous
  // file, though path_ keeps its old value until an open succeeds.
  Close();
  int flags = 0;
  switch (mode) {
  case Mode::CreateNew:
    flags = O_RDWR | O_CREAT | O_TRUNC;
    break;
  case Mode::OpenRead:
    flags = O_RDONLY;
    break;
  case Mode::OpenReadWrite:
    flags = O_RDWR;
    break;
  }
  // Mode 0666 only matters with O_CREAT, which only CreateNew sets.
  base::UniqueFd fd = base::OpenFile(path, flags, 0666);
  if (!fd)
    return false;
  fd_ = std::move(fd);
  path_ = path;
  return true;
}

void FileStream::Adopt(base::UniqueFd fd, const std::string &path) {
  fd_ = std::move(fd);
  path_ = path;
}

void FileStream::Close() { fd_.Reset(); }

bool FileStream::Write(const void *data, size_t bytes) noexcept {
  return base::WriteAll(fd_.Get(), data, bytes);
}

int64_t FileStream::Read(void *data, size_t bytes) noexcept {
  return base::ReadSome(fd_.Get(), data, bytes);
}

bool FileStream::ReadAt(uint64_t offset, void *data, size_t bytes) noexcept {
  return base::ReadAllAt(fd_.Get(), offset, data, bytes);
}

bool FileStream::WriteAt(uint64_t offset, const void *data, size_t bytes) noexcept {
  return base::WriteAllAt(fd_.Get(), offset, data, bytes);
}

bool FileStream::Seek(uint64_t offset) noexcept {
  return ::lseek(fd_.Get(), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileStream::SeekToEnd() noexcept { return ::lseek(fd_.Get(), 0, SEEK_END) >= 0; }

int64_t FileStream::Position() const noexcept { return ::lseek(fd_.Get(), 0, SEEK_CUR); }

int64_t FileStream::Size() const noexcept {
  struct stat st {};
  // A closed stream gives -1 without calling fstat.
  if (!fd_ || ::fstat(fd_.Get(), &st) != 0)
    return -1;
  return st.st_size;
}

bool FileStream::Truncate(uint64_t size) noexcept {
  int rc;
  do {
    rc = ::ftruncate(fd_.Get(), static_cast<off_t>(size));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool FileStream::Flush() noexcept { return fd_ && ::fsync(fd_.Get()) == 0; }

} // namespace tw::files
