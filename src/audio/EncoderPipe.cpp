#include "audio/EncoderPipe.h"

#include "audio/ChildProcess.h"
#include "audio/SpscByteRing.h"
#include "base/BrokenPipe.h"
#include "base/UniqueFd.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace tw::audio {

namespace {

using base::UniqueFd;
using posix::ChildProcess;

using Clock = std::chrono::steady_clock;

// How long Stop waits for an encoder that neither takes input nor ends.  A
// working MP3 encoder takes its input as fast as it comes and finishes its
// file within milliseconds of the end of it; the bound only matters for one
// that hangs (or was stopped by a signal).
constexpr auto kStallTimeout = std::chrono::seconds(5);
// An encoder that already failed (its queue overflowed or its input broke)
// writes an incomplete file that nobody keeps, so it gets less time.
constexpr auto kFailedStallTimeout = std::chrono::seconds(2);
// How often Stop looks whether the encoder still takes input.
constexpr auto kStallCheck = std::chrono::milliseconds(100);
// The writer is woken only once this much is queued (about 1.5 s of 16-bit
// stereo at 44.1 kHz): each wake-up then moves a useful amount in one or two
// writes, instead of every buffer the recording hands over costing a
// wake-up, a poll, a read and a write of its own.  The encoder, which sleeps
// in its read until the pipe has something, then wakes as seldom.  A queue
// too small to hold eight times that wakes the writer at an eighth of it, so
// that a producer waiting for room never waits for the writer's timeout.
constexpr size_t kWakeBytes = 256 * 1024;
// Bytes go into the pipe at most this many per write (what the pipe holds),
// so that they leave the queue soon after they entered the pipe.
constexpr size_t kMaxWriteBytes = 256 * 1024;
// Less than that is still sent after this long without a wake-up (a paused
// capture, a source that delivers slowly), and Stop always sends everything.
// Longer than a wake-up's worth of sound takes to come, so that a steady
// recording wakes the writer only when there is a full one.
constexpr int kWriterTimeoutMs = 2000;
// The pipe to the encoder is enlarged to this, where the system allows it,
// so that a wake-up's worth goes in without waiting for room even when the
// encoder has not yet read the last one.
constexpr int kPipeBytes = 256 * 1024;

class PipedEncoder final : public EncoderPipe {
public:
  // Allocates the whole queue up front, before any process is started.
  explicit PipedEncoder(size_t queueBytes)
      : queue_(queueBytes), wakeBytes_(std::max<size_t>(std::min(kWakeBytes, queueBytes / 8), 1)) {}

  ~PipedEncoder() override { Stop(); }

