#pragma once
// A child process started from an argument vector, never through a shell, so
// file names with spaces, quotes or $(...) reach it unchanged.  The owner
// reaps it; the destructor kills and reaps one that is still running, so no
// zombie or stray encoder outlives its owner.

#include <chrono>
#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tw::audio::posix {

class ChildProcess {
public:
  // The file to execute for `name`: a name containing '/' is taken as it is;
  // otherwise `preferredFolder` (when not empty) is tried first, then each
  // folder of PATH.  Only executable regular files count.  Empty when none
  // is found.
  static std::string FindProgram(const std::string &name, const std::string &preferredFolder);

  // Starts the file `programPath` with `argv` (argv[0] included).  Its
  // standard input is `stdinFd`; standard output and error go to /dev/null;
  // no other descriptor of this process is inherited.  Signals start with
  // their default handling and none blocked, whatever this process set up.
  // The child leads a new process group, so a kill also reaches helpers it
  // started itself.  Returns null (and the errno value in `*error`) when it
  // cannot be started; nothing is left running then.
  static std::unique_ptr<ChildProcess> Spawn(const std::string &programPath,
                                             const std::vector<std::string> &argv, int stdinFd,
                                             int *error = nullptr);

  ~ChildProcess(); // KillAndReap when not yet reaped
  ChildProcess(const ChildProcess &) = delete;
  ChildProcess &operator=(const ChildProcess &) = delete;

  pid_t Pid() const noexcept { return pid_; }

  // Reaps the process if it has ended, without waiting.  True once reaped.
  bool HasExited();
  // Waits up to `timeout` for the process to end.  True once reaped.
  bool WaitForExit(std::chrono::milliseconds timeout);
  // Kills the process and its process group, then reaps it.
  void KillAndReap();

  // Only meaningful once reaped.
  bool ExitedWithStatusZero() const noexcept;

private:
  explicit ChildProcess(pid_t pid) noexcept : pid_(pid) {}
  void NoteReaped(int waitStatus) noexcept;

  const pid_t pid_;
  bool reaped_ = false;
  int waitStatus_ = -1; // -1: unknown (reaped by someone else)
};

} // namespace tw::audio::posix
