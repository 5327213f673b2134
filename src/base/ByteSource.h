#pragma once
// Random-access reading of either a file descriptor or bytes in memory, so
// that the header and frame readers run the same code on files and (in the
// fuzzers) on plain buffers.  Every read is bounds-checked against Size().

#include "base/PosixIo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tw::base {

class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual int64_t Size() const = 0;
  // Reads exactly `bytes` at `offset`; false when fewer are there or on error.
  virtual bool ReadAt(uint64_t offset, void *data, size_t bytes) const = 0;

  // Whether `bytes` at `offset` lie inside the source (no wrap-around).
  bool InRange(uint64_t offset, uint64_t bytes) const {
    const int64_t size = Size();
    return size >= 0 && offset <= static_cast<uint64_t>(size) &&
           bytes <= static_cast<uint64_t>(size) - offset;
  }
};

class MemorySource final : public ByteSource {
public:
  MemorySource(const uint8_t *data, size_t size) : data_(data), size_(data ? size : 0) {}
  int64_t Size() const override { return static_cast<int64_t>(size_); }
  bool ReadAt(uint64_t offset, void *data, size_t bytes) const override {
    if (!InRange(offset, bytes))
      return false;
    if (bytes > 0)
      std::memcpy(data, data_ + offset, bytes);
    return true;
  }

private:
  const uint8_t *data_;
  size_t size_;
};

// Reads with pread, so the descriptor's position never moves.  The size is
// taken once, when the source is made: a file that grows meanwhile (a
// recording still being written) is read as it was then.
class FdSource final : public ByteSource {
public:
  FdSource(int fd, int64_t size) : fd_(fd), size_(size) {}
  int64_t Size() const override { return size_; }
  bool ReadAt(uint64_t offset, void *data, size_t bytes) const override {
    return fd_ >= 0 && InRange(offset, bytes) && ReadAllAt(fd_, offset, data, bytes);
  }

private:
  int fd_;
  int64_t size_;
};

} // namespace tw::base
