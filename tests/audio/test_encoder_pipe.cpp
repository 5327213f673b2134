// The encoder pipe against real processes: the installed `lame`, and small
// shell scripts that stand in for encoders that copy, hang or die.

#include "audio/EncoderPipe.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using tw::audio::EncoderPipe;
using tw::test::ScopedEnv;
using tw::test::TempFolder;
using tw::test::WaitUntil;
using tw::test::WriteScript;

constexpr size_t kBigQueueBytes = 16u << 20;
constexpr size_t kBytesPerSecond = 44100 * 4;

std::string FakeEncoder(const std::string &name) {
  return (fs::path(TW_FAKE_ENCODER_DIR) / name).string();
}

// `seconds` of a 16-bit stereo sine at 44.1 kHz, as the recording delivers it.
std::vector<uint8_t> SinePcm(double seconds, double freq, double amplitude = 8000.0) {
  const auto frames = static_cast<size_t>(seconds * 44100);
  std::vector<uint8_t> pcm;
  pcm.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const auto v =
        static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * freq * i / 44100.0)));
    for (int ch = 0; ch < 2; ++ch) {
      pcm.push_back(static_cast<uint8_t>(v & 0xFF));
      pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  return pcm;
}

// Pushes `bytes` in recording-sized pieces (10 ms each); false if any failed.
bool PushAll(EncoderPipe &encoder, const std::vector<uint8_t> &bytes, size_t pieceBytes = 1764) {
  bool allTaken = true;
  for (size_t pos = 0; pos < bytes.size(); pos += pieceBytes)
    allTaken &= encoder.Push(bytes.data() + pos, std::min(pieceBytes, bytes.size() - pos));
  return allTaken;
}

std::vector<std::string> LameArgv(const fs::path &mp3) {
  return {"lame", "-s", "44100", "-b", "256", "-", mp3.string()};
}

