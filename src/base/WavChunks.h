#pragma once
// The one walk over the chunks of a RIFF/WAVE file, used wherever the
// program reads a WAV header: to play a file, to check and append to a
// target, and in the fuzzers.
//
// The walk starts behind "RIFF", size and "WAVE" (offset 12) and goes from
// chunk header to chunk header (a chunk of odd size is followed by a pad
// byte) until it has seen the first "fmt " and the first "data" chunk, in
// either order, or until the file ends.  All offsets are 64-bit and every
// read is checked against the size, so a size field of up to 4 GiB near the
// end of a small file cannot wrap around or read past the end.  The RIFF
// size field is reported but not trusted: recordings in progress and
// streamed files often carry 0 or a stale value there.

#include "base/ByteSource.h"

#include <cstdint>

namespace tw::base {

// Why the bytes are no usable WAV file; the first reason in this order.
enum class WavProblem {
  None,            // "RIFF"/"WAVE" with a complete "fmt " and a "data" chunk
  ReadFailed,      // the bytes could not be read (an I/O error)
  EmptyFile,       // no bytes at all
  TooShort,        // fewer than the 12 bytes of "RIFF", size and "WAVE"
  NotRiff,         // does not start with "RIFF": no WAV file
  NotWave,         // a RIFF file of another form ("AVI ", ...)
  FormatMissing,   // no "fmt " chunk on the walk
  FormatTooSmall,  // the "fmt " chunk claims fewer than 16 bytes: damaged
  FormatTruncated, // the file ends inside the "fmt " fields: cut off
  DataMissing,     // a format but no "data" chunk on the walk
};

// How the walk ended.
enum class WavWalkEnd {
  BothFound, // the first "fmt " and the first "data" chunk were seen
  FileEnd,   // the last chunk ended where the file ends (a missing final pad byte allowed)
  HeaderCut, // 1 to 7 bytes were left: the file ends inside a chunk header
  ChunkCut,  // a chunk claims more bytes than the file holds: cut off or damaged
  NotWalked, // the RIFF header was missing, or a read failed
};

// Where a chunk lies.
struct WavChunkPlace {
  bool found = false;
  uint64_t headerOffset = 0; // its 8-byte header (id, size)
  uint64_t bodyOffset = 0;   // its first content byte
  uint32_t sizeField = 0;    // its size as written
  uint64_t presentBytes = 0; // how many of those the file holds
};

// The fields of the first "fmt " chunk; zero where they could not be read.
struct WavFormatFields {
  uint16_t formatTag = 0;
  uint16_t channels = 0;
  uint32_t sampleRateHz = 0;
  uint32_t byteRate = 0; // bytes per second
  uint16_t blockAlignBytes = 0;
  uint16_t bitsPerSample = 0;
  // WAVE_FORMAT_EXTENSIBLE: the plain format tag that starts its sub-format
  // GUID; 0 for other tags or when the extension is cut short.
  uint16_t subFormatTag = 0;

  // The tag that says what the samples are: the sub-format's for
  // WAVE_FORMAT_EXTENSIBLE, else the format tag.
  uint16_t SampleTag() const;
};

struct WavScan {
  WavProblem problem = WavProblem::ReadFailed;
  WavWalkEnd walkEnd = WavWalkEnd::NotWalked;
  int64_t fileBytes = -1;
  uint32_t riffSizeField = 0; // as written; 0 before the RIFF header was read
  WavChunkPlace format;
  WavFormatFields fields; // complete when format.found and `problem` comes after FormatTruncated
  WavChunkPlace data;

  bool DataBeforeFormat() const {
    return data.found && format.found && data.headerOffset < format.headerOffset;
  }
  // The data chunk claims more than the file holds (cut off, damaged, or a
  // recording whose header has not been updated yet).
  bool DataTruncated() const { return data.found && data.presentBytes < data.sizeField; }
  // A data chunk with no sound in the file.
  bool DataEmpty() const { return data.found && data.presentBytes == 0; }
  // The data bytes the file holds, cut to whole blocks (one sample of every
  // channel); 0 without a data chunk or a block size.
  uint64_t WholeBlockDataBytes() const;
};

// Walks `in` from its start.  Never throws; reads only inside `in`.
WavScan ScanWav(const ByteSource &in);

} // namespace tw::base
