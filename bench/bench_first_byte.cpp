// From a start to the first byte of sound in a file, seen from outside:
// runs COMMAND (a key press sent to the program, or a recorder itself) and
// measures, from just before it is started, until FILE holds more than
// SKIP bytes (the WAV header a recording writes before any sound).
//
//   bench_first_byte FILE SKIP -- COMMAND [ARGS...]
//
// Prints "first_byte_seconds: X"; exit code 1 when 20 s pass first.  A
// COMMAND still running then (a recorder) is ended by SIGINT.  The
// file's folder is watched with inotify before COMMAND starts, so no write
// is missed and nothing is polled.  The time includes starting COMMAND (a
// few milliseconds for xdotool), which counts against whoever it starts.

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

long long SizeOf(const char *AFile) {
  struct stat st {};
  return ::stat(AFile, &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
    std::fprintf(stderr, "usage: %s FILE SKIP -- COMMAND [ARGS...]\n", argv[0]);
    return 2;
  }
  const char *file = argv[1];
  const long long skip = std::atoll(argv[2]);
  const std::string folder = std::filesystem::path(file).parent_path().string();
  const int notify = ::inotify_init1(IN_CLOEXEC);
  if (notify < 0 || ::inotify_add_watch(notify, folder.empty() ? "." : folder.c_str(),
                                        IN_MODIFY | IN_CREATE | IN_MOVED_TO) < 0) {
    std::perror("bench_first_byte: inotify");
    return 2;
  }
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::execvp(argv[4], argv + 4);
    std::perror("bench_first_byte: exec");
    ::_exit(127);
  }
  const Clock::time_point deadline = start + std::chrono::seconds(20);
  int result = 1;
  char events[4096];
  while (Clock::now() < deadline) {
    if (SizeOf(file) > skip) {
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      std::printf("first_byte_seconds: %.4f\n", seconds);
      result = 0;
      break;
    }
    pollfd fd{notify, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (::poll(&fd, 1, static_cast<int>(std::max<long long>(left, 1))) > 0 &&
        ::read(notify, events, sizeof events) < 0)
      break;
  }
  // A key sender has long ended; a recorder started here ends now.
  int status = 0;
  if (child > 0 && ::waitpid(child, &status, WNOHANG) == 0) {
    ::kill(child, SIGINT);
    ::waitpid(child, &status, 0);
  }
  return result;
}
