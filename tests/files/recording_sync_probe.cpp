// A recording without a sound server, for watching the syncer from outside
// (strace): a thread appends PCM in 20 ms buffers to FOLDER/bass.wav.tmp as
// the recording thread does, while a RecordingSyncer runs with the
// program's own rhythm.  Writes "fd TID" of the file and the writing thread
// to FOLDER/probe.txt once it runs, and ends when FOLDER/stop appears.

#include "base/PcmFormat.h"
#include "base/WavHeader.h"
#include "files/RecordingSyncer.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 2)
    return 2;
  const std::string folder = argv[1];
  const int fd =
      ::open((folder + "/bass.wav.tmp").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0)
    return 1;
  const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(0);
  if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
    return 1;
  std::atomic<int32_t> dataBytes{0};
  std::atomic<bool> stop{false};
  std::atomic<long> writerTid{0};
  std::thread writer([&] {
    writerTid = ::syscall(SYS_gettid);
    // 20 ms of 16-bit stereo at 44.1 kHz, as the sound server hands it on.
    std::vector<char> buffer(882 * 4, 1);
    auto next = std::chrono::steady_clock::now();
    while (!stop) {
      if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
        return;
      dataBytes.fetch_add(static_cast<int32_t>(buffer.size()));
      next += std::chrono::milliseconds(20);
      std::this_thread::sleep_until(next);
    }
  });
  while (writerTid == 0)
    std::this_thread::yield();
  {
    tw::files::RecordingSyncer syncer(fd, dataBytes);
    std::ofstream(folder + "/probe.txt") << fd << ' ' << writerTid << '\n';
    while (::access((folder + "/stop").c_str(), F_OK) != 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    stop = true;
    writer.join();
  }
  ::close(fd);
  return 0;
}
