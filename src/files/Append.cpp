// Appending a recording to an existing WAV or MP3 file, the check of a
// future append target, and the messages of their refusals.
//
// Each routine opens the target once and reads its header or tags through
// that descriptor, then copies from the same descriptor, so what was checked
// is what gets copied.  The new content is built in a temporary file and
// moved over the target (see VkWave.cpp), so a refused or failed append
// leaves the target as it was.

#include "base/PcmFormat.h"
#include "base/PosixIo.h"
#include "base/WavChunks.h"
#include "base/WavHeader.h"
#include "files/FileIo_p.h"
#include "files/FileStream.h"
#include "files/Readers_p.h"
#include "files/VkWave.h"

#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace tw::files {

namespace {

using base::kRecordingMp3BitrateKbps;
using base::kRecordingMp3SampleRateHz;

constexpr uint64_t kMaxRiffField = std::numeric_limits<uint32_t>::max();

bool SameFormat(const TWavHeaderInfo &a, const TWavHeaderInfo &b) {
  return a.SampleRate == b.SampleRate && a.ByteRate == b.ByteRate && a.FormatTag == b.FormatTag &&
         a.Channels == b.Channels && a.BlockAlign == b.BlockAlign &&
         a.BitsPerSample == b.BitsPerSample;
}

bool IsRecordingFormat(const TWavHeaderInfo &h) {
  return h.SampleRate == base::kRecordingSampleRateHz &&
         h.ByteRate == base::kRecordingBytesPerSecond && h.FormatTag == base::kWaveFormatPcm &&
         h.Channels == base::kRecordingChannels &&
         h.BlockAlign == base::kRecordingBlockAlignBytes &&
         h.BitsPerSample == base::kRecordingBitsPerSample;
}

// Opens a file that is to be read whole: only a regular file, and never so
// that the open itself could wait (a pipe without a writer, a device).
// `size` is its size then.
AppendResult OpenRegularFile(const std::string &path, base::UniqueFd &fd, int64_t &size) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0)
    return AppendResult::TargetUnreadable;
  if (!S_ISREG(st.st_mode))
    return AppendResult::TargetNotRegular;
  fd = base::OpenFile(path, O_RDONLY | O_NONBLOCK);
  if (!fd || ::fstat(fd.Get(), &st) != 0)
    return AppendResult::TargetUnreadable;
  if (!S_ISREG(st.st_mode)) // replaced meanwhile
    return AppendResult::TargetNotRegular;
  size = st.st_size;
  return size == 0 ? AppendResult::TargetEmpty : AppendResult::Ok;
}

// Why a WAV target cannot take the recording, in the words of the chunk walk;
// Ok when its header is whole.
AppendResult WavTargetProblem(const base::WavScan &scan) {
  using base::WavProblem;
  switch (scan.problem) {
  case WavProblem::None:
    return scan.DataTruncated() ? AppendResult::TargetDamaged : AppendResult::Ok;
  case WavProblem::ReadFailed:
    return AppendResult::TargetUnreadable;
  case WavProblem::EmptyFile:
    return AppendResult::TargetEmpty;
  case WavProblem::TooShort:
  case WavProblem::NotRiff:
  case WavProblem::NotWave:
    return AppendResult::TargetNotWav;
  case WavProblem::FormatMissing:
  case WavProblem::FormatTooSmall:
  case WavProblem::FormatTruncated:
  case WavProblem::DataMissing:
    break;
  }
  return AppendResult::TargetDamaged;
}

