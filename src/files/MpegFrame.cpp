// Decoding one MPEG audio frame header (ISO/IEC 11172-3 and 13818-3).

#include "files/FileStream.h"
#include "files/Readers_p.h"
#include "files/VkWave.h"

namespace tw::files {

namespace {

// These are the two version bits of header byte 1 as they stand. The values index the rows of
// kSampleRatesHz directly, and 1 is refused during decoding.
enum Version { kMpeg25 = 0, kReservedVersion = 1, kMpeg2 = 2, kMpeg1 = 3 };

// Bitrates in kbit/s by [MPEG-1 ? 0 : 1][layer - 1][bitrate index];
// MPEG 2.5 uses the MPEG 2 rows.  Index 0 (free format) and 15 are refused
// before the lookup.
constexpr int kBitratesKbps[2][3][16] = {
    {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    },
    {
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
    },
};

// Sample rates in Hz by [version][sample-rate index]; index 3 is reserved.
constexpr int kSampleRatesHz[4][4] = {
    {11025, 12000, 8000, 0},  // MPEG 2.5
    {0, 0, 0, 0},             // reserved
    {22050, 24000, 16000, 0}, // MPEG 2
    {44100, 48000, 32000, 0}, // MPEG 1
};

} // namespace

namespace detail {

bool DecodeMpegFrameHeader(const uint8_t h[4], MpegFrameHeader &header) {
  header = MpegFrameHeader{};
  // Frame sync is eleven set bits: all of byte 0 and the top three bits of byte 1. Anything else
  // is not a header.
  if (h[0] != 0xFF || (h[1] & 0xE0) != 0xE0)
    return false;
  const int version = (h[1] >> 3) & 0x03;
  const int layerBits = (h[1] >> 1) & 0x03;
  const int bitrateIndex = (h[2] >> 4) & 0x0F;
  const int rateIndex = (h[2] >> 2) & 0x03;
  // Refusing these indexes here means the table lookups below never meet a reserved row or a
  // free-format frame, whose length is unknown.
  if (version == kReservedVersion || layerBits == 0 || bitrateIndex == 0 || bitrateIndex == 15 ||
      rateIndex == 3)
    return false;
  // Layer bits 3, 2 and 1 stand for layers 1, 2 and 3.
  const int layer = 4 - layerBits;
  const int br = kBitratesKbps[version == kMpeg1 ? 0 : 1][layer - 1][bitrateIndex];
  const int sr = kSampleRatesHz[version][rateIndex];
  if (br <= 0 || sr <= 0)
    return false;
  header.version = version;
  header.layer = layer;
  header.bitrateKbps = br;
  header.sampleRateHz = sr;
  header.channelMode = (h[3] >> 6) & 0x03;
  // The protection bit is inverted: 0 means a 16-bit CRC follows the header, which moves the side
  // information 2 bytes further on.
  header.crcProtected = (h[1] & 0x01) == 0;
  const uint32_t padding = (h[2] >> 1) & 0x01;
  const uint32_t bitsPerSecond = uint32_t(br) * 1000;
  if (layer == 1) {
    header.samples = 384;
    // Layer 1 counts 4-byte slots, and padding is one slot. For example, 128 kbit/s at 44100 Hz
    // gives 12 * 128000 / 44100 = 34 (truncated), plus padding 0, times 4 = 136 bytes.
    header.frameBytes = (12 * bitsPerSecond / uint32_t(sr) + padding) * 4;
  } else if (layer == 3 && version != kMpeg1) {
    header.samples = 576;
    // These frames hold half the samples, so the factor is halved: 64 kbit/s at 22050 Hz gives 72
    // * 64000 / 22050 = 208 bytes.
    header.frameBytes = 72 * bitsPerSecond / uint32_t(sr) + padding;
  } else {
    header.samples = 1152;
    // For example, 128 kbit/s at 44100 Hz gives 144 * 128000 / 44100 = 417 bytes, or 418 with
    // padding.
    header.frameBytes = 144 * bitsPerSecond / uint32_t(sr) + padding;
  }
  return true;
}

bool ReadMpegFrameHeaderFrom(const ByteSource &in, int64_t position, MpegFrameHeader &header) {
  // The header is reset first, so a failed read also leaves it zeroed.
  header = MpegFrameHeader{};
  uint8_t bytes[4];
  if (position < 0 || !in.ReadAt(static_cast<uint64_t>(position), bytes, sizeof bytes))
    return false;
  return DecodeMpegFrameHeader(bytes, header);
}

bool ReadMpegFrameInfoFrom(const ByteSource &in, int64_t position, int &bitrate, int &sampleRate) {
  MpegFrameHeader header;
  const bool ok = ReadMpegFrameHeaderFrom(in, position, header);
  // These are copied even on failure, where the reset header gives 0 for both.
  bitrate = header.bitrateKbps;
  sampleRate = header.sampleRateHz;
  return ok;
}

} // namespace detail

bool ReadMpegFrameInfo(FileStream *AStream, int64_t APosition, int &ABitrate, int &ASampleRate) {
  // Both are zeroed before the checks, so a null or closed stream also reports 0 and 0.
  ABitrate = 0;
  ASampleRate = 0;
  if (!AStream || !AStream->IsOpen())
    return false;
  // pread leaves the stream's position where it was.
  return detail::ReadMpegFrameInfoFrom(detail::FdSource(AStream->Fd(), AStream->Size()), APosition,
                                       ABitrate, ASampleRate);
}

bool ReadMpegFrameInfo(const uint8_t *AData, size_t ASize, int64_t APosition, int &ABitrate,
                       int &ASampleRate) {
  return detail::ReadMpegFrameInfoFrom(detail::MemorySource(AData, ASize), APosition, ABitrate,
                                       ASampleRate);
}

} // namespace tw::files
