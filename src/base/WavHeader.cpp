#include "base/WavHeader.h"

#include "base/LittleEndian.h"
#include "base/PosixIo.h"

#include <cstring>

namespace tw::base {

WavHeaderBytes MakeWavHeader(const PcmFormat &format, uint32_t dataBytes) {
  WavHeaderBytes h{};
  uint8_t *p = h.data();
  std::memcpy(p, "RIFF", 4);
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
  return WriteAllAt(fd, kWavRiffSizeOffset, riff, sizeof riff) &&
         WriteAllAt(fd, dataSizeFieldOffset, data, sizeof data);
}

bool UpdateRecordingWavSizes(int fd, uint64_t fileBytes) {
  if (fileBytes < kWavHeaderBytes)
    return false;
  return WriteWavSizes(fd, kWavDataSizeOffset, static_cast<uint32_t>(fileBytes - 8),
                       static_cast<uint32_t>(fileBytes - kWavHeaderBytes));
}

} // namespace tw::base