std::string ReadText(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// True when `pid` is no child of ours any more (reaped, nothing to wait for).
bool IsReaped(pid_t pid) {
  errno = 0;
  return waitpid(pid, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// True when this test process has no child at all, running or zombie.
bool HasNoChildren() {
  errno = 0;
  return waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// True when `pid` (not our child) no longer runs.  An orphan that was killed
// may stay a zombie until the container's first process reaps it.
bool IsNotRunning(pid_t pid) {
  if (kill(pid, 0) != 0)
    return errno == ESRCH;
  std::string stat = ReadText("/proc/" + std::to_string(pid) + "/stat");
  const auto close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

std::set<int> OpenFds(pid_t pid) {
  std::set<int> fds;
  for (const auto &entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    fds.insert(std::stoi(entry.path().filename().string()));
  return fds;
}

std::string FdTarget(pid_t pid, int fd) {
  std::error_code ec;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), ec)
      .string();
}

// A field of /proc/<pid>/status ("SigIgn", "SigBlk") as a number.
unsigned long long StatusHexField(pid_t pid, const std::string &field) {
  std::istringstream in(ReadText("/proc/" + std::to_string(pid) + "/status"));
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field + ":", 0) == 0)
      return std::stoull(line.substr(field.size() + 1), nullptr, 16);
  ADD_FAILURE() << field << " missing";
  return ~0ull;
}

class ScopedCwd {
public:
  explicit ScopedCwd(const fs::path &dir) : old_(fs::current_path()) { fs::current_path(dir); }
  ~ScopedCwd() { fs::current_path(old_); }

private:
  fs::path old_;
};

TEST(EncoderPipe, RealLameEncodesTheFedSound) {
  TempFolder tmp;
  const fs::path mp3 = tmp / "aufnahme.mp3";
  auto encoder = EncoderPipe::Start(LameArgv(mp3), "", kBigQueueBytes);
  ASSERT_TRUE(encoder);
  const pid_t pid = encoder->Pid();

  // A header without sizes, as at the start of a recording: lame reads a
  // pipe to its end.
  const auto header = tw::test::MakeWavHeader(0);
  ASSERT_TRUE(encoder->Push(header.data(), header.size()));
  // The recording thread pushes while the owner keeps asking IsActive.
  const auto pcm = SinePcm(2.0, 440.0);
  std::atomic<bool> producerDone{false};
  bool allTaken = false;
  std::thread producer([&] {
    allTaken = PushAll(*encoder, pcm);
    producerDone = true;
  });
  bool alwaysActive = true;
  while (!producerDone)
    alwaysActive &= encoder->IsActive();
  producer.join();
  EXPECT_TRUE(allTaken);
  EXPECT_TRUE(alwaysActive);

  EXPECT_TRUE(encoder->Stop());
  EXPECT_TRUE(encoder->Stop()) << "a second Stop repeats the result";
  EXPECT_FALSE(encoder->IsActive());
  EXPECT_FALSE(encoder->Push(pcm.data(), 4)) << "no input after Stop";
  EXPECT_TRUE(IsReaped(pid));

  const fs::path decoded = tmp / "decoded.wav";
  ASSERT_EQ(tw::test::Run({"lame", "--quiet", "--decode", mp3.string(), decoded.string()}).exitCode,
            0);
  const auto wav = tw::test::ReadWav(decoded);
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.channels, 2);
  EXPECT_EQ(wav.sampleRate, 44100u);
  const size_t frames = wav.samples.size() / 2;
  EXPECT_NEAR(static_cast<double>(frames), 2.0 * 44100, 2 * 1152) << "two MPEG frames at most";
  // Amplitude 8000 gives a level of about 0.12 at its own frequency.
  for (int channel = 0; channel < 2; ++channel) {
    EXPECT_GT(tw::test::ToneLevel(wav.samples, 22050, 44100, channel, 440.0), 0.08);
    EXPECT_LT(tw::test::ToneLevel(wav.samples, 22050, 44100, channel, 1000.0), 0.01);
  }
}

TEST(EncoderPipe, OutputPathReachesTheEncoderUnchanged) {
  TempFolder tmp;
  // Were the command line ever given to a shell, it would create "pwned"
  // files in the working folder.
  ScopedCwd cwd(tmp.path());
  const std::string name =
      "Aufnahme vom \"Montag\" 'früh' $(touch pwned) `touch pwned2`; touch pwned3 &.mp3";
  auto encoder = EncoderPipe::Start(LameArgv(tmp / name), "", kBigQueueBytes);
  ASSERT_TRUE(encoder);
  const auto header = tw::test::MakeWavHeader(0);
  ASSERT_TRUE(encoder->Push(header.data(), header.size()));
  ASSERT_TRUE(PushAll(*encoder, SinePcm(0.3, 440.0)));
  ASSERT_TRUE(encoder->Stop());

  std::vector<std::string> entries;
  for (const auto &entry : fs::directory_iterator(tmp.path()))
    entries.push_back(entry.path().filename().string());
  ASSERT_EQ(entries, std::vector<std::string>{name});
  EXPECT_GT(fs::file_size(tmp / name), 1000u);
}

// Every byte arrives once and in order, also across many wraps of a queue
// whose size is no power of two, whether the owner stops the encoder or just
// drops it.
TEST(EncoderPipe, DeliversEveryByteInOrder) {
  for (const bool explicitStop : {true, false}) {
    SCOPED_TRACE(explicitStop ? "Stop" : "destructor");
    TempFolder tmp;
    const fs::path copy = tmp / "copy.raw";
    // Bytes the writer has put into the pipe (at most 256 KiB a write, what
    // the enlarged pipe holds) may reach the disk just before they leave the
    // queue; the pacing below allows for that.
    const size_t pipeSlackBytes = 256 * 1024;
    constexpr size_t kLargestPiece = 150001;
    const size_t queueBytes = pipeSlackBytes + kLargestPiece + 50003;
    auto encoder =
        EncoderPipe::Start({FakeEncoder("copy-input.sh"), copy.string()}, "", queueBytes);
    ASSERT_TRUE(encoder);
    const pid_t pid = encoder->Pid();

    std::mt19937 random(42);
    std::vector<uint8_t> data(4'000'000);
    for (auto &b : data)
      b = static_cast<uint8_t>(random());
    const size_t pieceSizes[] = {1, 7919, 4096, 0, 65537, 3, kLargestPiece};
    size_t pushed = 0;
    for (size_t i = 0; pushed < data.size(); ++i) {
      const size_t piece = std::min(pieceSizes[i % std::size(pieceSizes)], data.size() - pushed);
      // Wait for room (the bytes on disk have left the queue) so that this
      // test checks the copying, not the encoder's speed.
      ASSERT_TRUE(WaitUntil([&] {
        std::error_code ec;
        const auto onDisk = fs::file_size(copy, ec);
        return pushed - (ec ? 0 : onDisk) + piece + pipeSlackBytes <= queueBytes;
      }));
      ASSERT_TRUE(encoder->Push(data.data() + pushed, piece)) << "at byte " << pushed;
      pushed += piece;
    }

    if (explicitStop) {
      EXPECT_TRUE(encoder->Stop());
    }
    encoder.reset();
    EXPECT_TRUE(IsReaped(pid));
    const std::string written = ReadText(copy);
    ASSERT_EQ(written.size(), data.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), written.begin(),
                           [](uint8_t a, char b) { return a == static_cast<uint8_t>(b); }));
  }
}

