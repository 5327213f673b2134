/*
 * Writes the 44-byte PCM header of a recording and rewrites its two size fields in place. It also
 * recognises and repairs a recording file whose writer ended without finishing. Recognition
 * requires the first 44 bytes to have exactly the layout MakeWavHeader produces for the recording
 * format. The true sizes then come from the file's length, not from the header. The repair cuts
 * off a partial frame, rewrites both sizes, restores the modification time and syncs the file.
 */
#include "base/WavHeader.h"

#include "base/LittleEndian.h"
#include "base/PosixIo.h"
#include "base/WavChunks.h"

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::base {

WavHeaderBytes MakeWavHeader(const PcmFormat &format, uint32_t dataBytes) {
  WavHeaderBytes h{};
  uint8_t *p = h.data();
  std::memcpy(p, "RIFF", 4);
  // The RIFF size counts everything after its own 8 bytes: 36 + dataBytes, for example 176436 for
  // one second of sound.
  StoreLe32(p + kWavRiffSizeOffset, kWavHeaderBytes - 8 + dataBytes);
  std::memcpy(p + 8, "WAVEfmt ", 8);
  StoreLe32(p + 16, 16); // the fmt chunk's size
  StoreLe16(p + 20, kWaveFormatPcm);
  StoreLe16(p + 22, format.channels);
  StoreLe32(p + 24, format.sampleRateHz);
  StoreLe32(p + 28, format.BytesPerSecond());
  StoreLe16(p + 32, format.BlockAlignBytes());
  StoreLe16(p + 34, format.bitsPerSample);
  std::memcpy(p + 36, "data", 4);
  StoreLe32(p + kWavDataSizeOffset, dataBytes);
  return h;
}

bool WriteWavSizes(int fd, uint64_t dataSizeFieldOffset, uint32_t riffSizeBytes,
                   uint32_t dataSizeBytes) {
  uint8_t riff[4], data[4];
  StoreLe32(riff, riffSizeBytes);
  StoreLe32(data, dataSizeBytes);
  // The RIFF field is written first; if that write fails, the data field is not touched.
  return WriteAllAt(fd, kWavRiffSizeOffset, riff, sizeof riff) &&
         WriteAllAt(fd, dataSizeFieldOffset, data, sizeof data);
}

bool UpdateRecordingWavSizes(int fd, uint64_t fileBytes) {
  if (fileBytes < kWavHeaderBytes)
    return false;
  // For a file of 44 + 176400 bytes this writes 176436 and 176400.
  return WriteWavSizes(fd, kWavDataSizeOffset, static_cast<uint32_t>(fileBytes - 8),
                       static_cast<uint32_t>(fileBytes - kWavHeaderBytes));
}

bool RefreshRecordingWavSizes(int fd, uint64_t dataBytes) {
  // A partial trailing frame is left out of the sizes; 10 bytes of sound count as 8.
  const uint64_t wholeFrames = dataBytes - dataBytes % kRecordingBlockAlignBytes;
  return UpdateRecordingWavSizes(fd, kWavHeaderBytes + wholeFrames);
}

LeftRecording InspectLeftRecording(int fd) {
  LeftRecording left;
  const int64_t fileBytes = RegularFileSize(fd);
  if (fileBytes < static_cast<int64_t>(kWavHeaderBytes))
    return left;
  // The sizes in the header are not trusted: a killed program leaves them
  // as they were at its last refresh, or 0.
  const WavScan scan = ScanWav(FdSource(fd, static_cast<int64_t>(kWavHeaderBytes)));
  const WavFormatFields &f = scan.fields;
  // These checks demand the fmt chunk at 12 with 16 bytes and the data header at 36, with the
  // recording's own format.
  if (scan.problem != WavProblem::None || !scan.format.found || scan.format.headerOffset != 12 ||
      scan.format.sizeField != 16 || scan.data.headerOffset != kWavHeaderBytes - 8 ||
      f.formatTag != kWaveFormatPcm || f.channels != kRecordingChannels ||
      f.sampleRateHz != kRecordingSampleRateHz || f.bitsPerSample != kRecordingBitsPerSample ||
      f.blockAlignBytes != kRecordingBlockAlignBytes)
    return left;
  const auto soundBytes = static_cast<uint64_t>(fileBytes) - kWavHeaderBytes;
  left.isRecording = true;
  // For example, a 50-byte file has 6 sound bytes: 2 of them partial and 4 counted as data.
  left.partialBytes = soundBytes % kRecordingBlockAlignBytes;
  left.dataBytes = soundBytes - left.partialBytes;
  return left;
}

bool RepairLeftRecording(int fd) {
  const LeftRecording left = InspectLeftRecording(fd);
  if (!left.isRecording)
    return false;
  // The file's time says when the recording ended; the repair keeps it.
  struct stat before {};
  if (::fstat(fd, &before) != 0)
    return false;
  const uint64_t fileBytes = kWavHeaderBytes + left.dataBytes;
  // The file is truncated only when a partial frame exists.
  if (left.partialBytes != 0 && ::ftruncate(fd, static_cast<off_t>(fileBytes)) != 0)
    return false;
  if (!UpdateRecordingWavSizes(fd, fileBytes))
    return false;
  // Access time is left as it is (UTIME_OMIT), and the modification time that truncation and
  // writes changed is put back; a failure here is ignored.
  const struct timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  ::futimens(fd, times); // only the time shown to the user depends on it
  // The result of the repair is whether the data reached the disk.
  return ::fsync(fd) == 0;
}

} // namespace tw::base
