#pragma once
// Owns one file descriptor and closes it exactly once: when the owner goes,
// on Reset, or on Close (which reports the result).  Every descriptor the
// program opens lives in one of these, so no error path can leak a pipe end
// into a later child process (an encoder would then wait for an end of input
// that never comes) or keep a file open that is about to be replaced.

#include <cerrno>
#include <unistd.h>

namespace tw::base {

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
  explicit operator bool() const noexcept { return IsValid(); }

  // Gives up ownership without closing.
  int Release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

  // Closes the held descriptor (if any) and takes `fd`.  close() is never
  // retried on EINTR: on Linux the descriptor is gone either way, and a
  // retry could close a descriptor another thread has just been given.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
  }

  // Closes now and reports whether the close succeeded: a delayed write
  // error (network file systems, quotas) can show up only here.  False when
  // nothing was held.  EINTR counts as success, for the reason above.
  bool Close() noexcept {
    if (fd_ < 0)
      return false;
    return ::close(Release()) == 0 || errno == EINTR;
  }

private:
  int fd_ = -1;
};

} // namespace tw::base
