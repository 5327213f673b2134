// Speed of the echo and reverb: 60 s of 44.1 kHz stereo noise through each
// effect in 100 ms buffers, as the recording thread hands them over.
// Prints one line per effect: "effect NAME: 812.3x real time".
// An optional argument sets the length of the noise in seconds.

#include "audio/Effects.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSampleRate = 44100;
constexpr size_t kBufferFrames = kSampleRate / 10;

struct EffectEntry {
  const char *name;
  std::function<std::unique_ptr<tw::audio::AudioEffect>(uint32_t)> create;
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

  const EffectEntry effects[] = {{"echo", tw::audio::CreateEchoEffect},
                                 {"reverb", tw::audio::CreateReverbEffect}};
  for (const auto &entry : effects) {
    auto effect = entry.create(kSampleRate);
    std::vector<int16_t> buffer = noise;
    const auto start = std::chrono::steady_clock::now();
    for (size_t pos = 0; pos < frames; pos += kBufferFrames) {
      const size_t n = std::min(kBufferFrames, frames - pos);
      effect->Process(buffer.data() + 2 * pos, n);
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    // Keeps the result observable so the work cannot be dropped.
    long checksum = 0;
    for (size_t i = 0; i < buffer.size(); i += 997)
      checksum += buffer[i];
    std::printf("effect %s: %.1fx real time\n", entry.name, seconds / elapsed.count());
    std::fflush(stdout);
    std::fprintf(stderr, "(%s: %.3f s for %.1f s of audio, checksum %ld)\n", entry.name,
                 elapsed.count(), seconds, checksum);
  }
  return 0;
}
