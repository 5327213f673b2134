// The frames of an MPEG audio stream, the info frame an encoder puts at its
// start, and the Lyrics3 tag: what an MP3 append must know beyond the tag
// sizes, to join two streams that play through as one.

#include "files/Readers_p.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tw::files::detail {

namespace {

// Read ahead in blocks, so that a long stream is walked in few reads.
constexpr size_t kWalkBlockBytes = size_t(1) << 20;
// What is read of a first frame to find its info header: the Xing fields
// and LAME's extension lie in its first 200 bytes.
constexpr size_t kInfoFrameReadBytes = 512;
constexpr uint32_t kXingFrames = 0x1, kXingBytes = 0x2, kXingToc = 0x4, kXingQuality = 0x8;
constexpr uint32_t kXingTocBytes = 100;
constexpr uint32_t kVbriOffset = 36;                  // fixed: behind the header and 32 bytes
constexpr int64_t kLyrics3v1MaxBytes = 5100 + 11 + 9; // text, "LYRICSBEGIN", "LYRICSEND"
constexpr int64_t kLyrics3v2TrailerBytes = 6 + 9;     // size digits, "LYRICS200"

uint32_t LoadBe32(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

bool Is(const uint8_t *p, std::string_view text) {
  return std::memcmp(p, text.data(), text.size()) == 0;
}

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
  std::array<uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    uint16_t crc = static_cast<uint16_t>(i);
    for (int bit = 0; bit < 8; ++bit)
      crc =
          (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    table[i] = crc;
  }
  return table;
}
constexpr std::array<uint16_t, 256> kCrc16Table = MakeCrc16Table();

// Reads `in` in blocks for a walk from front to back.
class BlockReader {
public:
  BlockReader(const ByteSource &in, int64_t limit)
      : in_(in), limit_(limit), block_(kWalkBlockBytes) {}

  // The 4 bytes at `position` (below the limit), or null.
  const uint8_t *Header(int64_t position) {
    if (position < 0 || position + 4 > limit_)
      return nullptr;
    if (position < start_ || position + 4 > start_ + filled_) {
      const auto bytes =
          static_cast<size_t>(std::min<int64_t>(int64_t(block_.size()), limit_ - position));
      if (!in_.ReadAt(static_cast<uint64_t>(position), block_.data(), bytes))
        return nullptr;
      start_ = position;
      filled_ = int64_t(bytes);
    }
    return block_.data() + (position - start_);
  }

private:
  const ByteSource &in_;
  int64_t limit_;
  std::vector<uint8_t> block_;
  int64_t start_ = 0, filled_ = 0;
};

} // namespace

Mp3FrameWalk WalkMp3Frames(const ByteSource &in, int64_t first, int64_t limit,
                           std::vector<int64_t> *frameOffsets) {
  Mp3FrameWalk walk;
  walk.end = first;
  limit = std::min(limit, in.Size());
  if (first < 0 || first >= limit)
    return walk;
  BlockReader reader(in, limit);
  MpegFrameHeader firstHeader;
  int64_t position = first;
  for (;;) {
    const uint8_t *bytes = reader.Header(position);
    MpegFrameHeader header;
    if (!bytes || !DecodeMpegFrameHeader(bytes, header))
      break;
    // One stream keeps its version, layer and sample rate; a header that
    // does not is a chance pattern in other bytes.
    if (walk.frames == 0)
      firstHeader = header;
    else if (header.version != firstHeader.version || header.layer != firstHeader.layer ||
             header.sampleRateHz != firstHeader.sampleRateHz)
      break;
    if (header.frameBytes < 4 || position + int64_t(header.frameBytes) > limit)
      break;
    if (frameOffsets)
      frameOffsets->push_back(position);
    ++walk.frames;
    position += header.frameBytes;
    walk.end = position;
  }
  return walk;
}

