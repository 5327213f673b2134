// Whole reads and writes: short transfers and interruptions are continued,
// a write that stops part-way is a failure, positional transfers leave the
// descriptor's position alone, and the descriptor owner closes exactly once.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "base/PosixIo.h"
#include "base/UniqueFd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw::test::files;
using tw::base::UniqueFd;

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

std::atomic<int> interruptions{0};
void CountInterruption(int) { interruptions.fetch_add(1, std::memory_order_relaxed); }

TEST(PosixIo, WriteAllContinuesThroughInterruptedAndShortPipeWrites) {
  // A handler without SA_RESTART: a write blocked on a full pipe returns
  // early, with the part it got through or with EINTR.
  struct sigaction action {
  }, old{};
  action.sa_handler = CountInterruption;
  sigemptyset(&action.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &action, &old), 0);

  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd readEnd(fds[0]), writeEnd(fds[1]);
  ::fcntl(writeEnd.Get(), F_SETPIPE_SZ, 4096); // fills quickly

  const Bytes data = Pattern(1 << 20, 7);
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread writer([&] {
    ok = tw::base::WriteAll(writeEnd.Get(), data.data(), data.size());
    done = true;
    writeEnd.Reset(); // the reader sees the end, also after a failure
  });
  const pthread_t writerThread = writer.native_handle();

  Bytes got;
  std::vector<uint8_t> buffer(3000);
  while (got.size() < data.size()) {
    if (!done)
      pthread_kill(writerThread, SIGUSR1);
    const ssize_t n = tw::base::ReadSome(readEnd.Get(), buffer.data(), buffer.size());
    if (n <= 0) {
      ADD_FAILURE() << "the pipe ended after " << got.size() << " bytes";
      break;
    }
    got.insert(got.end(), buffer.begin(), buffer.begin() + n);
  }
  writer.join();
  sigaction(SIGUSR1, &old, nullptr);

  EXPECT_TRUE(ok);
  EXPECT_TRUE(got == data) << "every byte once, in order";
  EXPECT_GT(interruptions.load(), 0);
}

TEST(PosixIo, AWriteThatStopsAtTheFileSizeLimitFails) {
  tw::test::TempFolder tmp;
  // Past the limit the kernel sends SIGXFSZ; ignored, the write fails with
  // EFBIG instead, after a short write up to the limit.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  constexpr rlim_t kLimitBytes = 10000;

  struct Case {
    const char *name;
    bool positional;
    uint64_t offset; // where the write starts
    size_t bytes;
    bool ok;
    int64_t sizeAfter;
  };
  const Case cases[] = {
      {"positional, inside the limit", true, 6000, 4000, true, 10000},
      {"positional, across the limit", true, 9000, 4000, false, 10000},
      {"positional, at the limit", true, 10000, 1, false, 0},
      {"at the position, inside the limit", false, 6000, 4000, true, 10000},
      {"at the position, across the limit", false, 9000, 4000, false, 10000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const UniqueFd fd = tw::base::OpenFile((tmp / "f").string(), O_RDWR | O_CREAT | O_TRUNC);
    ASSERT_TRUE(fd);
    const Bytes data = Pattern(c.bytes, 3);
    rlimit limited = old;
    limited.rlim_cur = kLimitBytes;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool ok;
    if (c.positional) {
      ok = tw::base::WriteAllAt(fd.Get(), c.offset, data.data(), data.size());
    } else {
      ::lseek(fd.Get(), static_cast<off_t>(c.offset), SEEK_SET);
      ok = tw::base::WriteAll(fd.Get(), data.data(), data.size());
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(ok, c.ok);
    EXPECT_EQ(tw::base::RegularFileSize(fd.Get()), c.sizeAfter);
    // What did reach the file is the start of the data.
    const Bytes file = ReadBytes(tmp / "f");
    if (file.size() > c.offset) {
      EXPECT_EQ(Slice(file, c.offset), Slice(data, 0, file.size() - c.offset));
    }
  }
  std::signal(SIGXFSZ, oldHandler);
}

TEST(PosixIo, PositionalReadsStopAtTheEndAndLeaveThePosition) {
  tw::test::TempFolder tmp;
  const Bytes content = Pattern(100, 9);
  WriteBytes(tmp / "f", content);
  const UniqueFd fd = tw::base::OpenFile((tmp / "f").string(), O_RDONLY);
  ASSERT_TRUE(fd);
  ASSERT_EQ(::lseek(fd.Get(), 17, SEEK_SET), 17);

  struct Case {
    uint64_t offset;
    size_t bytes;
    size_t upTo; // what ReadUpToAt gets; ReadAllAt succeeds only when it is `bytes`
  };
  const Case cases[] = {{0, 100, 100}, {80, 20, 20}, {90, 20, 10}, {100, 1, 0}, {500, 4, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.bytes));
    Bytes buffer(c.bytes, 0);
    EXPECT_EQ(tw::base::ReadUpToAt(fd.Get(), c.offset, buffer.data(), c.bytes), c.upTo);
    EXPECT_EQ(Slice(buffer, 0, c.upTo), Slice(content, c.offset, c.upTo));
    EXPECT_EQ(tw::base::ReadAllAt(fd.Get(), c.offset, buffer.data(), c.bytes), c.upTo == c.bytes);
  }
  EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 17);
  EXPECT_EQ(tw::base::RegularFileSize(fd.Get()), 100);
  const UniqueFd folder = tw::base::OpenFile(tmp.path().string(), O_RDONLY | O_DIRECTORY);
  EXPECT_EQ(tw::base::RegularFileSize(folder.Get()), -1) << "a folder is no regular file";
}

TEST(UniqueFd, ClosesExactlyOnceWhereverOwnershipGoes) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd a(fds[0]);
  {
    UniqueFd b(std::move(a));
    EXPECT_FALSE(a);
    EXPECT_TRUE(IsOpen(fds[0]));
    UniqueFd c;
    c = std::move(b);
    EXPECT_TRUE(IsOpen(fds[0]));
  }
  EXPECT_FALSE(IsOpen(fds[0])) << "closed when the last owner went";

  UniqueFd d(fds[1]);
  const int released = d.Release();
  EXPECT_FALSE(d.Close()) << "nothing held";
  EXPECT_TRUE(IsOpen(released));
  d.Reset(released);
  EXPECT_TRUE(d.Close());
  EXPECT_FALSE(IsOpen(released));
  EXPECT_FALSE(d.IsValid());
}

} // namespace