AppendResult AppendWav(FileStream &stream, const std::string &targetName) {
  const std::string target = detail::ResolveTarget(targetName).string();
  base::UniqueFd targetFd;
  int64_t targetSize = 0;
  if (const AppendResult opened = OpenRegularFile(target, targetFd, targetSize);
      opened != AppendResult::Ok)
    return opened;
  const detail::FdSource targetIn(targetFd.Get(), targetSize);
  const base::WavScan scan = base::ScanWav(targetIn);
  if (const AppendResult problem = WavTargetProblem(scan); problem != AppendResult::Ok)
    return problem;

  TWavHeaderInfo t, s;
  try {
    t = detail::ReadWavHeaderFrom(targetIn);
  } catch (const WavHeaderError &) {
    return AppendResult::TargetDamaged;
  }
  const int64_t streamSize = stream.Size();
  try {
    s = detail::ReadWavHeaderFrom(detail::FdSource(stream.Fd(), streamSize));
  } catch (const WavHeaderError &) {
    return AppendResult::SourceUnreadable;
  }

  // The target must end exactly where its data end: anything behind them
  // would end up in the middle of the sound.  (A data size larger than the
  // file was refused above as damage.)
  if (targetSize != t.DataOffset + int64_t(t.DataSize))
    return AppendResult::WavDataAfterDataChunk;
  if (!SameFormat(t, s))
    return AppendResult::WavHeaderMismatch;
  // Data ending inside a sample frame would shift every appended sample by
  // a few bytes, turning the recording into loud noise.
  if (t.BlockAlign == 0 || t.DataSize % t.BlockAlign != 0)
    return AppendResult::TargetDataMisaligned;
  if (streamSize < s.DataOffset + int64_t(s.DataSize))
    return AppendResult::SourceUnreadable;

  // Whole sample frames of the recording only, for the same reason.
  const uint64_t add = s.DataSize - s.DataSize % s.BlockAlign;
  const uint64_t newData = uint64_t(t.DataSize) + add;
  const uint64_t newFile = uint64_t(targetSize) + add;
  if (newData > kMaxRiffField || newFile < 8 || newFile - 8 > kMaxRiffField)
    return AppendResult::TooLarge;

  detail::TempFile temp;
  if (!temp.Create(target))
    return AppendResult::TempFileFailed;
  const bool written = temp.Fill([&](int fd) {
    const auto dataSizeField = static_cast<uint64_t>(t.DataOffset - 4);
    return detail::CopyRange(targetFd.Get(), 0, fd, 0, uint64_t(targetSize)) &&
           detail::CopyRange(stream.Fd(), uint64_t(s.DataOffset), fd, uint64_t(targetSize), add) &&
           base::WriteWavSizes(fd, dataSizeField, static_cast<uint32_t>(newFile - 8),
                               static_cast<uint32_t>(newData));
  });
  if (!written)
    return AppendResult::WriteFailed;
  targetFd.Reset();
  return temp.MoveOver(target) ? AppendResult::Ok : AppendResult::MoveFailed;
}

