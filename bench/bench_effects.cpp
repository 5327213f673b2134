// Speed of what the recording thread computes besides copying: the echo, the
// reverb and the level meter, each over 60 s of 44.1 kHz stereo noise in
// 100 ms buffers, as the recording thread hands them over.  Time is the CPU
// time of this thread (best of three runs), so other load on the machine
// hardly matters.
//
//   bench_effects [seconds]
//
// Prints per step "effect NAME: 812.3x real time" and, for the scripts,
// "cpu_per_audio_second NAME: S" (CPU seconds per second of sound).

#include "audio/Effects.h"
#include "audio/LevelMeter.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSampleRate = 44100;
constexpr size_t kBufferFrames = kSampleRate / 10;
constexpr int kRuns = 3;

double ThreadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

struct Step {
  const char *name;
  // Makes a fresh processor; it is then called with each buffer.
  std::function<std::function<void(int16_t *, size_t)>()> make;
};

} // namespace

int main(int argc, char **argv) {
  double seconds = 60.0;
  if (argc > 1)
    seconds = std::atof(argv[1]);
  if (!(seconds > 0.0)) {
    std::fprintf(stderr, "usage: %s [seconds > 0]\n", argv[0]);
    return 2;
  }
  const size_t frames = static_cast<size_t>(seconds * kSampleRate);

  std::vector<int16_t> noise(frames * 2);
  std::mt19937 gen(42);
  std::uniform_int_distribution<int> dist(-16000, 16000);
  for (auto &v : noise)
    v = static_cast<int16_t>(dist(gen));

  auto effect = [](auto create) {
    return [create] {
      std::shared_ptr<tw::audio::AudioEffect> fx = create(kSampleRate);
      return std::function<void(int16_t *, size_t)>(
          [fx](int16_t *s, size_t n) { fx->Process(s, n); });
    };
  };
  const Step steps[] = {
      {"echo", effect(tw::audio::CreateEchoEffect)},
      {"reverb", effect(tw::audio::CreateReverbEffect)},
      {"level",
       [] {
         auto meter = std::make_shared<tw::audio::LevelMeter>(kSampleRate, 2);
         return std::function<void(int16_t *, size_t)>(
             [meter](int16_t *s, size_t n) { meter->Measure(s, n); });
       }},
  };
  for (const Step &step : steps) {
    double best = 0;
    long checksum = 0;
    for (int run = 0; run < kRuns; ++run) {
      auto process = step.make();
      std::vector<int16_t> buffer = noise;
      const double start = ThreadCpuSeconds();
      for (size_t pos = 0; pos < frames; pos += kBufferFrames)
        process(buffer.data() + 2 * pos, std::min(kBufferFrames, frames - pos));
      const double cpu = ThreadCpuSeconds() - start;
      if (run == 0 || cpu < best)
        best = cpu;
      // Keeps the result observable so the work cannot be dropped.
      checksum = 0;
      for (size_t i = 0; i < buffer.size(); i += 997)
        checksum += buffer[i];
    }
    best = std::max(best, 1e-9);
    std::printf("effect %s: %.1fx real time\n", step.name, seconds / best);
    std::printf("cpu_per_audio_second %s: %.7f\n", step.name, best / seconds);
    std::fflush(stdout);
    std::fprintf(stderr, "(%s: %.4f s thread CPU for %.1f s of audio, checksum %ld)\n", step.name,
                 best, seconds, checksum);
  }
  return 0;
}