Mp3InfoFrame ReadMp3InfoFrame(const ByteSource &in, int64_t frameOffset) {
  Mp3InfoFrame info;
  MpegFrameHeader header;
  if (!ReadMpegFrameHeaderFrom(in, frameOffset, header) || header.layer != 3)
    return info;
  const int64_t available = in.Size() - frameOffset;
  const auto bytes = static_cast<uint32_t>(
      std::min<int64_t>({int64_t(header.frameBytes), int64_t(kInfoFrameReadBytes), available}));
  std::array<uint8_t, kInfoFrameReadBytes> frame{};
  if (bytes < header.frameBytes && int64_t(header.frameBytes) > available)
    return info; // a cut-off frame holds no header worth trusting
  if (!in.ReadAt(static_cast<uint64_t>(frameOffset), frame.data(), bytes))
    return info;
  const bool mono = header.channelMode == kChannelModeMono;
  const uint32_t sideInfo = header.version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
  uint32_t at = 4 + (header.crcProtected ? 2 : 0) + sideInfo;
  if (at + 8 <= bytes && (Is(&frame[at], "Xing") || Is(&frame[at], "Info"))) {
    const uint32_t flags = LoadBe32(&frame[at + 4]);
    at += 8;
    Mp3InfoFrame xing;
    xing.kind = Mp3InfoFrame::Kind::Xing;
    xing.frameOffset = frameOffset;
    xing.frameBytes = header.frameBytes;
    if (flags & kXingFrames) {
      xing.framesField = at;
      at += 4;
    }
    if (flags & kXingBytes) {
      xing.bytesField = at;
      at += 4;
    }
    if (flags & kXingToc) {
      xing.tocField = at;
      at += kXingTocBytes;
    }
    if (flags & kXingQuality)
      at += 4;
    if (at > bytes)
      return info; // fields beyond the frame: not a header of ours to change
    if (at + kLameTagBytes <= bytes &&
        (Is(&frame[at], "LAME") || Is(&frame[at], "Lavf") || Is(&frame[at], "Lavc"))) {
      xing.lameTag = at;
      const uint8_t *dp = &frame[at + kLameDelayPadding];
      xing.delaySamples = static_cast<uint16_t>(dp[0] << 4 | dp[1] >> 4);
      xing.paddingSamples = static_cast<uint16_t>((dp[1] & 0x0F) << 8 | dp[2]);
    }
    return xing;
  }
  if (kVbriOffset + 4 <= bytes && Is(&frame[kVbriOffset], "VBRI")) {
    info.kind = Mp3InfoFrame::Kind::Vbri;
    info.frameOffset = frameOffset;
    info.frameBytes = header.frameBytes;
  }
  return info;
}

int64_t Lyrics3Size(const ByteSource &in, int64_t end) {
  if (end > in.Size())
    return 0;
  // Version 2: "LYRICSBEGIN" ... six digits of its size, "LYRICS200".
  if (end >= kLyrics3v2TrailerBytes + 11) {
    uint8_t trailer[kLyrics3v2TrailerBytes];
    if (in.ReadAt(uint64_t(end - kLyrics3v2TrailerBytes), trailer, sizeof trailer) &&
        Is(trailer + 6, "LYRICS200") &&
        std::all_of(trailer, trailer + 6, [](uint8_t c) { return c >= '0' && c <= '9'; })) {
      int64_t size = 0;
      for (int i = 0; i < 6; ++i)
        size = size * 10 + (trailer[i] - '0');
      const int64_t start = end - kLyrics3v2TrailerBytes - size;
      uint8_t begin[11];
      if (size >= 11 && start >= 0 && in.ReadAt(uint64_t(start), begin, sizeof begin) &&
          Is(begin, "LYRICSBEGIN"))
        return end - start;
    }
  }
  // Version 1: "LYRICSBEGIN" ... "LYRICSEND", at most 5100 bytes between.
  if (end >= 20) {
    uint8_t trailer[9];
    if (in.ReadAt(uint64_t(end - 9), trailer, sizeof trailer) && Is(trailer, "LYRICSEND")) {
      const int64_t from = std::max<int64_t>(0, end - kLyrics3v1MaxBytes);
      std::vector<uint8_t> window(static_cast<size_t>(end - 9 - from));
      if (in.ReadAt(uint64_t(from), window.data(), window.size())) {
        const std::string_view text(reinterpret_cast<const char *>(window.data()), window.size());
        const auto at = text.rfind("LYRICSBEGIN");
        if (at != std::string_view::npos)
          return end - (from + int64_t(at));
      }
    }
  }
  return 0;
}

uint16_t Crc16(const uint8_t *data, size_t bytes, uint16_t crc) {
  for (size_t i = 0; i < bytes; ++i)
    crc = static_cast<uint16_t>((crc >> 8) ^ kCrc16Table[(crc ^ data[i]) & 0xFF]);
  return crc;
}

} // namespace tw::files::detail
