#pragma once
// A file opened for reading and writing through a plain descriptor: the
// recording thread appends to it with one write per buffer, the
// user-interface thread reads, seeks, truncates and flushes it while no
// recording runs.  Errors are reported by return values (false / -1), never
// by exceptions.

#include "base/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace tw::files {

class FileStream {
public:
  enum class Mode {
    CreateNew,    // create or truncate, read and write
    OpenRead,     // existing file, read only
    OpenReadWrite // existing file, read and write
  };

  FileStream() = default;
  FileStream(FileStream &&other) noexcept = default;
  FileStream &operator=(FileStream &&other) noexcept = default;
  FileStream(const FileStream &) = delete;
  FileStream &operator=(const FileStream &) = delete;

  // Opens `path` (UTF-8).  Files are created with mode 0666 & ~umask.
  bool Open(const std::string &path, Mode mode);
  // Takes over a descriptor opened elsewhere (with the checks the caller
  // needs) for the file `path`.
  void Adopt(base::UniqueFd fd, const std::string &path);
  void Close();
  bool IsOpen() const { return fd_.IsValid(); }
  int Fd() const { return fd_.Get(); }
  const std::string &Path() const { return path_; }

  // Writes all of `bytes` at the current position; false on any error
  // (a short write is retried, a failed one leaves the position undefined).
  bool Write(const void *data, size_t bytes) noexcept;
  // Reads up to `bytes`; returns the count read, 0 at the end, -1 on error.
  int64_t Read(void *data, size_t bytes) noexcept;
  // Reads exactly `bytes` at `offset` without moving the position.
  bool ReadAt(uint64_t offset, void *data, size_t bytes) noexcept;
  // Writes all of `bytes` at `offset` without moving the position.
  bool WriteAt(uint64_t offset, const void *data, size_t bytes) noexcept;
  bool Seek(uint64_t offset) noexcept;
  bool SeekToEnd() noexcept;
  int64_t Position() const noexcept;
  int64_t Size() const noexcept; // -1 on error
  bool Truncate(uint64_t size) noexcept;
  // Forces the file's data to the disk (fsync).
  bool Flush() noexcept;

private:
  base::UniqueFd fd_;
  std::string path_;
};

} // namespace tw::files
