// ReadWavHeader and IsWavFile: the answers of the shared chunk walk
// (base/WavChunks.h) in the terms of this folder's interface.

#include "base/WavChunks.h"
#include "files/FileStream.h"
#include "files/Readers_p.h"
#include "files/VkWave.h"

#include <cstring>

namespace tw::files {

namespace {

// Maps each kind to its German text; ReadFailed, and any value outside the listed kinds, gets the
// general reading-error text.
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

} // namespace

namespace detail {

// Turns the scan's problem into a WavHeaderError: an empty or too-short stream both become
// TooSmall, and wrong RIFF or WAVE ids are reported before anything about chunks.
TWavHeaderInfo ReadWavHeaderFrom(const ByteSource &in) {
  using base::WavProblem;
  const base::WavScan scan = base::ScanWav(in);
  switch (scan.problem) {
  case WavProblem::EmptyFile:
  case WavProblem::TooShort:
    throw WavHeaderError(WavHeaderError::Kind::TooSmall);
  case WavProblem::NotRiff:
    throw WavHeaderError(WavHeaderError::Kind::NoRiff);
  case WavProblem::NotWave:
    throw WavHeaderError(WavHeaderError::Kind::NoWave);
  default:
    break;
  }
  // The header ends at the first data chunk: a format chunk behind it is
  // not looked at, and the format stays unknown (all zero).
  const bool formatFirst = scan.format.found && !scan.DataBeforeFormat();
  // Format-chunk problems count only when that chunk came before the data chunk. A too-small chunk
  // gives FmtTooSmall; a cut-off chunk or a failed read gives ReadFailed.
  if (formatFirst) {
    if (scan.problem == WavProblem::FormatTooSmall)
      throw WavHeaderError(WavHeaderError::Kind::FmtTooSmall);
    if (scan.problem == WavProblem::FormatTruncated || scan.problem == WavProblem::ReadFailed)
      throw WavHeaderError(WavHeaderError::Kind::ReadFailed);
  }
  // Without a data chunk, a failed read wins. Otherwise the error is DataMissing when a usable
  // format chunk was seen, and FmtMissing when none was.
  if (!scan.data.found) {
    if (scan.problem == WavProblem::ReadFailed)
      throw WavHeaderError(WavHeaderError::Kind::ReadFailed);
    throw WavHeaderError(formatFirst ? WavHeaderError::Kind::DataMissing
                                     : WavHeaderError::Kind::FmtMissing);
  }

  // The ids are written as constants because the scan already rejected streams whose ids differ.
  TWavHeaderInfo info;
  std::memcpy(info.RiffId, "RIFF", 4);
  info.RiffSize = scan.riffSizeField;
  std::memcpy(info.WaveId, "WAVE", 4);
  if (formatFirst) {
    info.FormatTag = scan.fields.formatTag;
    info.Channels = scan.fields.channels;
    info.SampleRate = scan.fields.sampleRateHz;
    info.ByteRate = scan.fields.byteRate;
    info.BlockAlign = scan.fields.blockAlignBytes;
    info.BitsPerSample = scan.fields.bitsPerSample;
  }
  info.DataOffset = static_cast<int64_t>(scan.data.bodyOffset);
  // The size field is passed on as written, not checked against the stream's length.
  info.DataSize = scan.data.sizeField;
  return info;
}

// Only a found format chunk is needed: a missing data chunk or a later problem does not make this
// false.
bool IsWavFileFrom(const ByteSource &in) { return base::ScanWav(in).format.found; }

} // namespace detail

WavHeaderError::WavHeaderError(Kind kind)
    : std::runtime_error(WavHeaderErrorText(kind)), kind_(kind) {}

TWavHeaderInfo ReadWavHeader(FileStream &AStream) {
  const detail::FdSource in(AStream.Fd(), AStream.Size());
  TWavHeaderInfo info = detail::ReadWavHeaderFrom(in);
  // A failed seek is reported as a read failure, so the caller gets the same exception type as for
  // header errors.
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