  // Starts the process `program` with `argv` on a new pipe and the writer
  // thread.  False when any of it fails; the destructor then cleans up.
  bool Launch(const std::string &program, const std::vector<std::string> &argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
      return false;
    UniqueFd readEnd(pipeFds[0]);
    input_.Reset(pipeFds[1]);
    // Only our end is non-blocking (the flag belongs to the open pipe end,
    // so setting it on the read end would surprise the encoder).
    const int flags = ::fcntl(input_.Get(), F_GETFL);
    if (flags < 0 || ::fcntl(input_.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
      return false;
    // Best effort: a smaller pipe only means more, smaller writes.
    (void)::fcntl(input_.Get(), F_SETPIPE_SZ, kPipeBytes);
    wakeFd_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!wakeFd_.IsValid())
      return false;

    child_ = ChildProcess::Spawn(program, argv, readEnd.Get());
    if (!child_)
      return false;
    // The encoder must hold the only read end, or it would never be seen
    // going away.
    readEnd.Reset();
    try {
      writer_ = std::thread([this] { WriterLoop(); });
    } catch (const std::system_error &) {
      input_.Reset(); // end of input: the encoder can exit before Stop reaps it
      return false;
    }
    return true;
  }

  bool Push(const void *data, size_t bytes) noexcept override {
    if (failed_.load(std::memory_order_acquire) || stopping_.load(std::memory_order_acquire)) {
      if (bytes > 0)
        lost_.store(true, std::memory_order_relaxed);
      return false;
    }
    if (bytes == 0)
      return true;
    if (!queue_.TryWrite(data, bytes)) {
      // Dropping bytes would leave a hole in the MP3; the encoder is given
      // up instead and the writer closes its input.
      lost_.store(true, std::memory_order_relaxed);
      MarkFailed();
      return false;
    }
    // Pairs with the fence in WaitForData: either the writer sees these
    // bytes before it sleeps, or this sees that it sleeps and wakes it.
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (queue_.SizeBytes() >= wakeBytes_ && writerWaiting_.load(std::memory_order_relaxed) &&
        writerWaiting_.exchange(false, std::memory_order_relaxed))
      Wake();
    return true;
  }

  bool IsActive() override {
    if (stopped_ || !child_)
      return false;
    if (child_->HasExited())
      MarkFailed();
    return !failed_.load(std::memory_order_acquire);
  }

  bool Stop() override {
    if (stopped_)
      return stopResult_;
    stopped_ = true;
    if (!child_)
      return false; // never started
    stopping_.store(true, std::memory_order_release);
    Wake();
    // The writer sends what is queued and then closes the input, which tells
    // the encoder to finish its file and exit.
    const bool failedBefore = failed_.load(std::memory_order_acquire);
    const Clock::duration stallLimit = failedBefore ? kFailedStallTimeout : kStallTimeout;
    const Clock::time_point stopAt = Clock::now();
    bool exited = false;
    for (;;) {
      if (child_->WaitForExit(kStallCheck)) {
        exited = true;
        break;
      }
      const Clock::time_point lastProgress = std::max(
          stopAt,
          Clock::time_point(Clock::duration(lastProgress_.load(std::memory_order_acquire))));
      if (Clock::now() - lastProgress >= stallLimit)
        break;
    }
    if (!exited)
      child_->KillAndReap();
    // Whatever the writer still holds can no longer reach the encoder (for
    // example when a helper the encoder left behind keeps the pipe open but
    // never reads): let it give up instead of waiting for room forever.
    abort_.store(true, std::memory_order_release);
    Wake();
    if (writer_.joinable())
      writer_.join();
    // join() has made the writer's and (the producer being done) Push's
    // stores visible.
    stopResult_ =
        exited && child_->ExitedWithStatusZero() && !lost_.load(std::memory_order_relaxed);
    return stopResult_;
  }

  pid_t Pid() const override { return child_ ? child_->Pid() : -1; }

private:
  void MarkFailed() noexcept {
    failed_.store(true, std::memory_order_release);
    Wake();
  }

  // Safe from any thread; never blocks (the counter is non-blocking and an
  // overfull counter already means "wake up").
  void Wake() noexcept {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_.Get(), &one, sizeof one);
  }

  void DrainWakeups() noexcept {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = ::read(wakeFd_.Get(), &count, sizeof count);
  }

  // Sleeps until the pipe has room or its reader is gone.  False when the
  // reader is gone.  Stop and a failure wake it too.
  bool WaitForRoom() noexcept { return Poll(POLLOUT, -1); }

  // Sleeps until a useful amount is queued (wakeBytes_), Stop or a failure
  // wakes it, the timeout passes, or the pipe's reader is gone.  False when
  // the reader is gone.
  bool WaitForData() noexcept {
    writerWaiting_.store(true, std::memory_order_relaxed);
    // Pairs with the fence in Push (see there).
    std::atomic_thread_fence(std::memory_order_seq_cst);
    if (queue_.SizeBytes() >= wakeBytes_ || stopping_.load(std::memory_order_acquire) ||
        failed_.load(std::memory_order_acquire) || abort_.load(std::memory_order_acquire)) {
      writerWaiting_.store(false, std::memory_order_relaxed);
      return true;
    }
    const bool ok = Poll(0, kWriterTimeoutMs);
    writerWaiting_.store(false, std::memory_order_relaxed);
    return ok;
  }