AppendResult AppendMp3(const std::string &sourceName, const std::string &targetName) {
  const std::string target = detail::ResolveTarget(targetName).string();
  base::UniqueFd sourceFd;
  int64_t sourceSize = 0;
  if (OpenRegularFile(sourceName, sourceFd, sourceSize) != AppendResult::Ok)
    return AppendResult::SourceUnreadable;
  base::UniqueFd targetFd;
  int64_t targetSize = 0;
  if (const AppendResult opened = OpenRegularFile(target, targetFd, targetSize);
      opened != AppendResult::Ok)
    return opened;
  detail::TempFile temp;
  if (!temp.Create(target))
    return AppendResult::TempFileFailed;

  const detail::FdSource sourceIn(sourceFd.Get(), sourceSize);
  const detail::FdSource targetIn(targetFd.Get(), targetSize);
  const Mp3Layout s = detail::ReadMp3LayoutFrom(sourceIn);
  if (!s.Valid)
    return AppendResult::SourceUnreadable;
  const Mp3Layout t = detail::ReadMp3LayoutFrom(targetIn);
  if (!t.Valid)
    return AppendResult::TargetNotMp3;
  int sourceBitrate, sourceRate, targetBitrate, targetRate;
  if (!detail::ReadMpegFrameInfoFrom(sourceIn, s.FirstFrameOffset, sourceBitrate, sourceRate))
    return AppendResult::SourceUnreadable;
  if (!detail::ReadMpegFrameInfoFrom(targetIn, t.FirstFrameOffset, targetBitrate, targetRate))
    return AppendResult::TargetNotMp3;
  if (sourceBitrate != kRecordingMp3BitrateKbps || sourceRate != kRecordingMp3SampleRateHz)
    return AppendResult::SourceNotRecording;
  if (targetBitrate != sourceBitrate || targetRate != sourceRate)
    return AppendResult::Mp3RateMismatch;

  // The recording's frames: from its first frame (behind its ID3v2 tag) up
  // to its trailing tags.  Starting at the first frame rather than right
  // behind the ID3v2 tag also leaves out anything that is neither tag nor
  // frame in between, and a tag that does not sit at the very start.
  const int64_t start = s.FirstFrameOffset;
  const int64_t length = s.FileSize - start - s.ApeSize - s.Id3v1Size;
  if (start < s.Id3v2Size || length <= 0 || start + length > s.FileSize)
    return AppendResult::BadLayout;
  // The target up to the end of its frames, then its APEv2 and ID3v1 tags.
  const int64_t tail = t.ApeSize + t.Id3v1Size;
  const int64_t audioEnd = t.FileSize - tail;
  if (t.Id3v2Size > audioEnd || t.FirstFrameOffset >= audioEnd || audioEnd > t.FileSize)
    return AppendResult::TargetDamaged;

  const bool written = temp.Fill([&](int fd) {
    return detail::CopyRange(targetFd.Get(), 0, fd, 0, uint64_t(audioEnd)) &&
           detail::CopyRange(sourceFd.Get(), uint64_t(start), fd, uint64_t(audioEnd),
                             uint64_t(length)) &&
           (tail == 0 || detail::CopyRange(targetFd.Get(), uint64_t(audioEnd), fd,
                                           uint64_t(audioEnd + length), uint64_t(tail)));
  });
  if (!written)
    return AppendResult::WriteFailed;
  sourceFd.Reset();
  targetFd.Reset();
  return temp.MoveOver(target) ? AppendResult::Ok : AppendResult::MoveFailed;
}

CheckResult CheckTarget(const std::string &filename, bool isWav) {
  base::UniqueFd fd;
  int64_t size = 0;
  if (OpenRegularFile(filename, fd, size) != AppendResult::Ok)
    return CheckResult::LoadFailed;
  const detail::FdSource in(fd.Get(), size);
  if (isWav) {
    if (!detail::IsWavFileFrom(in))
      return CheckResult::LoadFailed;
    TWavHeaderInfo h;
    try {
      h = detail::ReadWavHeaderFrom(in);
    } catch (const WavHeaderError &) {
      return CheckResult::LoadFailed;
    }
    if (h.DataSize == 0)
      return CheckResult::LoadFailed;
    return IsRecordingFormat(h) ? CheckResult::Ok : CheckResult::WavFormatMismatch;
  }
  const Mp3Layout layout = detail::ReadMp3LayoutFrom(in);
  int bitrate, sampleRate;
  if (!layout.Valid ||
      !detail::ReadMpegFrameInfoFrom(in, layout.FirstFrameOffset, bitrate, sampleRate))
    return CheckResult::LoadFailed;
  return bitrate == kRecordingMp3BitrateKbps && sampleRate == kRecordingMp3SampleRateHz
             ? CheckResult::Ok
             : CheckResult::Mp3FormatMismatch;
}

std::string WithName(const char *pattern, const std::string &filename) {
  std::string text = pattern;
  const auto at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, filename);
  return text;
}

std::string RateMessage(const char *pattern, const std::string &filename) {
  std::string text = WithName(pattern, filename);
  text += "\rBenötigt: Bitrate " + std::to_string(kRecordingMp3BitrateKbps) + ", Samplerate " +
          std::to_string(kRecordingMp3SampleRateHz) + "\rDie Datei kann nicht angehängt werden.";
  return text;
}

} // namespace

CheckResult CheckAppendTarget(const std::string &AFilename, bool AIsWav) {
  try {
    return CheckTarget(AFilename, AIsWav);
  } catch (...) {
    return CheckResult::LoadFailed;
  }
}