// The writer waits until a useful amount is queued before it wakes; less
// still reaches the encoder after a while on its own, and at once at Stop.
TEST(EncoderPipe, SmallAmountsStillReachTheEncoder) {
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "Stop" : "left running");
    TempFolder tmp;
    const fs::path copy = tmp / "copy.raw";
    auto encoder =
        EncoderPipe::Start({FakeEncoder("copy-input.sh"), copy.string()}, "", kBigQueueBytes);
    ASSERT_TRUE(encoder);
    const std::vector<uint8_t> pcm = SinePcm(0.01, 440.0); // 1764 bytes
    auto onDisk = [&] {
      std::error_code ec;
      const auto size = fs::file_size(copy, ec);
      return ec ? 0 : size;
    };
    // The first piece may find the writer still starting; by the second it
    // has gone to sleep.
    ASSERT_TRUE(encoder->Push(pcm.data(), pcm.size()));
    ASSERT_TRUE(WaitUntil([&] { return onDisk() == pcm.size(); }));
    ASSERT_TRUE(encoder->Push(pcm.data(), pcm.size()));
    if (stop) {
      EXPECT_TRUE(encoder->Stop());
    } else {
      EXPECT_TRUE(WaitUntil([&] { return onDisk() == 2 * pcm.size(); }));
      EXPECT_TRUE(encoder->IsActive());
    }
    EXPECT_EQ(onDisk(), 2 * pcm.size());
  }
}

TEST(EncoderPipe, ChildGetsOnlyItsInputAndDefaultSignals) {
  const std::set<int> fdsBefore = OpenFds(getpid());
  // Some other part of the program forgot close-on-exec.
  const int careless = open("/dev/null", O_RDONLY);
  ASSERT_GE(careless, 0);

  auto encoder = EncoderPipe::Start({FakeEncoder("drain-input.sh")}, "", 1 << 20);
  ASSERT_TRUE(encoder);
  const pid_t pid = encoder->Pid();
  // The script replaces itself with cat; look once that has happened.
  ASSERT_TRUE(
      WaitUntil([&] { return ReadText("/proc/" + std::to_string(pid) + "/comm") == "cat\n"; }));

  // While cat's loader and locale set-up run, it briefly has files of its
  // own open; an inherited descriptor would stay.
  EXPECT_TRUE(WaitUntil([&] {
    return OpenFds(pid) == std::set<int>{0, 1, 2};
  })) << OpenFds(pid).size()
      << " descriptors open";
  const std::string input = FdTarget(pid, 0);
  EXPECT_EQ(input.rfind("pipe:", 0), 0u) << input;
  EXPECT_EQ(FdTarget(pid, 1), "/dev/null");
  EXPECT_EQ(FdTarget(pid, 2), "/dev/null");
  EXPECT_EQ(StatusHexField(pid, "SigIgn") & (1ull << (SIGPIPE - 1)), 0u);
  EXPECT_EQ(StatusHexField(pid, "SigBlk"), 0u);
  EXPECT_EQ(getpgid(pid), pid) << "own process group";

  // Our side: SIGPIPE cannot end the program, and the descriptors the
  // encoder keeps open here (among them the pipe's write end) are closed on
  // exec, so other programs started meanwhile do not inherit them.
  struct sigaction action {};
  sigaction(SIGPIPE, nullptr, &action);
  EXPECT_EQ(action.sa_handler, SIG_IGN);
  bool sawWriteEnd = false;
  for (const int fd : OpenFds(getpid())) {
    if (fdsBefore.count(fd) || fd == careless)
      continue;
    const std::string target = FdTarget(getpid(), fd);
    if (target.empty())
      continue; // the directory listing itself
    sawWriteEnd |= target == input;
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC) << fd << " -> " << target;
  }
  EXPECT_TRUE(sawWriteEnd);

  EXPECT_TRUE(encoder->Stop());
  close(careless);
}

