/*
 * Runs the encoder program on a byte range of a file, with a non-blocking pipe as its standard
 * input, so that a caller's event loop can feed it without blocking. Start finds and spawns the
 * program and keeps the pipe's write end. Feed reads the source positionally into one buffered
 * piece of up to 64 KiB and writes as much of it as the pipe takes. fedBytes_ counts only pieces
 * fully written, and pieceDone_ tracks progress within the current one. The caller repeats Feed
 * until AllFed or Failed, polls HasExited, then asks Succeeded; Cancel may come at any time.
 */
#include "audio/FileEncoder.h"

#include "audio/ChildProcess.h"
#include "base/BrokenPipe.h"
#include "base/PosixIo.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace tw::audio {

namespace {
// Large enough that a fast encoder is rarely kept waiting, small enough that
// a cancel between two pieces is taken at once.
constexpr size_t kPieceBytes = 64 * 1024;
} // namespace

FileEncoder::FileEncoder(int sourceFd, uint64_t sourceBytes)
    : sourceFd_(sourceFd), sourceBytes_(sourceBytes) {}

FileEncoder::~FileEncoder() { Cancel(); }

std::unique_ptr<FileEncoder> FileEncoder::Start(const std::vector<std::string> &argv,
                                                const std::string &programFolder, int sourceFd,
                                                uint64_t sourceBytes) {
  if (argv.empty() || sourceFd < 0)
    return nullptr;
  // A write into the pipe of a program that died must fail with EPIPE.
  base::IgnoreBrokenPipeSignal();
  const std::string program = posix::ChildProcess::FindProgram(argv[0], programFolder);
  if (program.empty())
    return nullptr;
  int pipeFds[2];
  // Both ends close on exec, so the spawned program does not also hold the write end open, which
  // would keep it from ever seeing the end of its input.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0)
    return nullptr;
  // The parent's copy of the read end is closed when Start returns, on every path.
  base::UniqueFd readEnd(pipeFds[0]);
  std::unique_ptr<FileEncoder> encoder(new FileEncoder(sourceFd, sourceBytes));
  encoder->input_.Reset(pipeFds[1]);
  // Non-blocking, so that a full pipe makes write return EAGAIN instead of stalling the caller.
  const int flags = ::fcntl(encoder->input_.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(encoder->input_.Get(), F_SETFL, flags | O_NONBLOCK) != 0)
    return nullptr;
  encoder->child_ = posix::ChildProcess::Spawn(program, argv, readEnd.Get());
  if (!encoder->child_)
    return nullptr;
  encoder->piece_.reserve(kPieceBytes);
  return encoder;
}

FileEncoder::FeedResult FileEncoder::Feed() {
  if (failed_)
    return FeedResult::Failed;
  // Reached after AllFed, because failed_ is checked first and every failing path sets it.
  if (!input_)
    return FeedResult::AllFed;
  for (;;) {
    // True on the first call as well (empty piece, nothing done). With sourceBytes_ 100000, the
    // pieces are 65536 and 34464 bytes, then the input is closed. With 0 bytes, the first call
    // closes the input at once.
    if (pieceDone_ == piece_.size()) {
      fedBytes_ += piece_.size();
      piece_.clear();
      pieceDone_ = 0;
      if (fedBytes_ >= sourceBytes_) {
        // The end of the input tells the program to finish its file.
        if (!input_.Close()) {
          failed_ = true;
          return FeedResult::Failed;
        }
        return FeedResult::AllFed;
      }
      const auto want =
          static_cast<size_t>(std::min<uint64_t>(kPieceBytes, sourceBytes_ - fedBytes_));
      piece_.resize(want);
      // A source shorter than sourceBytes_ also fails here.
      if (base::ReadUpToAt(sourceFd_, fedBytes_, piece_.data(), want) != want) {
        failed_ = true;
        input_.Reset();
        return FeedResult::Failed;
      }
    }
    const ssize_t n = ::write(input_.Get(), piece_.data() + pieceDone_, piece_.size() - pieceDone_);
    if (n > 0) {
      pieceDone_ += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
      return FeedResult::WaitForRoom;
    // A write that returns 0 is treated as a failure too.
    failed_ = true; // EPIPE: the program has gone
    input_.Reset();
    return FeedResult::Failed;
  }
}

bool FileEncoder::HasExited() { return !child_ || child_->HasExited(); }

bool FileEncoder::Succeeded() const {
  // input_ is closed only after AllFed or a failure, and failed_ rules out the latter.
  return !failed_ && !input_ && fedBytes_ >= sourceBytes_ && child_ &&
         child_->ExitedWithStatusZero();
}

void FileEncoder::Cancel() {
  input_.Reset();
  if (child_)
    child_->KillAndReap();
}

} // namespace tw::audio
