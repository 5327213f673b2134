// CPU cost of a recording: records a fixed length from a sound server source
// through the engine with the real `lame` attached, writing every buffer to
// a WAV file as the program does (one write per buffer, header completed at
// the stop), and reports the CPU time spent by this process (all its
// threads) and its children (the encoder).
//
//   bench_record [seconds [source]]     defaults: 20 s from tw_sine
//
// Prints, last, "tonwiege_cpu_seconds: X" (user + system, self + children).

#include "audio/AudioEngine.h"
#include "base/PcmFormat.h"
#include "base/PosixIo.h"
#include "base/WavHeader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace tw::audio;

namespace {

using tw::base::kRecordingBytesPerSecond;

double CpuSeconds(int who) {
  rusage usage{};
  getrusage(who, &usage);
  auto seconds = [](const timeval &tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// A temporary folder, removed with its files.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tw-bench.XXXXXX";
    if (mkdtemp(pattern.data()))
      path = pattern;
  }
  ~Scratch() {
    std::error_code ec;
    if (!path.empty())
      std::filesystem::remove_all(path, ec);
  }
};

} // namespace

int main(int argc, char **argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
  const std::string source = argc > 2 ? argv[2] : "tw_sine";
  if (!(seconds > 0)) {
    std::fprintf(stderr, "usage: %s [seconds > 0 [source]]\n", argv[0]);
    return 2;
  }
  const uint64_t targetBytes = static_cast<uint64_t>(seconds * tw::base::kRecordingSampleRateHz) *
                               tw::base::kRecordingBlockAlignBytes;
  const auto wallStart = std::chrono::steady_clock::now();

  auto engine = CreateAudioEngine();
  int device = -1;
  DeviceInfo info;
  for (uint32_t i = 0; engine->RecordGetDeviceInfo(i, info); ++i)
    if (info.driver == source)
      device = static_cast<int>(i);
  if (device < 0 || !engine->RecordInit(device)) {
    std::fprintf(stderr, "bench_record: no recording device %s\n", source.c_str());
    return 1;
  }

  Scratch scratch;
  if (scratch.path.empty())
    return 1;
  const std::string wavPath = (scratch.path / "bench.wav").string();
  const std::string mp3Path = (scratch.path / "bench.mp3").string();
  tw::base::UniqueFd wav = tw::base::OpenFile(wavPath, O_CREAT | O_TRUNC | O_RDWR, 0600);
  if (!wav)
    return 1;
  const int fd = wav.Get();
  const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(0);
  if (!tw::base::WriteAll(fd, header.data(), header.size()))
    return 1;

  std::atomic<uint64_t> written{0};
  std::atomic<bool> writeFailed{false};
  // Like the program's RecordProc: one write per buffer and an atomic add.
  RecordProc proc = [&](HRECORD, const void *buffer, uint32_t length, uint32_t) {
    const uint64_t before = written.load();
    const size_t n = static_cast<size_t>(std::min<uint64_t>(length, targetBytes - before));
    if (!tw::base::WriteAll(fd, buffer, n)) {
      writeFailed = true;
      return false;
    }
    written += n;
    return written.load() < targetBytes;
  };
  const HRECORD rec = engine->RecordStart(tw::base::kRecordingSampleRateHz,
                                          tw::base::kRecordingChannels, BASS_RECORD_PAUSE, proc, 1);
  if (rec == 0) {
    std::fprintf(stderr, "bench_record: RecordStart failed (%d)\n", engine->ErrorGetCode());
    return 1;
  }
  const HENCODE encoder = engine->Encode_Start(
      rec, {"lame", "-s", "44100", "-b", "256", "-", mp3Path}, BASS_ENCODE_AUTOFREE | BASS_UNICODE);
  if (encoder == 0) {
    std::fprintf(stderr, "bench_record: the encoder did not start (%d)\n", engine->ErrorGetCode());
    return 1;
  }
  engine->ChannelPlay(rec, false);
  const auto deadline = wallStart + std::chrono::duration<double>(seconds * 2 + 10);
  while (written.load() < targetBytes && !writeFailed &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool encoderAlive = engine->Encode_IsActive(encoder) != 0;
  engine->ChannelStop(rec); // also stops the encoder and waits for its file

  // Complete the header and flush, as at the end of a recording.
  struct stat st {};
  fstat(fd, &st);
  const auto fileBytes = static_cast<uint32_t>(st.st_size);
  const bool headerOk = tw::base::UpdateRecordingWavSizes(fd, static_cast<uint64_t>(st.st_size));
  ::fsync(fd);
  wav.Reset();

  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double self = CpuSeconds(RUSAGE_SELF);
  const double children = CpuSeconds(RUSAGE_CHILDREN);
  std::error_code ec;
  const auto mp3Bytes = std::filesystem::file_size(mp3Path, ec);
  std::printf("bench_record: %.1f s from %s, wav %u bytes, mp3 %llu bytes%s\n",
              double(written.load()) / kRecordingBytesPerSecond, source.c_str(), fileBytes,
              ec ? 0ull : static_cast<unsigned long long>(mp3Bytes),
              encoderAlive && headerOk && !writeFailed ? "" : " (FAILED)");
  std::printf("bench_record: cpu self %.2f s, encoder %.2f s, wall %.1f s\n", self, children, wall);
  std::printf("tonwiege_cpu_seconds: %.3f\n", self + children);
  return encoderAlive && headerOk && !writeFailed ? 0 : 1;
}
