#pragma once
// How much recording time the free space of a folder's file system holds.
// A recording fills the disk twice over: the WAV file with the PCM and, at
// the same time, the encoder's MP3 file.

#include "base/PcmFormat.h"

#include <cstdint>
#include <string>

namespace tw::base {

inline constexpr uint32_t kRecordingMp3BytesPerSecond = kRecordingMp3BitrateKbps * 1000 / 8;
// What one second of recording takes on the disk: WAV plus MP3.
inline constexpr uint32_t kRecordingDiskBytesPerSecond =
    kRecordingBytesPerSecond + kRecordingMp3BytesPerSecond;
static_assert(kRecordingDiskBytesPerSecond == 176400 + 32000);

// The bytes an ordinary user may still write on the file system that holds
// `folder` (statvfs: available blocks × fragment size); -1 when it cannot
// be asked.
int64_t FreeBytesOfFolder(const std::string &folder);

// The whole seconds of recording that fit into `freeBytes`; 0 for none or
// a negative figure.
inline int64_t RecordingSecondsForFreeBytes(int64_t freeBytes) {
  return freeBytes > 0 ? freeBytes / kRecordingDiskBytesPerSecond : 0;
}

} // namespace tw::base
