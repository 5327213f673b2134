/*
 * Provides the shared test helpers: temporary folders and environment overrides that undo
 * themselves in destructors, a runner that spawns a command and captures its output, pactl helpers
 * built on that runner, /proc readers for child processes, a polling wait, and WAV reading,
 * analysis and writing. Run feeds Pactl, and Pactl feeds SetServerDefault, the PipeWire checks and
 * module loading; SetServerDefault polls through WaitUntil. ReadWav yields interleaved 16-bit
 * samples that ToneLevel and Rms measure frame by frame. WriteTone builds files from MakeWavHeader
 * plus generated samples.
 */
#include "TestSupport.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char **environ;

namespace tw::test {

namespace fs = std::filesystem;

// mkdtemp rewrites the trailing XXXXXX in place, so the pattern is copied into a writable,
// null-terminated buffer; with TMPDIR unset or empty the pattern is /tmp/tw-test.XXXXXX.
TempFolder::TempFolder() {
  const char *tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-test.XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (!mkdtemp(buf.data()))
    throw std::runtime_error("mkdtemp failed");
  path_ = buf.data();
}

// Errors go into ec, so the destructor never throws. The walk stops at its first error, but
// remove_all is still attempted. Adding owner_all first lets remove_all enter and empty folders
// that a test made read-only.
TempFolder::~TempFolder() {
  std::error_code ec;
  // Make read-only leftovers removable.
  for (auto it = fs::recursive_directory_iterator(path_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

// name_ keeps only the pointer, so the name passed in must outlive this object.
ScopedEnv::ScopedEnv(const char *name, const std::string &value) : name_(name) {
  // The old value is copied now because a later setenv of the same name may invalidate the pointer
  // that getenv returned.
  if (const char *old = std::getenv(name))
    old_ = old;
  setenv(name, value.c_str(), 1);
}

// A variable that was unset before is unset again, not left set to an empty string.
ScopedEnv::~ScopedEnv() {
  if (old_)
    setenv(name_, old_->c_str(), 1);
  else
    unsetenv(name_);
}

// The temporary ofstream is closed at the end of the statement, so the file is complete before its
// mode changes. permissions replaces all bits: 0700 when executable, otherwise 0600.
void WriteScript(const fs::path &file, const std::string &body, bool executable) {
  std::ofstream(file) << "#!/bin/sh\n" << body << "\n";
  fs::permissions(file, executable ? fs::perms::owner_all
                                   : fs::perms::owner_read | fs::perms::owner_write);
}

// An empty argv, a failed pipe or a failed spawn returns exitCode -1 with empty output. stdin and
// stderr are inherited; only stdout is captured.
CommandResult Run(const std::vector<std::string> &argv) {
  CommandResult result;
  if (argv.empty())
    return result;
  int fds[2];
  if (pipe(fds) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout becomes the pipe's write end, and both original descriptors are closed in
  // the child, so the only writer it keeps is its stdout.
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  std::vector<char *> args;
  for (const auto &a : argv)
    args.push_back(const_cast<char *>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp searches PATH for args[0]. The strings stay owned by argv; the const_cast exists
  // only because the interface takes char *.
  int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop its own write end, or read would never see end of file.
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return result;
  }
  char chunk[4096];
  ssize_t n;
  // All output is drained before waitpid, so a child that fills the pipe buffer cannot block while
  // the parent waits. EINTR retries; 0 (end of file) or any other error ends the loop.
  while ((n = read(fds[0], chunk, sizeof chunk)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0)
      result.out.append(chunk, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal reports -1, matching the not-started value.
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

CommandResult Pactl(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"pactl"};
  argv.insert(argv.end(), args.begin(), args.end());
  return Run(argv);
}

// kind selects the command, e.g. "sink" gives set-default-sink and get-default-sink. The wait
// needs an exact match including pactl's newline: name "foo" expects "foo\n". It gives up after 60
// s.
bool SetServerDefault(const std::string &kind, const std::string &name) {
  if (Pactl({"set-default-" + kind, name}).exitCode != 0)
    return false;
  return WaitUntil(
      [&] {
        const CommandResult r = Pactl({"get-default-" + kind});
        return r.exitCode == 0 && r.out == name + "\n";
      },
      std::chrono::seconds(60));
}

bool SoundServerIsPipeWire() {
  const CommandResult r = Pactl({"info"});
  return r.exitCode == 0 && r.out.find("on PipeWire") != std::string::npos;
}

// at + 12 skips the 12 characters of "on PipeWire " to reach the version. For "on PipeWire 1.0.5",
// major is 1 and minor is 0, so (0, 3) is true and (1, 2) is false.
bool SoundServerIsPipeWireAtLeast(int major, int minor) {
  const CommandResult r = Pactl({"info"});
  const auto at = r.out.find("on PipeWire ");
  if (r.exitCode != 0 || at == std::string::npos)
    return false;
  int foundMajor = 0, foundMinor = 0;
  if (std::sscanf(r.out.c_str() + at + 12, "%d.%d", &foundMajor, &foundMinor) != 2)
    return false;
  return foundMajor > major || (foundMajor == major && foundMinor >= minor);
}

std::string LoadModule(const std::vector<std::string> &args) {
  std::vector<std::string> all{"load-module"};
  all.insert(all.end(), args.begin(), args.end());
  CommandResult r = Pactl(all);
  if (r.exitCode != 0)
    return {};
  std::string index = r.out;
  // pactl prints the new module's index followed by a newline, e.g. "42\n" becomes "42". A failed
  // load returns an empty string.
  while (!index.empty() && (index.back() == '\n' || index.back() == ' '))
    index.pop_back();
  return index;
}

bool UnloadModule(const std::string &index) {
  return Pactl({"unload-module", index}).exitCode == 0;
}

// Non-numeric /proc entries give atoi 0 and are skipped. A process that vanishes between readdir
// and the read fails getline and is skipped too. Zombies are left out.
std::vector<int> ChildrenNamed(const std::string &comm) {
  std::vector<int> found;
  DIR *proc = opendir("/proc");
  if (!proc)
    return found;
  while (dirent *entry = readdir(proc)) {
    const int pid = std::atoi(entry->d_name);
    if (pid <= 0)
      continue;
    std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
      continue;
    // pid (comm) state ppid ...: the name may hold spaces, so cut at the
    // last closing parenthesis.
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos)
      continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    int ppid = 0;
    // After the command name come the state letter and then the parent pid.
    rest >> state >> ppid;
    if (ppid == getpid() && name == comm && state != "Z")
      found.push_back(pid);
  }
  closedir(proc);
  return found;
}

char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line))
    return 0;
  const auto close = line.rfind(')');
  // The state letter sits two characters after the last ')', past the space. A missing process or
  // a truncated line gives 0.
  return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// cond is tested before the deadline, so it always runs at least once, even with a zero timeout.
bool WaitUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (cond())
      return true;
    if (std::chrono::steady_clock::now() >= end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The bytes are assembled explicitly, so the decoding is little-endian whatever the host byte
// order.
static uint32_t le32(const unsigned char *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
static uint16_t le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

// Walks the chunks after the 12-byte RIFF/WAVE preamble. ok is set only when a data chunk follows
// a fmt chunk. fileSize is filled even when the header is rejected.
WavData ReadWav(const fs::path &file) {
  WavData w;
  std::ifstream in(file, std::ios::binary);
  if (!in)
    return w;
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
  w.fileSize = bytes.size();
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return w;
  w.riffSize = le32(bytes.data() + 4);
  size_t pos = 12;
  bool haveFmt = false;
  while (pos + 8 <= bytes.size()) {
    const unsigned char *c = bytes.data() + pos;
    uint32_t size = le32(c + 4);
    // A fmt chunk is read only when its 16 body bytes fit in the file; a shorter one is skipped
    // like any unknown chunk.
    if (std::memcmp(c, "fmt ", 4) == 0 && pos + 8 + 16 <= bytes.size()) {
      w.formatTag = le16(c + 8);
      w.channels = le16(c + 10);
      w.sampleRate = le32(c + 12);
      w.byteRate = le32(c + 16);
      w.blockAlign = le16(c + 20);
      w.bitsPerSample = le16(c + 22);
      haveFmt = true;
    } else if (std::memcmp(c, "data", 4) == 0) {
      w.dataSize = size;
      w.dataOffset = pos + 8;
      // The data size is clipped to the bytes present. If the header says 1000 bytes but 600
      // follow, 300 samples are read. An odd trailing byte is dropped, and files that are not
      // 16-bit get no samples.
      uint64_t avail = bytes.size() - w.dataOffset;
      uint64_t n = std::min<uint64_t>(avail, size);
      if (w.bitsPerSample == 16) {
        w.samples.resize(n / 2);
        std::memcpy(w.samples.data(), bytes.data() + w.dataOffset, w.samples.size() * 2);
      }
      w.ok = haveFmt;
      return w;
    }
    // RIFF chunks are padded to an even length: a chunk of size 7 puts the next header 16 bytes
    // further on.
    pos += 8 + size + (size & 1);
  }
  return w;
}

// Goertzel recurrence over one channel. The stride of 2 assumes stereo, and the loop stops at the
// last complete frame. Dividing the magnitude by n makes a sine at freq give about half its
// amplitude: 8000/32768, about 0.244, gives about 0.122.
double ToneLevel(const std::vector<int16_t> &samples, size_t firstFrame, size_t frames, int channel,
                 double freq, double sampleRate) {
  // Goertzel on one channel.
  const double w = 2.0 * M_PI * freq / sampleRate;
  const double coeff = 2.0 * std::cos(w);
  double s1 = 0, s2 = 0;
  size_t n = 0;
  for (size_t f = firstFrame; f < firstFrame + frames && 2 * f + 1 < samples.size(); ++f, ++n) {
    double x = samples[2 * f + channel] / 32768.0;
    double s0 = x + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  if (n == 0)
    return 0;
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return std::sqrt(power) / static_cast<double>(n);
}

// Covers both channels of each frame in the range, clipped to the vector's end. The result is in
// raw 16-bit units, not normalised; a constant 100 gives 100.
double Rms(const std::vector<int16_t> &samples, size_t firstFrame, size_t frames) {
  double sum = 0;
  size_t n = 0;
  for (size_t i = 2 * firstFrame; i < 2 * (firstFrame + frames) && i < samples.size(); ++i, ++n)
    sum += double(samples[i]) * samples[i];
  return n ? std::sqrt(sum / n) : 0.0;
}

std::vector<uint8_t> MakeWavHeader(uint32_t dataBytes, uint16_t channels, uint32_t sampleRate,
                                   uint16_t bits) {
  std::vector<uint8_t> h;
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i)
      h.push_back(uint8_t(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    h.push_back(uint8_t(v));
    h.push_back(uint8_t(v >> 8));
  };
  auto tag = [&](const char *t) {
    for (int i = 0; i < 4; ++i)
      h.push_back(static_cast<uint8_t>(t[i]));
  };
  // For stereo 16-bit, align is 4 bytes per frame, so the byte rate at 44100 Hz is 176400.
  const uint16_t align = uint16_t(channels * bits / 8);
  tag("RIFF");
  // The RIFF size counts everything after its own 8-byte chunk header: the remaining 36 header
  // bytes plus the data.
  put32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  put32(16);
  // Format tag 1 is uncompressed PCM, and the fmt body written here is 16 bytes.
  put16(1);
  put16(channels);
  put32(sampleRate);
  put32(sampleRate * align);
  put16(align);
  put16(bits);
  tag("data");
  put32(dataBytes);
  return h;
}

namespace {

// frames * 4 is 2 channels of 2 bytes each. The silence is zero-filled, and the sine's phase
// starts at 0 on the first tone frame. Both channels carry the same little-endian value.
void WriteTone(const fs::path &file, uint32_t silentFrames, uint32_t toneFrames, double freq,
               double amplitude, uint32_t sampleRate) {
  const uint32_t frames = silentFrames + toneFrames;
  std::vector<uint8_t> bytes = MakeWavHeader(frames * 4, 2, sampleRate, 16);
  bytes.resize(bytes.size() + size_t(silentFrames) * 4, 0);
  bytes.reserve(bytes.size() + size_t(toneFrames) * 4);
  for (uint32_t i = 0; i < toneFrames; ++i) {
    auto v =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / sampleRate)));
    for (int ch = 0; ch < 2; ++ch) {
      bytes.push_back(uint8_t(v & 0xFF));
      bytes.push_back(uint8_t((v >> 8) & 0xFF));
    }
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

} // namespace

void WriteSineWav(const fs::path &file, double seconds, double freq, double amplitude,
                  uint32_t sampleRate) {
  // The frame count is truncated: 0.5 s at 44100 Hz gives 22050 frames.
  WriteTone(file, 0, static_cast<uint32_t>(seconds * sampleRate), freq, amplitude, sampleRate);
}

void WriteSineWavAfterSilence(const fs::path &file, double silenceSeconds, double seconds,
                              double freq, double amplitude) {
  // Both durations are converted at a fixed 44100 Hz.
  WriteTone(file, static_cast<uint32_t>(silenceSeconds * 44100),
            static_cast<uint32_t>(seconds * 44100), freq, amplitude, 44100);
}

} // namespace tw::test