TEST(EncoderPipe, FindsTheProgramInItsFolderBeforePath) {
  TempFolder tmp;
  const fs::path programFolder = tmp / "programmordner";
  const fs::path pathFolder = tmp / "pfad";
  const fs::path notExecutableFolder = tmp / "nicht ausführbar";
  const fs::path emptyFolder = tmp / "leer";
  for (const auto &dir : {programFolder, pathFolder, notExecutableFolder, emptyFolder})
    fs::create_directory(dir);
  const std::string name = "tw-test-encoder";
  WriteScript(programFolder / name, "echo programmordner > \"$1\"");
  WriteScript(pathFolder / name, "echo pfad > \"$1\"");
  WriteScript(notExecutableFolder / name, "echo nicht-ausfuehrbar > \"$1\"", false);
  ScopedEnv path("PATH", pathFolder.string() + ":" + std::getenv("PATH"));

  struct Case {
    std::string program, folder, expected;
  } cases[] = {
      {name, programFolder.string(), "programmordner"},
      {name, programFolder.string() + "/", "programmordner"},
      {name, "", "pfad"},
      {name, emptyFolder.string(), "pfad"},
      {name, notExecutableFolder.string(), "pfad"},
      {(programFolder / name).string(), pathFolder.string(), "programmordner"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.program + " in " + c.folder);
    const fs::path marker = tmp / "marker";
    fs::remove(marker);
    auto encoder = EncoderPipe::Start({c.program, marker.string()}, c.folder, 4096);
    ASSERT_TRUE(encoder);
    EXPECT_TRUE(encoder->Stop());
    EXPECT_EQ(ReadText(marker), c.expected + "\n");
  }
}

TEST(EncoderPipe, UnstartableProgramGivesNullAndLeavesNothingRunning) {
  TempFolder tmp;
  WriteScript(tmp / "nicht-ausfuehrbar", "exit 0", false);
  std::ofstream(tmp / "kaputt") << "#!/gibt/es/nicht\n";
  fs::permissions(tmp / "kaputt", fs::perms::owner_all);
  ScopedEnv path("PATH", (tmp / "leer").string() + ":" + std::getenv("PATH"));

  struct Case {
    std::vector<std::string> argv;
    std::string folder;
  } cases[] = {
      {{}, ""},
      {{"tw-gibt-es-nicht", "x.mp3"}, ""},
      {{"tw-gibt-es-nicht", "x.mp3"}, tmp.path().string()},
      {{(tmp / "fehlt" / "lame").string()}, ""},
      {{(tmp / "nicht-ausfuehrbar").string()}, ""},
      {{"nicht-ausfuehrbar"}, tmp.path().string()},
      {{tmp.path().string()}, ""},
      {{(tmp / "kaputt").string()}, ""},
      {{""}, tmp.path().string()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.argv.empty() ? "<no argv>" : c.argv[0]);
    EXPECT_EQ(EncoderPipe::Start(c.argv, c.folder, 4096), nullptr);
    EXPECT_TRUE(HasNoChildren());
  }
}

// An encoder that goes away during the recording: Push keeps returning at
// once (false), IsActive reports it, Stop reaps it.
TEST(EncoderPipe, EncoderThatDiesIsReportedAndPushNeverBlocks) {
  TempFolder tmp;
  struct Case {
    const char *what;
    std::vector<std::string> argv;
    bool killIt;
  } cases[] = {
      {"killed", LameArgv(tmp / "a.mp3"), true},
      {"cannot write its file", LameArgv(tmp / "fehlt" / "a.mp3"), false},
  };
  const auto header = tw::test::MakeWavHeader(0);
  const auto pcm = SinePcm(0.1, 440.0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    auto encoder = EncoderPipe::Start(c.argv, "", kBigQueueBytes);
    ASSERT_TRUE(encoder);
    const pid_t pid = encoder->Pid();
    ASSERT_TRUE(encoder->Push(header.data(), header.size()));
    if (c.killIt) {
      EXPECT_TRUE(encoder->IsActive());
      ASSERT_EQ(kill(pid, SIGKILL), 0);
    }
    // The writer finds out by itself, before anyone asks IsActive and with
    // no bytes to write (an empty Push only reports the state).
    EXPECT_TRUE(WaitUntil([&] { return !encoder->Push(pcm.data(), 0); }));
    EXPECT_TRUE(WaitUntil([&] { return !encoder->IsActive(); }));
    for (int i = 0; i < 1000; ++i)
      ASSERT_FALSE(encoder->Push(pcm.data(), pcm.size()));
    EXPECT_FALSE(encoder->Stop());
    EXPECT_FALSE(encoder->Stop());
    EXPECT_TRUE(IsReaped(pid));
  }
}

