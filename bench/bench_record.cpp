// CPU cost of a recording: records a fixed length from a sound server source
// through the engine with the real `lame` attached, writing every buffer to
// a WAV file as the program does (one write per buffer, header completed at
// the stop), while the main thread reads the level and the position every
// UI-PERIOD-MS (default 1000: the engine's own cost; 100 adds what a level
// display ten times a second costs the window's thread).  Reports the CPU time
// spent by this process (all its threads) and its children (the encoder),
// the voluntary context switches (about the wake-ups) and the resident
// memory before the recording starts, after its first second and at the stop.
//
//   bench_record [seconds [source [ui-period-ms]]]   defaults: 20 s from tw_sine, 1000
//
// SIGINT or SIGTERM ends the recording early, as cleanly as the full length.
//
// Prints "key: value" lines for the scripts, "tonwiege_cpu_seconds: X" (user
// + system, self + children) last.

#include "audio/AudioEngine.h"
#include "base/PcmFormat.h"
#include "base/PosixIo.h"
#include "base/WavHeader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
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

volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) { stopRequested = 1; }

// Resident memory of this process in KiB (VmRSS), 0 if unknown.
long RssKib() {
  std::FILE *f = std::fopen("/proc/self/status", "r");
  if (!f)
    return 0;
  char line[256];
  long kib = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "VmRSS: %ld kB", &kib) == 1)
      break;
  std::fclose(f);
  return kib;
}

long VoluntarySwitches(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_nvcsw;
}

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
  const int uiPeriodMs = argc > 3 ? std::atoi(argv[3]) : 1000;
  if (!(seconds > 0) || uiPeriodMs <= 0) {
    std::fprintf(stderr, "usage: %s [seconds > 0 [source [ui-period-ms > 0]]]\n", argv[0]);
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
  const long rssBeforeKib = RssKib();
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
  long rssStartKib = 0;
  float peakMax = 0.0f;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  while (written.load() < targetBytes && !writeFailed && !stopRequested &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(uiPeriodMs));
    float level = 0.0f;
    if (engine->ChannelGetLevelEx(rec, &level, 1.0f, BASS_LEVEL_MONO))
      peakMax = std::max(peakMax, level);
    const QWORD position = engine->ChannelGetPosition(rec, BASS_POS_BYTE);
    // The first second settles the libraries' own buffers; growth is
    // counted from there.
    if (rssStartKib == 0 && position != kQwordError && position >= kRecordingBytesPerSecond)
      rssStartKib = RssKib();
  }
  const long rssEndKib = RssKib();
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
  std::printf("bench_record: cpu self %.2f s, encoder %.2f s, wall %.1f s, peak level %.1f dB\n",
              self, children, wall, LevelToDecibels(peakMax));
  std::printf("recorded_seconds: %.3f\n", double(written.load()) / kRecordingBytesPerSecond);
  std::printf("self_cpu_seconds: %.3f\n", self);
  std::printf("encoder_cpu_seconds: %.3f\n", children);
  std::printf("self_voluntary_switches: %ld\n", VoluntarySwitches(RUSAGE_SELF));
  std::printf("encoder_voluntary_switches: %ld\n", VoluntarySwitches(RUSAGE_CHILDREN));
  std::printf("rss_before_kib: %ld\n", rssBeforeKib);
  std::printf("rss_start_kib: %ld\n", rssStartKib);
  std::printf("rss_end_kib: %ld\n", rssEndKib);
  std::printf("tonwiege_cpu_seconds: %.3f\n", self + children);
  return encoderAlive && headerOk && !writeFailed ? 0 : 1;
}
