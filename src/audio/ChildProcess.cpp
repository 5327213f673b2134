#include "audio/ChildProcess.h"

#include "base/UniqueFd.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tw::audio::posix {

namespace {

bool IsExecutableFile(const std::string &path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string JoinPath(const std::string &folder, const std::string &name) {
  if (!folder.empty() && folder.back() == '/')
    return folder + name;
  return folder + "/" + name;
}

// RAII for the two posix_spawn attribute objects.
struct SpawnFileActions {
  posix_spawn_file_actions_t actions;
  SpawnFileActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnFileActions() { posix_spawn_file_actions_destroy(&actions); }
  SpawnFileActions(const SpawnFileActions &) = delete;
  SpawnFileActions &operator=(const SpawnFileActions &) = delete;
};

struct SpawnAttributes {
  posix_spawnattr_t attr;
  SpawnAttributes() { posix_spawnattr_init(&attr); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attr); }
  SpawnAttributes(const SpawnAttributes &) = delete;
  SpawnAttributes &operator=(const SpawnAttributes &) = delete;
};

} // namespace

std::string ChildProcess::FindProgram(const std::string &name, const std::string &preferredFolder) {
  if (name.empty())
    return {};
  if (name.find('/') != std::string::npos)
    return name;
  if (!preferredFolder.empty()) {
    std::string candidate = JoinPath(preferredFolder, name);
    if (IsExecutableFile(candidate))
      return candidate;
  }
  const char *pathVar = std::getenv("PATH");
  const std::string path = pathVar ? pathVar : "/usr/local/bin:/usr/bin:/bin";
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find(':', begin);
    if (end == std::string::npos)
      end = path.size();
    // An empty entry would mean the current folder; an encoder is never
    // taken from wherever the program happens to have been started.
    if (end > begin) {
      std::string candidate = JoinPath(path.substr(begin, end - begin), name);
      if (IsExecutableFile(candidate))
        return candidate;
    }
    begin = end + 1;
  }
  return {};
}

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const std::string &programPath,
                                                  const std::vector<std::string> &argv, int stdinFd,
                                                  int *error) {
  auto fail = [error](int err) -> std::unique_ptr<ChildProcess> {
    if (error)
      *error = err;
    return nullptr;
  };
  if (programPath.empty() || argv.empty())
    return fail(ENOENT);

  // dup2 onto the same number would keep the close-on-exec flag, and a
  // descriptor below 3 would be overwritten by the other redirections: move
  // such an input out of the way first.
  base::UniqueFd movedStdin;
  if (stdinFd < 3) {
    movedStdin.Reset(fcntl(stdinFd, F_DUPFD_CLOEXEC, 3));
    if (!movedStdin.IsValid())
      return fail(errno);
    stdinFd = movedStdin.Get();
  }

  SpawnFileActions fa;
  int rc = posix_spawn_file_actions_adddup2(&fa.actions, stdinFd, STDIN_FILENO);
  if (rc == 0)
    rc = posix_spawn_file_actions_addopen(&fa.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (rc == 0)
    rc = posix_spawn_file_actions_adddup2(&fa.actions, STDOUT_FILENO, STDERR_FILENO);
  // Descriptors other threads opened without close-on-exec (sound server
  // sockets, other pipes) must not reach the encoder: a copy of another
  // pipe's write end would keep that pipe's reader from ever seeing its end.
  if (rc == 0)
    rc = posix_spawn_file_actions_addclosefrom_np(&fa.actions, STDERR_FILENO + 1);
  if (rc != 0)
    return fail(rc);

  SpawnAttributes sa;
  sigset_t noSignals;
  sigemptyset(&noSignals);
  // This process ignores SIGPIPE (base/BrokenPipe.h) and its threads may
  // block signals; an ignored disposition and the mask would otherwise carry
  // over the exec.
  sigset_t defaultSignals;
  sigemptyset(&defaultSignals);
  sigaddset(&defaultSignals, SIGPIPE);
  rc = posix_spawnattr_setsigmask(&sa.attr, &noSignals);
  if (rc == 0)
    rc = posix_spawnattr_setsigdefault(&sa.attr, &defaultSignals);
  if (rc == 0)
    rc = posix_spawnattr_setpgroup(&sa.attr, 0);
  if (rc == 0)
    rc = posix_spawnattr_setflags(&sa.attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF |
                                                POSIX_SPAWN_SETPGROUP);
  if (rc != 0)
    return fail(rc);

  std::vector<char *> args;
  args.reserve(argv.size() + 1);
  for (const auto &arg : argv)
    args.push_back(const_cast<char *>(arg.c_str()));
  args.push_back(nullptr);

  // glibc's posix_spawn reports a failed exec as its result and has reaped
  // that child by then, so a failure leaves no process behind.
  pid_t pid = -1;
  rc = posix_spawn(&pid, programPath.c_str(), &fa.actions, &sa.attr, args.data(), environ);
  if (rc != 0)
    return fail(rc);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (!reaped_)
    KillAndReap();
}

void ChildProcess::NoteReaped(int waitStatus) noexcept {
  reaped_ = true;
  waitStatus_ = waitStatus;
}

bool ChildProcess::HasExited() {
  if (reaped_)
    return true;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == pid_)
    NoteReaped(status);
  else if (r < 0 && errno == ECHILD)
    NoteReaped(-1); // someone else reaped it; its status is lost
  return reaped_;
}

bool ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + timeout;
  // Short sleeps first: an encoder usually finishes within milliseconds of
  // the end of its input.
  auto pause = std::chrono::milliseconds(1);
  while (!HasExited()) {
    const auto now = Clock::now();
    if (now >= deadline)
      return false;
    std::this_thread::sleep_for(std::min<Clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

void ChildProcess::KillAndReap() {
  if (reaped_)
    return;
  // While the leader is not reaped its number cannot be reused, so the group
  // number still names our child's group.
  kill(-pid_, SIGKILL);
  kill(pid_, SIGKILL);
  int status = 0;
  pid_t r;
  do {
    r = waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  NoteReaped(r == pid_ ? status : -1);
}

bool ChildProcess::ExitedWithStatusZero() const noexcept {
  return reaped_ && waitStatus_ != -1 && WIFEXITED(waitStatus_) && WEXITSTATUS(waitStatus_) == 0;
}

} // namespace tw::audio::posix
