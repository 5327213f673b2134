#pragma once
// A fixed-size byte queue between exactly one producer thread and exactly one
// consumer thread.  The buffer is allocated once, up front, with every page
// of it present then, so the producer (the recording thread) never takes a
// page fault in it and the program's memory does not creep up while the
// queue fills for the first time; writing and reading only copy bytes and
// publish an index, so the producer never waits for the consumer and never
// allocates.
//
// The pages are made present by the kernel in one call (MAP_POPULATE), not
// by touching each of them: a page fault per page costs far more, above all
// in a virtual machine, and the queue is made while the user waits for the
// recording to start.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <sys/mman.h>

namespace tw::audio {

class SpscByteRing {
public:
  // A capacity of 0 is raised to 1 byte so the index arithmetic stays valid.
  // Throws std::bad_alloc when there is no room for the buffer.
  explicit SpscByteRing(size_t capacityBytes)
      : capacityBytes_(std::max<size_t>(capacityBytes, 1)), buffer_(MapPresent(capacityBytes_)) {}

  SpscByteRing(const SpscByteRing &) = delete;
  SpscByteRing &operator=(const SpscByteRing &) = delete;

  size_t CapacityBytes() const noexcept { return capacityBytes_; }

  // Producer side.  Copies all `bytes` or nothing; false when they do not fit.
  bool TryWrite(const void *data, size_t bytes) noexcept {
    const size_t head = head_.load(std::memory_order_relaxed);
    const size_t tail = tail_.load(std::memory_order_acquire);
    const size_t freeBytes = capacityBytes_ - (head - tail);
    if (bytes > freeBytes)
      return false;
    const size_t pos = head % capacityBytes_;
    const size_t firstPart = std::min(bytes, capacityBytes_ - pos);
    const auto *src = static_cast<const std::byte *>(data);
    if (firstPart > 0)
      std::memcpy(buffer_.get() + pos, src, firstPart);
    if (bytes > firstPart)
      std::memcpy(buffer_.get(), src + firstPart, bytes - firstPart);
    head_.store(head + bytes, std::memory_order_release);
    return true;
  }

  // Consumer side: the queued bytes that lie contiguously at the read
  // position (empty when nothing is queued).  After a wrap the rest follows
  // on the next call, once Consume has moved past the end of the buffer.
  std::span<const std::byte> ReadableSpan() const noexcept {
    const size_t tail = tail_.load(std::memory_order_relaxed);
    const size_t head = head_.load(std::memory_order_acquire);
    const size_t pos = tail % capacityBytes_;
    const size_t contiguous = std::min(head - tail, capacityBytes_ - pos);
    return {buffer_.get() + pos, contiguous};
  }

  // Consumer side: frees `bytes` (at most ReadableSpan().size()) for reuse.
  void Consume(size_t bytes) noexcept {
    tail_.store(tail_.load(std::memory_order_relaxed) + bytes, std::memory_order_release);
  }

  // Either side: the bytes queued.  The producer may still count bytes the
  // consumer is taking at that moment, the consumer may miss bytes being
  // added; neither ever sees less than 0 or more than the capacity.
  size_t SizeBytes() const noexcept {
    const size_t tail = tail_.load(std::memory_order_acquire);
    return head_.load(std::memory_order_acquire) - tail;
  }

  // Consumer side.
  bool IsEmpty() const noexcept {
    return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_relaxed);
  }

private:
  class Unmap {
  public:
    explicit Unmap(size_t bytes) noexcept : bytes_(bytes) {}
    void operator()(std::byte *mapping) const noexcept { ::munmap(mapping, bytes_); }

  private:
    size_t bytes_;
  };
  using Mapping = std::unique_ptr<std::byte[], Unmap>;

  static Mapping MapPresent(size_t bytes) {
    void *mapping = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapping == MAP_FAILED)
      throw std::bad_alloc();
    return Mapping(static_cast<std::byte *>(mapping), Unmap(bytes));
  }

  const size_t capacityBytes_;
  const Mapping buffer_;
  // Running totals of bytes written and read; they never wrap in practice
  // (2^64 bytes), so head - tail is always the queued amount.  Kept on
  // separate cache lines so the two threads do not contend.
  alignas(64) std::atomic<size_t> head_{0};
  alignas(64) std::atomic<size_t> tail_{0};
};

} // namespace tw::audio
