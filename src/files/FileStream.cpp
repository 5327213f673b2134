#include "files/FileStream.h"

#include "files/FileIo_p.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tw::files {

FileStream::~FileStream() { Close(); }

FileStream::FileStream(FileStream &&other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileStream &FileStream::operator=(FileStream &&other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

bool FileStream::Open(const std::string &path, Mode mode) {
  Close();
  int flags = O_CLOEXEC;
  switch (mode) {
  case Mode::CreateNew:
    flags |= O_RDWR | O_CREAT | O_TRUNC;
    break;
  case Mode::OpenRead:
    flags |= O_RDONLY;
    break;
  case Mode::OpenReadWrite:
    flags |= O_RDWR;
    break;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0)
    return false;
  fd_ = fd;
  path_ = path;
  return true;
}

void FileStream::Close() {
  if (fd_ >= 0)
    ::close(fd_);
  fd_ = -1;
}

bool FileStream::Write(const void *data, size_t bytes) noexcept {
  const char *p = static_cast<const char *>(data);
  while (bytes > 0) {
    ssize_t n = ::write(fd_, p, bytes);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0)
      return false;
    p += n;
    bytes -= static_cast<size_t>(n);
  }
  return true;
}

int64_t FileStream::Read(void *data, size_t bytes) noexcept {
  ssize_t n;
  do {
    n = ::read(fd_, data, bytes);
  } while (n < 0 && errno == EINTR);
  return n;
}

bool FileStream::ReadAt(uint64_t offset, void *data, size_t bytes) noexcept {
  return detail::ReadAllAt(fd_, offset, data, bytes);
}

bool FileStream::WriteAt(uint64_t offset, const void *data, size_t bytes) noexcept {
  return detail::WriteAllAt(fd_, offset, data, bytes);
}

bool FileStream::Seek(uint64_t offset) noexcept {
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool FileStream::SeekToEnd() noexcept { return ::lseek(fd_, 0, SEEK_END) >= 0; }

int64_t FileStream::Position() const noexcept { return ::lseek(fd_, 0, SEEK_CUR); }

int64_t FileStream::Size() const noexcept {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0)
    return -1;
  return st.st_size;
}

bool FileStream::Truncate(uint64_t size) noexcept {
  int rc;
  do {
    rc = ::ftruncate(fd_, static_cast<off_t>(size));
  } while (rc < 0 && errno == EINTR);
  return rc == 0;
}

bool FileStream::Flush() noexcept { return fd_ >= 0 && ::fsync(fd_) == 0; }

} // namespace tw::files
