/*
 * Fills the 44-byte recording header field by field, storing every integer little-endian.
 */
#include "audio/WavHeader.h"

#include <cstring>

namespace tw::audio {

std::array<uint8_t, 4> Le32(uint32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

WavHeaderBytes MakeRecordingHeader(uint32_t dataBytes, uint16_t channels, uint32_t sampleRate,
                                   uint16_t bitsPerSample) {
  WavHeaderBytes h{};
  auto put16 = [&h](size_t at, uint16_t v) {
    h[at] = uint8_t(v);
    h[at + 1] = uint8_t(v >> 8);
  };
  auto put32 = [&h](size_t at, uint32_t v) {
    const auto bytes = Le32(v);
    std::memcpy(h.data() + at, bytes.data(), 4);
  };
  // With the defaults, 2 channels of 16 bits give a block of 4 bytes and a byte rate of 44100 * 4
  // = 176400.
  const auto blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
  std::memcpy(h.data() + 0, "RIFF", 4);
  // The RIFF size counts everything after its own field: 44 header bytes minus 8, plus the data.
  put32(kRiffSizeOffset, 36 + dataBytes);
  std::memcpy(h.data() + 8, "WAVE", 4);
  std::memcpy(h.data() + 12, "fmt ", 4);
  put32(16, 16);
  put16(20, 1); // PCM
  put16(22, channels);
  put32(24, sampleRate);
  put32(28, sampleRate * blockAlign);
  put16(32, blockAlign);
  put16(34, bitsPerSample);
  std::memcpy(h.data() + 36, "data", 4);
  put32(kDataSizeOffset, dataBytes);
  return h;
}

} // namespace tw::audio
