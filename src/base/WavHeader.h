#pragma once
// Writing the canonical 44-byte header of a PCM WAV file: "RIFF", its size,
// "WAVE", a "fmt " chunk of 16 bytes and the "data" chunk right after it.
// A recording starts with the header for 0 data bytes; when it stops, the
// two size fields are brought up to the file's real size.

#include "base/PcmFormat.h"

#include <array>
#include <cstdint>

namespace tw::base {

inline constexpr uint32_t kWavHeaderBytes = 44;
inline constexpr uint64_t kWavRiffSizeOffset = 4;  // RIFF size: the file's size - 8
inline constexpr uint64_t kWavDataSizeOffset = 40; // data size, in the 44-byte header
using WavHeaderBytes = std::array<uint8_t, kWavHeaderBytes>;

// The header for `dataBytes` of `format` sample data.  The RIFF size is
// 36 + `dataBytes`, cut to 32 bits like every RIFF size.
WavHeaderBytes MakeWavHeader(const PcmFormat &format, uint32_t dataBytes);

// The header of a recording (kRecordingFormat).
inline WavHeaderBytes MakeRecordingWavHeader(uint32_t dataBytes) {
  return MakeWavHeader(kRecordingFormat, dataBytes);
}

// Writes the RIFF size at offset 4 and the data chunk's size field at
// `dataSizeFieldOffset` of the file behind `fd`, without moving its
// position.  False when a write fails.
bool WriteWavSizes(int fd, uint64_t dataSizeFieldOffset, uint32_t riffSizeBytes,
                   uint32_t dataSizeBytes);

// The size update at the stop of a recording: the file of `fileBytes` with
// the 44-byte header gets the RIFF size `fileBytes` - 8 and the data size
// `fileBytes` - 44, each the low 32 bits.  False when the file is shorter
// than the header or a write fails.
bool UpdateRecordingWavSizes(int fd, uint64_t fileBytes);

} // namespace tw::base
