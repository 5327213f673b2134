#pragma once
// The encoder program run over a whole file that is already on the disk: the
// file's bytes go through a pipe into the program's standard input, exactly
// as a recording feeds it, but in pieces the caller hands over whenever the
// pipe has room.  The caller's event loop therefore stays free to show the
// progress and to take a cancel; nothing here blocks.

#include "base/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw::audio {

namespace posix {
class ChildProcess;
}

class FileEncoder {
public:
  // Starts argv[0] (looked up as EncoderPipe does: `programFolder` first,
  // then PATH) with the arguments argv[1..], to be fed bytes [0, `sourceBytes`)
  // of `sourceFd`, read positionally (the descriptor's position is not
  // used).  Null when the program cannot be found or started.
  static std::unique_ptr<FileEncoder> Start(const std::vector<std::string> &argv,
                                            const std::string &programFolder, int sourceFd,
                                            uint64_t sourceBytes);
  ~FileEncoder(); // a program still running is killed (as Cancel)
  FileEncoder(const FileEncoder &) = delete;
  FileEncoder &operator=(const FileEncoder &) = delete;

  enum class FeedResult {
    WaitForRoom, // the pipe is full: call Feed again once InputFd() is writable
    AllFed,      // every byte went in and the input is closed
    Failed,      // the source could not be read or the program went away
  };
  // Writes what the pipe takes now.
  FeedResult Feed();
  // The pipe's write end, to wait for room; -1 once the input is closed.
  int InputFd() const { return input_.Get(); }
  uint64_t FedBytes() const { return fedBytes_; }
  uint64_t SourceBytes() const { return sourceBytes_; }

  // Reaps the program once it has ended, without waiting; true then.
  bool HasExited();
  // Once it has exited: whether it took all of the input and ended with
  // status 0, so that its output file is complete.
  bool Succeeded() const;
  // Closes the input and kills the program (and its helpers).
  void Cancel();

private:
  FileEncoder(int sourceFd, uint64_t sourceBytes);

  int sourceFd_;
  uint64_t sourceBytes_;
  uint64_t fedBytes_ = 0;
  base::UniqueFd input_; // the pipe's write end, non-blocking
  std::unique_ptr<posix::ChildProcess> child_;
  std::vector<uint8_t> piece_; // read from the source, not yet all in the pipe
  size_t pieceDone_ = 0;
  bool failed_ = false;
};

} // namespace tw::audio
