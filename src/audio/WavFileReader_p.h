#pragma once
// Reads the PCM data of a RIFF/WAVE file for a playback stream.  The file may
// still be held open for writing by someone else (the recording's temporary
// file), so the data length is what the header claims, cut to what the file
// really holds, and reads past the file's current end simply come up short.

#include "AudioEngine.h"
#include "base/ByteSource.h"
#include "base/PcmFormat.h"
#include "base/PosixIo.h"
#include "base/UniqueFd.h"
#include "base/WavChunks.h"

#include <pulse/sample.h>

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <string>

namespace tw::audio {

class WavFileReader {
public:
  // Opens and parses `path`.  Returns BASS_OK, or the error code to report:
  // BASS_ERROR_FILEOPEN (cannot open), BASS_ERROR_FILEFORM (not a RIFF/WAVE
  // file with a format and a data chunk), BASS_ERROR_FORMAT (not 16-bit PCM).
  int Open(const std::string &path) {
    fd_ = base::OpenFile(path, O_RDONLY);
    const int64_t fileBytes = base::RegularFileSize(fd_.Get());
    if (fileBytes < 0)
      return BASS_ERROR_FILEOPEN;
    const base::WavScan scan = base::ScanWav(base::FdSource(fd_.Get(), fileBytes));
    if (scan.problem != base::WavProblem::None)
      return BASS_ERROR_FILEFORM;
    const base::WavFormatFields &f = scan.fields;
    if (f.SampleTag() != base::kWaveFormatPcm || f.bitsPerSample != 16 || f.channels == 0 ||
        f.channels > PA_CHANNELS_MAX || f.sampleRateHz == 0 || f.sampleRateHz > PA_RATE_MAX ||
        f.blockAlignBytes != f.channels * 2)
      return BASS_ERROR_FORMAT;
    sampleRate_ = f.sampleRateHz;
    channels_ = f.channels;
    blockAlign_ = f.blockAlignBytes;
    dataOffset_ = scan.data.bodyOffset;
    dataBytes_ = scan.WholeBlockDataBytes();
    return BASS_OK;
  }

  // Copies up to `bytes` data bytes from data position `pos`; returns how many
  // were read (fewer when the file has shrunk or a read fails).
  size_t Read(uint64_t pos, void *buffer, size_t bytes) const {
    if (pos >= dataBytes_)
      return 0;
    bytes = static_cast<size_t>(std::min<uint64_t>(bytes, dataBytes_ - pos));
    return base::ReadUpToAt(fd_.Get(), dataOffset_ + pos, buffer, bytes);
  }

  uint32_t SampleRate() const { return sampleRate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BlockAlign() const { return blockAlign_; }
  uint64_t DataBytes() const { return dataBytes_; }

private:
  base::UniqueFd fd_;
  uint32_t sampleRate_ = 0;
  uint16_t channels_ = 0;
  uint16_t blockAlign_ = 0;
  uint64_t dataOffset_ = 0;
  uint64_t dataBytes_ = 0;
};

} // namespace tw::audio