AppendResult AppendWavFile(FileStream *AStream, const std::string &ATarget) {
  if (!AStream || !AStream->IsOpen())
    return AppendResult::NoStream;
  const int64_t position = AStream->Position();
  AppendResult result;
  try {
    result = AppendWav(*AStream, ATarget);
  } catch (...) {
    result = AppendResult::WriteFailed;
  }
  if (position >= 0)
    AStream->Seek(static_cast<uint64_t>(position));
  return result;
}

AppendResult AppendMp3File(const std::string &ASource, const std::string &ATarget) {
  try {
    return AppendMp3(ASource, ATarget);
  } catch (...) {
    return AppendResult::WriteFailed;
  }
}

std::string CheckMessage(CheckResult AResult, const std::string &AFilename) {
  switch (AResult) {
  case CheckResult::Ok:
    return {};
  case CheckResult::WavFormatMismatch:
    return WithName("Der Wave-Header von \"%s\" stimmt nicht mit der Vorgabe überein!\r"
                    "Die Datei kann nicht angehängt werden.",
                    AFilename);
  case CheckResult::Mp3FormatMismatch:
    return RateMessage("Die Bit- und Samplerate von \"%s\" stimmt nicht mit der Vorgabe überein!",
                       AFilename);
  case CheckResult::LoadFailed:
    return WithName("Die Datei \"%s\" konnte nicht geladen werden!", AFilename);
  }
  return {};
}

std::string AppendMessage(AppendResult AResult, const std::string &AFilename) {
  switch (AResult) {
  case AppendResult::WavDataAfterDataChunk:
    return WithName("Die WAV-Datei \"%s\" enthält nach dem data-Chunk noch weitere Daten/Chunks.\r"
                    "Anfügen ist aus Sicherheitsgründen nicht möglich.",
                    AFilename);
  case AppendResult::WavHeaderMismatch:
    return WithName("Der Wave-Header von \"%s\" stimmt nicht mit der Aufnahme überein!\r"
                    "Die Datei kann nicht angehängt werden.",
                    AFilename);
  case AppendResult::Mp3RateMismatch:
    return RateMessage("Die Bit- und Samplerate von \"%s\" stimmt nicht mit der Aufnahme überein!",
                       AFilename);
  case AppendResult::Mp3FormatMismatch:
    return WithName("Das MP3-Format von \"%s\" stimmt nicht mit der Aufnahme überein!\r"
                    "Benötigt: MPEG-1 Layer III, Stereo\rDie Datei kann nicht angehängt werden.",
                    AFilename);
  case AppendResult::Mp3TrailingData:
    return WithName("Die MP3-Datei \"%s\" enthält nach dem letzten Frame noch Daten, die weder "
                    "Frames noch bekannte Tags sind.\rAnfügen ist aus Sicherheitsgründen nicht "
                    "möglich.",
                    AFilename);
  case AppendResult::TargetNotRegular:
    return WithName("\"%s\" ist keine gewöhnliche Datei, sondern ein Ordner, ein Gerät oder eine "
                    "Pipe!\rDie Datei kann nicht angehängt werden.",
                    AFilename);
  case AppendResult::TargetUnreadable:
    return WithName("Die Datei \"%s\" kann nicht gelesen werden!\rDie Datei kann nicht angehängt "
                    "werden.",
                    AFilename);
  case AppendResult::TargetEmpty:
    return WithName("Die Datei \"%s\" ist leer!\rDie Datei kann nicht angehängt werden.",
                    AFilename);
  case AppendResult::TargetNotWav:
    return WithName("Die Datei \"%s\" ist keine WAV-Datei!\rDie Datei kann nicht angehängt "
                    "werden.",
                    AFilename);
  case AppendResult::TargetNotMp3:
    return WithName("Die Datei \"%s\" ist keine MP3-Datei!\rDie Datei kann nicht angehängt "
                    "werden.",
                    AFilename);
  case AppendResult::TargetDamaged:
  case AppendResult::TargetDataMisaligned:
    return WithName("Die Datei \"%s\" ist beschädigt oder unvollständig!\rDie Datei kann nicht "
                    "angehängt werden.",
                    AFilename);
  default:
    return {};
  }
}

} // namespace tw::files
