#pragma once
// The header, frame and tag readers on a ByteSource, shared by the public
// file and memory entry points and by the append routines (which read the
// target through the same descriptor they later copy from).

#include "base/ByteSource.h"
#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tw::files::detail {

using base::ByteSource;
using base::FdSource;
using base::MemorySource;

TWavHeaderInfo ReadWavHeaderFrom(const ByteSource &in); // throws WavHeaderError
bool IsWavFileFrom(const ByteSource &in);
bool ReadMpegFrameInfoFrom(const ByteSource &in, int64_t position, int &bitrate, int &sampleRate);
Mp3Layout ReadMp3LayoutFrom(const ByteSource &in);

// One MPEG audio frame header, decoded (ISO/IEC 11172-3 and 13818-3).
struct MpegFrameHeader {
  int version = 0; // 3 = MPEG 1, 2 = MPEG 2, 0 = MPEG 2.5
  int layer = 0;   // 1 to 3
  int bitrateKbps = 0;
  int sampleRateHz = 0;
  int channelMode = 0; // 0 stereo, 1 joint stereo, 2 dual channel, 3 mono
  bool crcProtected = false;
  uint32_t frameBytes = 0; // header included
  uint32_t samples = 0;    // per channel
};
inline constexpr int kChannelModeDual = 2;
inline constexpr int kChannelModeMono = 3;
// False for no frame sync, a reserved version, layer or rate, and a
// free-format or invalid bitrate.
bool DecodeMpegFrameHeader(const uint8_t h[4], MpegFrameHeader &header);
bool ReadMpegFrameHeaderFrom(const ByteSource &in, int64_t position, MpegFrameHeader &header);

// The chain of whole frames from `first`: each frame header follows the one
// before at its frame length, and keeps its version, layer and sample rate.
struct Mp3FrameWalk {
  uint64_t frames = 0;
  int64_t end = 0; // where the last whole frame ends (`first` when none)
};
// Walks up to `limit` (not beyond); `frameOffsets`, when given, gets the
// offset of every frame.
Mp3FrameWalk WalkMp3Frames(const ByteSource &in, int64_t first, int64_t limit,
                           std::vector<int64_t> *frameOffsets = nullptr);

// The Xing/Info (or VBRI) header an encoder puts into the first frame of a
// stream: a frame of silence that tells decoders the stream's length, where
// to seek, and (in LAME's extension) the encoder delay and padding.
struct Mp3InfoFrame {
  enum class Kind { None, Xing, Vbri };
  Kind kind = Kind::None;
  int64_t frameOffset = 0; // the frame that holds it
  uint32_t frameBytes = 0;
  // Offsets inside the frame; 0 where the field is not there.
  uint32_t framesField = 0, bytesField = 0, tocField = 0;
  // LAME's extension: its start, and its delay and padding (samples).
  uint32_t lameTag = 0;
  uint16_t delaySamples = 0, paddingSamples = 0;
};
Mp3InfoFrame ReadMp3InfoFrame(const ByteSource &in, int64_t frameOffset);
// Offsets inside LAME's extension.
inline constexpr uint32_t kLameDelayPadding = 21;
inline constexpr uint32_t kLameMusicLength = 28;
inline constexpr uint32_t kLameMusicCrc = 32;
inline constexpr uint32_t kLameTagCrc = 34; // covers the frame up to here
inline constexpr uint32_t kLameTagBytes = 36;

// The size of a Lyrics3 tag (version 1 or 2) that ends at `end`, 0 when
// there is none.  Lyrics3 sits in front of an ID3v1 tag.
int64_t Lyrics3Size(const ByteSource &in, int64_t end);

// CRC-16 as LAME's tag uses it (polynomial 0x8005, reflected, from 0).
uint16_t Crc16(const uint8_t *data, size_t bytes, uint16_t crc = 0);

} // namespace tw::files::detail