// The process ends while its input stays open (a helper it left behind holds
// it): IsActive still notices, and the bytes refused afterwards make Stop
// fail even though the process reported success.
TEST(EncoderPipe, EncoderThatExitsIsInactiveEvenWithItsInputHeldOpen) {
  TempFolder tmp;
  const fs::path helperPidFile = tmp / "helper.pid";
  auto encoder = EncoderPipe::Start(
      {FakeEncoder("exits-leaving-helper.sh"), helperPidFile.string()}, "", 1 << 20);
  ASSERT_TRUE(encoder);
  const pid_t pid = encoder->Pid();
  ASSERT_TRUE(WaitUntil([&] { return ReadText(helperPidFile).find('\n') != std::string::npos; }));
  const pid_t helperPid = std::stoi(ReadText(helperPidFile));

  EXPECT_TRUE(WaitUntil([&] { return !encoder->IsActive(); }));
  EXPECT_TRUE(IsReaped(pid));
  const uint8_t bytes[4] = {};
  EXPECT_FALSE(encoder->Push(bytes, sizeof bytes));
  EXPECT_FALSE(encoder->Stop());
  kill(helperPid, SIGKILL);
}

// An encoder that stops reading: the queue fills, Push says so instead of
// waiting, and Stop does not wait long for a file nobody will keep.
TEST(EncoderPipe, EncoderThatNeverReadsOverflowsWithoutBlocking) {
  for (const bool withHelper : {false, true}) {
    SCOPED_TRACE(withHelper ? "helper holds the input" : "encoder holds the input");
    TempFolder tmp;
    const fs::path helperPidFile = tmp / "helper.pid";
    auto encoder = withHelper ? EncoderPipe::Start({FakeEncoder("never-reads-with-helper.sh"),
                                                    helperPidFile.string()},
                                                   "", 64 << 10)
                              : EncoderPipe::Start({FakeEncoder("never-reads.sh")}, "", 64 << 10);
    ASSERT_TRUE(encoder);
    const pid_t pid = encoder->Pid();
    pid_t helperPid = 0;
    if (withHelper) {
      ASSERT_TRUE(
          WaitUntil([&] { return ReadText(helperPidFile).find('\n') != std::string::npos; }));
      helperPid = std::stoi(ReadText(helperPidFile));
    }

    // The queue (64 KiB) plus whatever the pipe takes is far below 40 MB.
    const std::vector<uint8_t> piece(4096, 0x55);
    int taken = 0;
    while (taken < 10000 && encoder->Push(piece.data(), piece.size()))
      ++taken;
    EXPECT_LT(taken, 10000);
    EXPECT_GT(taken, 0);
    EXPECT_FALSE(encoder->IsActive());
    EXPECT_FALSE(encoder->Push(piece.data(), 1)) << "stays failed";

    EXPECT_FALSE(encoder->Stop());
    EXPECT_TRUE(IsReaped(pid));
    if (withHelper) {
      EXPECT_TRUE(WaitUntil([&] { return IsNotRunning(helperPid); }));
    }
  }
}

// An encoder that still has input queued when Stop is called but never
// takes it: Stop gives up once it has taken nothing for its bound (5 s)
// and kills the process.
TEST(EncoderPipe, StopKillsAnEncoderThatNeverFinishes) {
  auto encoder = EncoderPipe::Start({FakeEncoder("never-reads.sh")}, "", 4 << 20);
  ASSERT_TRUE(encoder);
  const pid_t pid = encoder->Pid();
  // More than a pipe holds, less than the queue: the writer is left waiting
  // for room, and Push still returns at once.
  const std::vector<uint8_t> piece(64 << 10, 0x55);
  for (int i = 0; i < 16; ++i)
    ASSERT_TRUE(encoder->Push(piece.data(), piece.size()));
  EXPECT_TRUE(encoder->IsActive());

  EXPECT_FALSE(encoder->Stop());
  EXPECT_TRUE(IsReaped(pid));
  EXPECT_FALSE(encoder->IsActive());
  EXPECT_FALSE(encoder->Stop());
}

} // namespace
