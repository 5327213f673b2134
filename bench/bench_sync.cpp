// What making a recording durable costs: a recording's PCM is appended in
// 20 ms buffers to a WAV file in FOLDER (the disk the recording would go
// to), and after each RecordingSyncer period's worth (three seconds of
// sound) the header is refreshed and the file fdatasync'd, as the syncer
// thread does.  Written as fast as the disk takes it, so the figure is the
// sync's own wall time per recorded second, not the waiting for the sound.
//
//   bench_sync SECONDS FOLDER
// prints
//   sync_ms_per_recorded_second: MEAN   (wall time of refresh + fdatasync)
//   sync_worst_ms: WORST                (the longest single sync)

#include "base/PcmFormat.h"
#include "base/WavHeader.h"
#include "files/RecordingSyncer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

int main(int argc, char **argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bench_sync SECONDS FOLDER\n");
    return 2;
  }
  const int seconds = std::atoi(argv[1]);
  const std::string file = std::string(argv[2]) + "/bench-sync.wav";
  const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || seconds <= 0)
    return 1;
  const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(0);
  if (::write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size()))
    return 1;
  ::fdatasync(fd);

  using Clock = std::chrono::steady_clock;
  const int secondsPerSync = static_cast<int>(
      std::chrono::duration_cast<std::chrono::seconds>(tw::files::RecordingSyncer::kHeaderRefresh)
          .count() *
      tw::files::RecordingSyncer::kRefreshesPerSync);
  // 20 ms of sound, noise-like so no layer can shortcut it.
  std::vector<char> buffer(tw::base::kRecordingBytesPerSecond / 50);
  uint32_t x = 12345;
  for (char &b : buffer) {
    x = x * 1664525u + 1013904223u;
    b = static_cast<char>(x >> 24);
  }
  uint64_t dataBytes = 0;
  double syncMsTotal = 0, worstMs = 0;
  int syncs = 0;
  for (int second = 1; second <= seconds; ++second) {
    for (int i = 0; i < 50; ++i) {
      if (::write(fd, buffer.data(), buffer.size()) != static_cast<ssize_t>(buffer.size()))
        return 1;
      dataBytes += buffer.size();
    }
    if (second % secondsPerSync != 0)
      continue;
    const auto start = Clock::now();
    tw::base::RefreshRecordingWavSizes(fd, dataBytes);
    if (::fdatasync(fd) != 0)
      return 1;
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    syncMsTotal += ms;
    worstMs = std::max(worstMs, ms);
    ++syncs;
  }
  ::close(fd);
  ::unlink(file.c_str());
  std::printf("syncs: %d (every %d s of sound)\n", syncs, secondsPerSync);
  std::printf("sync_ms_per_recorded_second: %.3f\n", syncMsTotal / seconds);
  std::printf("sync_worst_ms: %.3f\n", worstMs);
  return 0;
}
