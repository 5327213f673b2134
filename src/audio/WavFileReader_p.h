#pragma once
// Reads the PCM data of a RIFF/WAVE file for a playback stream.  The file may
// still be held open for writing by someone else (the recording's temporary
// file), so the data length is what the header claims, cut to what the file
// really holds, and reads past the file's current end simply come up short.

#include "AudioEngine.h"
#include "PulseHandles_p.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::audio {

class WavFileReader {
public:
  // Opens and parses `path`.  Returns BASS_OK, or the error code to report:
  // BASS_ERROR_FILEOPEN (cannot open), BASS_ERROR_FILEFORM (not a RIFF/WAVE
  // file with a format and a data chunk), BASS_ERROR_FORMAT (not 16-bit PCM).
  int Open(const std::string &path) {
    fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd_)
      return BASS_ERROR_FILEOPEN;
    struct stat st {};
    if (::fstat(fd_.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return BASS_ERROR_FILEOPEN;
    const uint64_t fileBytes = static_cast<uint64_t>(st.st_size);

    unsigned char riff[12];
    if (!ReadExact(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
      return BASS_ERROR_FILEFORM;

    bool haveFormat = false;
    uint64_t chunkPos = 12;
    while (chunkPos + 8 <= fileBytes) {
      unsigned char chunk[8];
      if (!ReadExact(chunkPos, chunk, sizeof chunk))
        break;
      const uint32_t chunkBytes = Le32(chunk + 4);
      const uint64_t body = chunkPos + 8;
      if (std::memcmp(chunk, "fmt ", 4) == 0) {
        unsigned char fmt[40] = {};
        const size_t want = std::min<size_t>(chunkBytes, sizeof fmt);
        if (chunkBytes < 16 || !ReadExact(body, fmt, want))
          return BASS_ERROR_FILEFORM;
        const uint16_t tag = Le16(fmt);
        channels_ = Le16(fmt + 2);
        sampleRate_ = Le32(fmt + 4);
        blockAlign_ = Le16(fmt + 12);
        const uint16_t bits = Le16(fmt + 14);
        // WAVE_FORMAT_EXTENSIBLE carries the real format in its sub-format
        // GUID, whose first two bytes are the plain format tag.
        const bool extensiblePcm = tag == 0xFFFE && want >= 26 && Le16(fmt + 24) == 1;
        if ((tag != 1 && !extensiblePcm) || bits != 16 || channels_ == 0 ||
            channels_ > PA_CHANNELS_MAX || sampleRate_ == 0 || sampleRate_ > PA_RATE_MAX ||
            blockAlign_ != channels_ * 2)
          return BASS_ERROR_FORMAT;
        haveFormat = true;
      } else if (std::memcmp(chunk, "data", 4) == 0) {
        if (!haveFormat)
          return BASS_ERROR_FILEFORM;
        dataOffset_ = body;
        const uint64_t present = fileBytes > body ? fileBytes - body : 0;
        dataBytes_ = std::min<uint64_t>(chunkBytes, present);
        dataBytes_ -= dataBytes_ % blockAlign_;
        return BASS_OK;
      }
      // Chunks are padded to an even size.
      chunkPos = body + chunkBytes + (chunkBytes & 1u);
    }
    return BASS_ERROR_FILEFORM;
  }

  // Copies up to `bytes` data bytes from data position `pos`; returns how many
  // were read (fewer when the file has shrunk or a read fails).
  size_t Read(uint64_t pos, void *buffer, size_t bytes) const {
    if (pos >= dataBytes_)
      return 0;
    bytes = static_cast<size_t>(std::min<uint64_t>(bytes, dataBytes_ - pos));
    size_t done = 0;
    auto *out = static_cast<unsigned char *>(buffer);
    while (done < bytes) {
      const ssize_t n = ::pread(fd_.get(), out + done, bytes - done,
                                static_cast<off_t>(dataOffset_ + pos + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<size_t>(n);
    }
    return done;
  }

  uint32_t SampleRate() const { return sampleRate_; }
  uint16_t Channels() const { return channels_; }
  uint16_t BlockAlign() const { return blockAlign_; }
  uint64_t DataBytes() const { return dataBytes_; }

private:
  bool ReadExact(uint64_t offset, void *buffer, size_t bytes) const {
    size_t done = 0;
    auto *out = static_cast<unsigned char *>(buffer);
    while (done < bytes) {
      const ssize_t n =
          ::pread(fd_.get(), out + done, bytes - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  static uint32_t Le32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  static uint16_t Le16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

  PulseFd fd_;
  uint32_t sampleRate_ = 0;
  uint16_t channels_ = 0;
  uint16_t blockAlign_ = 0;
  uint64_t dataOffset_ = 0;
  uint64_t dataBytes_ = 0;
};

} // namespace tw::audio
