#pragma once
// Little-endian 16- and 32-bit fields in byte buffers (RIFF/WAVE headers,
// APE tags), independent of the machine's byte order and alignment.

#include <cstdint>

namespace tw::base {

constexpr uint16_t LoadLe16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

constexpr uint32_t LoadLe32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr void StoreLe16(uint8_t *p, uint16_t value) {
  p[0] = static_cast<uint8_t>(value);
  p[1] = static_cast<uint8_t>(value >> 8);
}

constexpr void StoreLe32(uint8_t *p, uint32_t value) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace tw::base
