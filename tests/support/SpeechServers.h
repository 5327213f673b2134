#pragma once
// Processes and speech servers of the tests that hear the program's own
// speech through a real speech-dispatcher: a child process that goes with
// the test, a copy of sleep under a screen reader's name, a second private
// speech-dispatcher, and one whose voice takes its time (so that what stops
// a text can be seen).

#include "TestSupport.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline std::string Env(const char *name) {
  const char *value = std::getenv(name);
  return value ? value : "";
}

// A process this test started; killed and reaped at the latest when the
// object goes.
class Child {
public:
  Child(const std::vector<std::string> &argv, std::optional<uid_t> asUser = std::nullopt) {
    std::vector<char *> args;
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      if (asUser && (setgid(*asUser) != 0 || setuid(*asUser) != 0))
        _exit(126);
      // Goes with the test if the test dies, so no server outlives it (set
      // after the change of user, which clears it).
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int devNull = open("/dev/null", O_RDWR);
      dup2(devNull, STDIN_FILENO);
      dup2(devNull, STDOUT_FILENO);
      dup2(devNull, STDERR_FILENO);
      execvp(args[0], args.data());
      _exit(127);
    }
  }
  ~Child() {
    Kill();
    Reap();
  }
  Child(const Child &) = delete;
  Child &operator=(const Child &) = delete;

  pid_t Pid() const { return pid_; }
  bool Started() const { return pid_ > 0; }
  void Kill(int signal = SIGKILL) {
    if (pid_ > 0)
      kill(pid_, signal);
  }
  // Waits for the end (after Kill); a process that ignores SIGTERM gets
  // SIGKILL after a while.
  void Reap() {
    if (pid_ <= 0)
      return;
    if (!WaitUntil([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    pid_ = -1;
  }

private:
  pid_t pid_ = -1;
};

// A copy of sleep under `name`: the kernel takes a process's command name
// from its executable's file name.
inline fs::path MakeFakeProgram(const TempFolder &folder, const std::string &name) {
  const fs::path exe = folder / name;
  fs::copy_file("/bin/sleep", exe, fs::copy_options::overwrite_existing);
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                           fs::perms::others_read | fs::perms::others_exec);
  return exe;
}

inline bool CanConnect(const fs::path &socketPath) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
  close(fd);
  return ok;
}

// A second speech-dispatcher with the launcher's configuration (same voice,
// same log file) on a socket of the test's own, to stop and start at will.
class SpeechServer {
public:
  SpeechServer(const fs::path &socketPath, const fs::path &folder,
               const std::string &confDir = Env("TW_SPEECH_CONF"))
      : child_({"speech-dispatcher", "-s", "-C", confDir, "-S", socketPath.string(), "-t", "0",
                "-P", (folder / "speechd.pid").string(), "-L", folder.string()}) {
    ready_ = WaitUntil([&] { return CanConnect(socketPath); });
  }
  ~SpeechServer() {
    child_.Kill(SIGTERM);
    child_.Reap();
  }
  bool Ready() const { return ready_; }

private:
  Child child_;
  bool ready_ = false;
};

// A speech server whose voice takes its time, so that what a cancel stops
// can be seen: for each text it writes "start TEXT" to its log when it
// begins and "TEXT" when it is done, `speakSeconds` later.  A text stopped
// while spoken is never done; one cancelled while waiting never starts.
class SlowSpeechServer {
public:
  explicit SlowSpeechServer(const fs::path &folder, int speakSeconds = 2)
      : folder_(folder), log_(folder / "spoken.txt"), socket_(folder / "speechd.sock") {
    fs::create_directories(folder / "conf" / "modules");
    std::ofstream(folder / "conf" / "speechd.conf")
        << "LogLevel 3\nLogDir \"" << folder.string() << "\"\nDisableAutoSpawn\n"
        << "AddModule \"slow\" \"sd_generic\" \"slow.conf\"\nDefaultModule slow\n"
        << "DefaultLanguage \"de\"\n";
    // The module fills in $DATA once only, hence the read.
    std::ofstream(folder / "conf" / "modules" / "slow.conf")
        << "GenericExecuteSynth \"echo \\'$DATA\\' | { read t; echo start $t >> " << log_.string()
        << "; sleep " << speakSeconds << "; echo $t >> " << log_.string() << "; }\"\n"
        << "GenericLanguage \"de\" \"de\" \"utf-8\"\n"
        << "AddVoice \"de\" \"MALE1\" \"de\"\nDefaultVoice \"de\"\n";
    std::ofstream{log_};
    server_ = std::make_unique<SpeechServer>(socket_, folder, (folder / "conf").string());
  }
  bool Ready() const { return server_->Ready(); }
  std::string Address() const { return "unix_socket:" + socket_.string(); }

  bool Has(const std::string &line) const {
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);)
      if (l == line)
        return true;
    return false;
  }
  bool WaitFor(const std::string &line) const {
    return WaitUntil([&] { return Has(line); });
  }
  std::string Dump() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

private:
  fs::path folder_;
  fs::path log_;
  fs::path socket_;
  std::unique_ptr<SpeechServer> server_;
};

} // namespace tw::test
