#pragma once
// Echo and reverb for the live recording, with DirectX 8's default
// parameters.  Delay lines are allocated when an effect is made, never while
// processing: Process runs on the audio thread.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tw::audio {

class AudioEffect {
public:
  virtual ~AudioEffect() = default;
  // Processes `frames` interleaved 16-bit stereo frames in place.
  // Never allocates, never blocks.
  virtual void Process(int16_t *samples, size_t frames) noexcept = 0;
};

// Echo: wet/dry mix 50 %, feedback 50 %, 500 ms left and right, no pan swap.
std::unique_ptr<AudioEffect> CreateEchoEffect(uint32_t sampleRate);
// Reverb: in gain 0 dB, reverb mix 0 dB, reverb time 1000 ms, HF ratio 0.001.
std::unique_ptr<AudioEffect> CreateReverbEffect(uint32_t sampleRate);

} // namespace tw::audio
