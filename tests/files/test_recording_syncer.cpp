// The recording's syncer: the header follows the recording and stops
// following it at Stop, and the file's data goes to the disk every three
// seconds from a thread of its own, seen from outside with strace.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "base/PcmFormat.h"
#include "base/WavHeader.h"
#include "files/RecordingSyncer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace tw::test::files;
using tw::files::RecordingSyncer;

uint32_t DataSizeField(const fs::path &wav) { return GetLe32(ReadBytes(wav), 40); }
uint32_t RiffSizeField(const fs::path &wav) { return GetLe32(ReadBytes(wav), 4); }

TEST(RecordingSyncer, HeaderFollowsTheRecordingUntilStopped) {
  tw::test::TempFolder temp;
  const fs::path wav = temp / "bass.wav.tmp";
  const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(0);
  WriteBytes(wav, Bytes(header.begin(), header.end()));
  // Without O_APPEND, as the program's file: there a positional write
  // would append as well.
  const int fd = ::open(wav.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ::lseek(fd, 0, SEEK_END);
  std::atomic<int32_t> dataBytes{0};
  auto append = [&](size_t bytes) {
    const Bytes pcm = Pattern(bytes, static_cast<uint32_t>(bytes));
    ASSERT_EQ(::write(fd, pcm.data(), pcm.size()), static_cast<ssize_t>(pcm.size()));
    dataBytes.fetch_add(static_cast<int32_t>(bytes));
  };
  {
    RecordingSyncer syncer(fd, dataBytes, 10ms, 2);
    append(4000);
    EXPECT_TRUE(tw::test::WaitUntil([&] { return DataSizeField(wav) == 4000; }, 60s));
    // Half a sample frame at the end is never promised.
    append(4002);
    EXPECT_TRUE(tw::test::WaitUntil([&] { return DataSizeField(wav) == 8000; }, 60s));
    EXPECT_EQ(RiffSizeField(wav), 8000u + 36);
    EXPECT_TRUE(tw::test::WaitUntil([&] { return syncer.Syncs() >= 2; }, 60s));
    EXPECT_EQ(syncer.LastSyncError(), 0);
    // After the stop the final header is the stopper's alone: the thread
    // has ended, so a stale refresh cannot overwrite it.
    syncer.Stop();
    const uint64_t syncs = syncer.Syncs();
    const Bytes final = Concat({Bytes{0x10, 0x27, 0, 0}}); // 10000
    ASSERT_EQ(::pwrite(fd, final.data(), final.size(), 40), 4);
    append(400);
    syncer.Stop(); // a second stop is harmless
    EXPECT_EQ(DataSizeField(wav), 10000u);
    EXPECT_EQ(syncer.Syncs(), syncs);
  }
  ::close(fd);
}

// One fdatasync as strace saw it.
struct SeenSync {
  long tid = 0;
  double seconds = 0;
  int fd = -1;
};

std::vector<SeenSync> SyncsIn(const fs::path &log) {
  std::vector<SeenSync> syncs;
  std::ifstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    // "TID SECONDS fdatasync(FD) = 0", or its "<unfinished ...>" half when
    // another thread interrupts the line.
    const size_t call = line.find("fdatasync(");
    if (call == std::string::npos || line.find("resumed>") != std::string::npos)
      continue;
    std::istringstream fields(line);
    SeenSync sync;
    fields >> sync.tid >> sync.seconds;
    sync.fd = std::atoi(line.c_str() + call + 10);
    syncs.push_back(sync);
  }
  return syncs;
}

TEST(RecordingSyncer, StraceSeesTheDataSyncedEveryThreeSecondsOffTheRecordingThread) {
  const char *binaryDir = std::getenv("TW_BINARY_DIR");
  ASSERT_NE(binaryDir, nullptr) << "TW_BINARY_DIR names the build folder";
  const std::string probe = std::string(binaryDir) + "/tests/files/recording_sync_probe";
  tw::test::TempFolder temp;
  const fs::path log = temp / "strace.log";
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execlp("strace", "strace", "-f", "-ttt", "-e", "trace=fdatasync", "-o", log.c_str(),
             probe.c_str(), temp.path().c_str(), static_cast<char *>(nullptr));
    ::_exit(127);
  }
  ASSERT_GT(pid, 0);
  // Three syncs while the recording still runs.
  const bool synced =
      tw::test::WaitUntil([&] { return SyncsIn(log).size() >= 3; }, std::chrono::minutes(2));
  std::ofstream(temp / "stop") << "";
  int status = 0;
  const bool ended = tw::test::WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                         std::chrono::minutes(1));
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(synced) << "fewer than three fdatasync calls in two minutes of recording";
  ASSERT_TRUE(ended);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  int wavFd = -1;
  long writerTid = 0;
  std::ifstream(temp / "probe.txt") >> wavFd >> writerTid;
  ASSERT_GT(writerTid, 0);
  const std::vector<SeenSync> syncs = SyncsIn(log);
  ASSERT_GE(syncs.size(), 3u);
  const double promised = std::chrono::duration<double>(RecordingSyncer::kHeaderRefresh).count() *
                          RecordingSyncer::kRefreshesPerSync;
  for (size_t i = 0; i < syncs.size(); ++i) {
    SCOPED_TRACE("sync " + std::to_string(i));
    EXPECT_EQ(syncs[i].fd, wavFd) << "the recording's file is synced";
    EXPECT_NE(syncs[i].tid, writerTid) << "the recording thread never waits for the disk";
    // Never more often than promised (later is the machine's load).
    if (i > 0) {
      EXPECT_GE(syncs[i].seconds - syncs[i - 1].seconds, promised - 0.25);
    }
  }
}

} // namespace
