/*
 * The chunks of a RIFF/WAVE source are walked from offset 12, one header to the next. The first
 * "fmt " and the first "data" chunk are recorded through PlaceOf, and the fields of the format
 * chunk are read as soon as it is met. The walk stops when both are found, the bytes end, or a
 * chunk claims more than is present. ProblemOf then turns what was found into the first problem in
 * the enum's order. Any read failure returns at once, leaving the ReadFailed/NotWalked defaults or
 * whatever was set before it.
 */
#include "base/WavChunks.h"

#include "base/LittleEndian.h"
#include "base/PcmFormat.h"

#include <algorithm>
#include <cstring>

namespace tw::base {

namespace {

constexpr uint64_t kRiffHeaderBytes = 12; // "RIFF", size, "WAVE"
constexpr uint64_t kChunkHeaderBytes = 8; // id, size
constexpr uint32_t kFormatFieldBytes = 16;
constexpr uint32_t kExtensibleFieldBytes = 26; // up to the sub-format's tag
// The most of the format body ever read; the sub-format tag at byte 24 needs the first 26.
constexpr uint32_t kFormatReadBytes = 40;

bool IdIs(const uint8_t *id, const char (&name)[5]) { return std::memcmp(id, name, 4) == 0; }

WavChunkPlace PlaceOf(uint64_t headerOffset, uint32_t sizeField, uint64_t fileBytes) {
  WavChunkPlace place;
  place.found = true;
  place.headerOffset = headerOffset;
  place.bodyOffset = headerOffset + kChunkHeaderBytes;
  place.sizeField = sizeField;
  // The walk only calls this with at least 8 bytes left, so bodyOffset never passes fileBytes. For
  // a 100-byte file with a header at 90 and a size field of 1000, presentBytes is 100 - 98 = 2.
  place.presentBytes = std::min<uint64_t>(sizeField, fileBytes - place.bodyOffset);
  return place;
}

// Reads the fields of the "fmt " chunk at `place`.  False only on a read
// error; fields the chunk does not (completely) hold stay zero.
bool ReadFormatFields(const ByteSource &in, const WavChunkPlace &place, WavFormatFields &f) {
  // Reads no more than the chunk claims, the file holds, or the buffer takes. Below 16 bytes the
  // fields stay zero, and ProblemOf reports FormatTooSmall or FormatTruncated.
  const auto bytes = static_cast<size_t>(
      std::min<uint64_t>({place.sizeField, place.presentBytes, uint64_t(kFormatReadBytes)}));
  if (bytes < kFormatFieldBytes)
    return true;
  uint8_t b[kFormatReadBytes] = {};
  if (!in.ReadAt(place.bodyOffset, b, bytes))
    return false;
  f.formatTag = LoadLe16(b);
  f.channels = LoadLe16(b + 2);
  f.sampleRateHz = LoadLe32(b + 4);
  f.byteRate = LoadLe32(b + 8);
  f.blockAlignBytes = LoadLe16(b + 12);
  f.bitsPerSample = LoadLe16(b + 14);
  // A cut extension leaves subFormatTag at 0, so SampleTag then yields 0.
  if (f.formatTag == kWaveFormatExtensible && bytes >= kExtensibleFieldBytes)
    f.subFormatTag = LoadLe16(b + 24);
  return true;
}

// The checks run in the enum's order, so a damaged format is reported before a missing data chunk.
WavProblem ProblemOf(const WavScan &s, bool formatComplete) {
  if (!s.format.found)
    return WavProblem::FormatMissing;
  if (s.format.sizeField < kFormatFieldBytes)
    return WavProblem::FormatTooSmall;
  if (!formatComplete)
    return WavProblem::FormatTruncated;
  if (!s.data.found)
    return WavProblem::DataMissing;
  return WavProblem::None;
}

} // namespace

uint16_t WavFormatFields::SampleTag() const {
  return formatTag == kWaveFormatExtensible ? subFormatTag : formatTag;
}

uint64_t WavScan::WholeBlockDataBytes() const {
  if (!data.found || fields.blockAlignBytes == 0)
    return 0;
  // The presentBytes are rounded down to whole blocks; for example, 10 bytes with blocks of 4 give
  // 8.
  return data.presentBytes - data.presentBytes % fields.blockAlignBytes;
}

WavScan ScanWav(const ByteSource &in) {
  WavScan s;
  s.fileBytes = in.Size();
  // A negative size leaves problem ReadFailed and walkEnd NotWalked.
  if (s.fileBytes < 0)
    return s; // ReadFailed
  const auto size = static_cast<uint64_t>(s.fileBytes);
  if (size == 0) {
    s.problem = WavProblem::EmptyFile;
    return s;
  }
  uint8_t head[kRiffHeaderBytes];
  if (size < kRiffHeaderBytes) {
    s.problem = WavProblem::TooShort;
    return s;
  }
  if (!in.ReadAt(0, head, sizeof head))
    return s;
  if (!IdIs(head, "RIFF")) {
    s.problem = WavProblem::NotRiff;
    return s;
  }
  s.riffSizeField = LoadLe32(head + 4);
  if (!IdIs(head + 8, "WAVE")) {
    s.problem = WavProblem::NotWave;
    return s;
  }

  bool formatComplete = false;
  uint64_t pos = kRiffHeaderBytes;
  for (;;) {
    // A missing final pad byte can leave pos one past the end; that still counts as FileEnd.
    if (pos >= size) {
      s.walkEnd = WavWalkEnd::FileEnd;
      break;
    }
    if (size - pos < kChunkHeaderBytes) {
      s.walkEnd = WavWalkEnd::HeaderCut;
      break;
    }
    uint8_t chunk[kChunkHeaderBytes];
    if (!in.ReadAt(pos, chunk, sizeof chunk))
      return s; // ReadFailed, NotWalked
    const WavChunkPlace place = PlaceOf(pos, LoadLe32(chunk + 4), size);
    // Later "fmt " or "data" chunks are skipped like any other chunk.
    if (IdIs(chunk, "fmt ") && !s.format.found) {
      s.format = place;
      if (!ReadFormatFields(in, place, s.fields))
        return s;
      // The format is complete only when it both claims and holds the 16 fields.
      formatComplete =
          place.sizeField >= kFormatFieldBytes && place.presentBytes >= kFormatFieldBytes;
    } else if (IdIs(chunk, "data") && !s.data.found) {
      s.data = place;
    }
    if (s.format.found && s.data.found) {
      s.walkEnd = WavWalkEnd::BothFound;
      break;
    }
    // A cut chunk ends the walk even while one of the two is unseen, so a data chunk cut short
    // before any "fmt " gives FormatMissing.
    if (place.presentBytes < place.sizeField) {
      s.walkEnd = WavWalkEnd::ChunkCut;
      break;
    }
    // Chunks are padded to an even size; the pad byte of the last chunk
    // may be missing (then pos is one past the end).
    pos = place.bodyOffset + place.sizeField + (place.sizeField & 1u);
  }
  s.problem = ProblemOf(s, formatComplete);
  return s;
}

} // namespace tw::base
