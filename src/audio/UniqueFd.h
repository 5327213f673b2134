#pragma once
// Owns one file descriptor and closes it exactly once, so no error path can
// leak a pipe end into a later child process or keep an encoder waiting for
// an end of input that never comes.

#include <unistd.h>

namespace tw::audio::posix {

class UniqueFd {
public:
  UniqueFd() noexcept = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { Reset(); }

  UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept {
    if (this != &other)
      Reset(other.Release());
    return *this;
  }
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;

  int Get() const noexcept { return fd_; }
  bool IsValid() const noexcept { return fd_ >= 0; }

  // Gives up ownership without closing.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the held descriptor (if any) and takes `fd`.  close() is not
  // retried on EINTR: on Linux the descriptor is gone either way, and a retry
  // could close a descriptor another thread has just been given.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

private:
  int fd_ = -1;
};

} // namespace tw::audio::posix
