// Reading the RIFF/WAVE header: the chunk walk up to the data chunk.
// All offsets are 64-bit and every read is checked against the size, so a
// chunk size of up to 4 GiB near the end of a small file cannot wrap around
// or read past the end.

#include "files/FileStream.h"
#include "files/Readers_p.h"
#include "files/VkWave.h"

#include <cstring>

namespace tw::files {

namespace {

const char *WavHeaderErrorText(WavHeaderError::Kind kind) {
  switch (kind) {
  case WavHeaderError::Kind::TooSmall:
    return "WAV-Datei zu klein.";
  case WavHeaderError::Kind::NoRiff:
    return "Kein RIFF-Header.";
  case WavHeaderError::Kind::NoWave:
    return "Kein WAVE-Format.";
  case WavHeaderError::Kind::FmtTooSmall:
    return "fmt-Chunk zu klein.";
  case WavHeaderError::Kind::FmtMissing:
    return "fmt-Chunk nicht gefunden.";
  case WavHeaderError::Kind::DataMissing:
    return "data-Chunk nicht gefunden.";
  case WavHeaderError::Kind::ReadFailed:
    break;
  }
  return "Fehler beim Lesen der WAV-Datei.";
}

uint16_t Le16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t *p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint64_t kFirstChunk = 12;
constexpr uint64_t kChunkHeaderBytes = 8;
constexpr size_t kFmtFieldBytes = 16;

// Offset of the chunk behind the one whose data start at `dataStart`,
// including the pad byte of an odd-sized chunk.
uint64_t NextChunk(uint64_t dataStart, uint32_t chunkSize) {
  return dataStart + chunkSize + (chunkSize & 1u);
}

bool HasChunkHeaderAt(const detail::ByteSource &in, uint64_t pos) {
  const int64_t size = in.Size();
  return size >= 0 && pos <= static_cast<uint64_t>(size) &&
         static_cast<uint64_t>(size) - pos >= kChunkHeaderBytes;
}

} // namespace

namespace detail {

TWavHeaderInfo ReadWavHeaderFrom(const ByteSource &in) {
  TWavHeaderInfo info;
  uint8_t head[12];
  if (in.Size() < 12 || !in.ReadAt(0, head, sizeof head))
    throw WavHeaderError(WavHeaderError::Kind::TooSmall);
  if (std::memcmp(head, "RIFF", 4) != 0)
    throw WavHeaderError(WavHeaderError::Kind::NoRiff);
  if (std::memcmp(head + 8, "WAVE", 4) != 0)
    throw WavHeaderError(WavHeaderError::Kind::NoWave);
  std::memcpy(info.RiffId, head, 4);
  info.RiffSize = Le32(head + 4);
  std::memcpy(info.WaveId, head + 8, 4);

  bool formatKnown = false;
  uint64_t pos = kFirstChunk;
  while (HasChunkHeaderAt(in, pos)) {
    uint8_t chunk[kChunkHeaderBytes];
    if (!in.ReadAt(pos, chunk, sizeof chunk))
      break;
    const uint32_t chunkSize = Le32(chunk + 4);
    const uint64_t dataStart = pos + kChunkHeaderBytes;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (chunkSize < kFmtFieldBytes)
        throw WavHeaderError(WavHeaderError::Kind::FmtTooSmall);
      uint8_t fmt[kFmtFieldBytes];
      if (!in.ReadAt(dataStart, fmt, sizeof fmt))
        throw WavHeaderError(WavHeaderError::Kind::ReadFailed);
      info.FormatTag = Le16(fmt);
      info.Channels = Le16(fmt + 2);
      info.SampleRate = Le32(fmt + 4);
      info.ByteRate = Le32(fmt + 8);
      info.BlockAlign = Le16(fmt + 12);
      info.BitsPerSample = Le16(fmt + 14);
      formatKnown = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      info.DataOffset = static_cast<int64_t>(dataStart);
      info.DataSize = chunkSize;
      return info;
    }
    pos = NextChunk(dataStart, chunkSize);
  }
  throw WavHeaderError(formatKnown ? WavHeaderError::Kind::DataMissing
                                   : WavHeaderError::Kind::FmtMissing);
}

bool IsWavFileFrom(const ByteSource &in) {
  uint8_t head[12];
  if (in.Size() < 12 || !in.ReadAt(0, head, sizeof head))
    return false;
  if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
    return false;
  uint64_t pos = kFirstChunk;
  while (HasChunkHeaderAt(in, pos)) {
    uint8_t chunk[kChunkHeaderBytes];
    if (!in.ReadAt(pos, chunk, sizeof chunk))
      return false;
    if (std::memcmp(chunk, "fmt ", 4) == 0)
      return true;
    pos = NextChunk(pos + kChunkHeaderBytes, Le32(chunk + 4));
  }
  return false;
}

} // namespace detail

WavHeaderError::WavHeaderError(Kind kind)
    : std::runtime_error(WavHeaderErrorText(kind)), kind_(kind) {}

TWavHeaderInfo ReadWavHeader(FileStream &AStream) {
  const detail::FdSource in(AStream.Fd(), AStream.Size());
  TWavHeaderInfo info = detail::ReadWavHeaderFrom(in);
  if (!AStream.Seek(static_cast<uint64_t>(info.DataOffset)))
    throw WavHeaderError(WavHeaderError::Kind::ReadFailed);
  return info;
}

TWavHeaderInfo ReadWavHeader(const uint8_t *AData, size_t ASize) {
  return detail::ReadWavHeaderFrom(detail::MemorySource(AData, ASize));
}

bool IsWavFile(FileStream &AStream) {
  return detail::IsWavFileFrom(detail::FdSource(AStream.Fd(), AStream.Size()));
}

bool IsWavFile(const uint8_t *AData, size_t ASize) {
  return detail::IsWavFileFrom(detail::MemorySource(AData, ASize));
}

} // namespace tw::files