  // Polls the wake-up counter and the pipe (for `pipeEvents`; a gone reader
  // is reported whatever they are).  False when the pipe's reader is gone.
  bool Poll(short pipeEvents, int timeoutMs) noexcept {
    pollfd fds[2] = {{wakeFd_.Get(), POLLIN, 0}, {input_.Get(), pipeEvents, 0}};
    int n;
    do {
      n = ::poll(fds, 2, timeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
      return false;
    if (fds[0].revents & POLLIN)
      DrainWakeups();
    // A pipe's write end reports POLLERR once every reader has closed it.
    return (fds[1].revents & (POLLERR | POLLNVAL)) == 0;
  }

  void WriterLoop() noexcept {
    for (;;) {
      if (abort_.load(std::memory_order_acquire) || failed_.load(std::memory_order_acquire))
        break;
      // Read the stop flag before looking at the queue: everything pushed
      // before Stop is then seen below and still sent.
      const bool stopping = stopping_.load(std::memory_order_acquire);
      // Once woken, everything queued goes out; then it sleeps again.
      const auto chunk = queue_.ReadableSpan();
      if (chunk.empty()) {
        if (stopping)
          break;
        if (!WaitForData())
          failed_.store(true, std::memory_order_release);
        continue;
      }
      const ssize_t written =
          ::write(input_.Get(), chunk.data(), std::min(chunk.size(), kMaxWriteBytes));
      if (written > 0) {
        queue_.Consume(static_cast<size_t>(written));
        lastProgress_.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
      } else if (written < 0 && errno == EAGAIN) {
        if (!WaitForRoom())
          failed_.store(true, std::memory_order_release);
      } else if (written < 0 && errno == EINTR) {
        continue;
      } else {
        failed_.store(true, std::memory_order_release); // EPIPE: the encoder is gone
      }
    }
    // Whatever is still queued will never reach the encoder.
    if (!queue_.IsEmpty())
      lost_.store(true, std::memory_order_relaxed);
    // End of input: a working encoder now completes its file.
    input_.Reset();
  }

  SpscByteRing queue_;
  const size_t wakeBytes_; // wake the writer once this much is queued
  UniqueFd input_;         // the pipe's write end, non-blocking; the writer thread's once it runs
  UniqueFd wakeFd_;        // eventfd that wakes the writer
  std::unique_ptr<ChildProcess> child_;
  std::thread writer_;

  std::atomic<bool> failed_{false};        // overflow, broken pipe or process gone
  std::atomic<bool> stopping_{false};      // Stop was called: drain, then close
  std::atomic<bool> abort_{false};         // give up on the queue and close now
  std::atomic<bool> lost_{false};          // some pushed bytes never reached the pipe
  std::atomic<bool> writerWaiting_{false}; // the writer sleeps until wakeBytes_ are queued
  // When the encoder last took input (steady clock ticks); 0 before.
  std::atomic<Clock::rep> lastProgress_{0};

  // Owner thread only.
  bool stopped_ = false;
  bool stopResult_ = false;
};

} // namespace

std::unique_ptr<EncoderPipe> EncoderPipe::Start(const std::vector<std::string> &argv,
                                                const std::string &programFolder,
                                                size_t queueBytes) {
  if (argv.empty())
    return nullptr;
  // A write into the pipe of an encoder that died must fail with EPIPE, not
  // end the program.
  base::IgnoreBrokenPipeSignal();
  const std::string program = ChildProcess::FindProgram(argv[0], programFolder);
  if (program.empty())
    return nullptr;

  std::unique_ptr<PipedEncoder> encoder;
  try {
    encoder = std::make_unique<PipedEncoder>(queueBytes);
  } catch (const std::bad_alloc &) {
    return nullptr; // no room for the queue
  }
  if (!encoder->Launch(program, argv))
    return nullptr;
  return encoder;
}

} // namespace tw::audio
