#pragma once
// The 44-byte header of a recording: RIFF/WAVE, PCM, 2 channels, 44100 Hz,
// 16 bit, a "fmt " chunk of 16 bytes and the "data" chunk right after it.
// All integers little-endian.

#include <array>
#include <cstdint>

namespace tw::audio {

inline constexpr uint32_t kWavHeaderBytes = 44;
inline constexpr uint32_t kRiffSizeOffset = 4;
inline constexpr uint32_t kDataSizeOffset = 40;
using WavHeaderBytes = std::array<uint8_t, kWavHeaderBytes>;

// The header for `dataBytes` of sample data (0 at the start of a recording).
WavHeaderBytes MakeRecordingHeader(uint32_t dataBytes, uint16_t channels = 2,
                                   uint32_t sampleRate = 44100, uint16_t bitsPerSample = 16);

// Little-endian 32-bit value as 4 bytes.
std::array<uint8_t, 4> Le32(uint32_t value);

} // namespace tw::audio
