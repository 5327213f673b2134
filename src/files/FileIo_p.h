#pragma once
// Descriptor-level helpers of the save and append routines: an owning file
// descriptor, exact range copies, the temporary file of a safe replacement.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace tw::files::detail {

// Owns one file descriptor; closes it when destroyed.
class UniqueFd {
public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { Reset(); }
  UniqueFd(UniqueFd &&other) noexcept : fd_(other.Release()) {}
  UniqueFd &operator=(UniqueFd &&other) noexcept;
  UniqueFd(const UniqueFd &) = delete;
  UniqueFd &operator=(const UniqueFd &) = delete;

  int Get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset();
  // Closes now and reports whether the close succeeded (a delayed write
  // error can show up only here).
  bool Close();

private:
  int fd_ = -1;
};

// Opens an existing file read-only (close-on-exec, retried on EINTR).
UniqueFd OpenForReading(const std::string &path);
// Size of a regular file behind `fd`, or -1 when it is none.
int64_t RegularFileSize(int fd);

// Copies exactly `bytes` from `in` at `inOffset` to `out` at `outOffset`
// without moving either descriptor's position.  False when the source ends
// early or anything fails (disk full, file size limit, read error).
bool CopyRange(int in, uint64_t inOffset, int out, uint64_t outOffset, uint64_t bytes);
// Exactly `bytes` at `offset`, without moving the descriptor's position;
// short transfers are continued, EINTR retried.
bool ReadAllAt(int fd, uint64_t offset, void *data, size_t bytes);
bool WriteAllAt(int fd, uint64_t offset, const void *data, size_t bytes);
// Writes `value` as unsigned 32-bit little-endian at `offset`.
bool WriteLe32At(int fd, uint64_t offset, uint32_t value);

// The file a save to `target` really writes: `target` made absolute, and
// when it is a symbolic link, the file the link points to.
std::filesystem::path ResolveTarget(const std::string &target);

// The temporary file of one safe replacement.  Deleted when this object
// goes, unless it has been moved over its target.
class TempFile {
public:
  TempFile() = default;
  ~TempFile();
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  // GetTempFileInFolder for `target`.
  bool Create(const std::string &target);
  // Opens the temporary file empty for writing, lets `write` fill it through
  // the descriptor, forces it to disk and closes it.  False when any step
  // fails.
  bool Fill(const std::function<bool(int fd)> &write);
  // MoveTempOverTarget; afterwards the name belongs to the target.
  bool MoveOver(const std::string &target);
  const std::string &Name() const { return name_; }

private:
  std::string name_;
  bool moved_ = false;
};

} // namespace tw::files::detail
