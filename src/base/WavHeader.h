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

// The sizes of a recording still being written, brought up to the `dataBytes`
// written so far (cut to whole sample frames), so that a program killed in
// the middle leaves a WAV file every player opens.  Positional writes of the
// two size fields only: the recording thread may append meanwhile.
bool RefreshRecordingWavSizes(int fd, uint64_t dataBytes);

// A temporary recording left behind by a program that ended without saving
// it: whether the file behind `fd` starts with the header of a recording
// (kRecordingFormat, the data chunk right behind the 44 bytes), and how
// much sound it holds.
struct LeftRecording {
  bool isRecording = false;  // our 44-byte header at the start
  uint64_t dataBytes = 0;    // whole sample frames behind the header
  uint64_t partialBytes = 0; // the bytes of a sample frame cut short at the end
};
LeftRecording InspectLeftRecording(int fd);

// Makes the left recording behind `fd` a complete WAV file again: cuts off
// a sample frame cut short, writes both sizes from the file's real size and
// forces the file to the disk.  False when it is no recording or a write
// fails; the sound bytes themselves are never touched, and the file keeps
// its modification time (when the recording ended).
bool RepairLeftRecording(int fd);

} // namespace tw::base
