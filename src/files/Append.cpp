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

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <vector>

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

// Stereo and joint stereo are both two channels a decoder takes frame by
// frame; mono and dual channel are streams of another kind.
int ChannelKind(const detail::MpegFrameHeader &h) {
  return h.channelMode == detail::kChannelModeMono || h.channelMode == detail::kChannelModeDual
             ? h.channelMode
             : 0;
}

void StoreBe32(uint8_t *p, uint64_t value) {
  const auto v = static_cast<uint32_t>(std::min<uint64_t>(value, kMaxRiffField));
  p[0] = uint8_t(v >> 24);
  p[1] = uint8_t(v >> 16);
  p[2] = uint8_t(v >> 8);
  p[3] = uint8_t(v);
}

// The frames of the joined stream after its info frame, for the seek
// table: the target's behind its info frame, then the recording's.
struct JoinedFrames {
  const std::vector<int64_t> &target; // target.front() is the info frame
  const std::vector<int64_t> &source;
  size_t sourceFirst;  // the recording's first frame that is copied
  int64_t sourceShift; // new offset = old offset + sourceShift
  size_t Count() const { return target.size() - 1 + source.size() - sourceFirst; }
  int64_t Offset(size_t j) const {
    return j + 1 < target.size() ? target[j + 1]
                                 : source[sourceFirst + (j + 1 - target.size())] + sourceShift;
  }
};

// Brings the target's info frame (in the new file `fd`, at `info`) up to
// date for the joined stream ending at `musicEnd`: frame and byte counts,
// the seek table, and LAME's padding, music length and checksums.
bool UpdateInfoFrame(int fd, const detail::Mp3InfoFrame &info, const JoinedFrames &frames,
                     int64_t musicEnd, uint16_t paddingSamples) {
  std::vector<uint8_t> frame(info.frameBytes);
  if (!base::ReadAllAt(fd, uint64_t(info.frameOffset), frame.data(), frame.size()))
    return false;
  const uint64_t count = frames.Count();
  const int64_t totalBytes = musicEnd - info.frameOffset;
  if (info.framesField)
    StoreBe32(&frame[info.framesField], count);
  if (info.bytesField)
    StoreBe32(&frame[info.bytesField], uint64_t(totalBytes));
  if (info.tocField && count > 0 && totalBytes > 0) {
    // Entry i: where i % of the playing time begins, in 256ths of the bytes.
    for (uint64_t i = 0; i < 100; ++i) {
      const int64_t at = frames.Offset(size_t(i * count / 100)) - info.frameOffset;
      frame[info.tocField + i] = uint8_t(std::min<int64_t>(255, at * 256 / totalBytes));
    }
  }
  if (info.lameTag) {
    // The stream now ends with the recording: its padding is the one to drop.
    uint8_t *dp = &frame[info.lameTag + detail::kLameDelayPadding];
    dp[1] = uint8_t((dp[1] & 0xF0) | ((paddingSamples >> 8) & 0x0F));
    dp[2] = uint8_t(paddingSamples);
    StoreBe32(&frame[info.lameTag + detail::kLameMusicLength], uint64_t(totalBytes));
    uint16_t crc = 0;
    std::vector<uint8_t> block(size_t(1) << 20);
    for (int64_t at = info.frameOffset + info.frameBytes; at < musicEnd;) {
      const auto n = static_cast<size_t>(std::min<int64_t>(int64_t(block.size()), musicEnd - at));
      if (!base::ReadAllAt(fd, uint64_t(at), block.data(), n))
        return false;
      crc = detail::Crc16(block.data(), n, crc);
      at += int64_t(n);
    }
    frame[info.lameTag + detail::kLameMusicCrc] = uint8_t(crc >> 8);
    frame[info.lameTag + detail::kLameMusicCrc + 1] = uint8_t(crc);
    const uint16_t tagCrc = detail::Crc16(frame.data(), info.lameTag + detail::kLameTagCrc);
    frame[info.lameTag + detail::kLameTagCrc] = uint8_t(tagCrc >> 8);
    frame[info.lameTag + detail::kLameTagCrc + 1] = uint8_t(tagCrc);
  }
  return base::WriteAllAt(fd, uint64_t(info.frameOffset), frame.data(), frame.size());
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
  detail::MpegFrameHeader sh, th;
  if (!detail::ReadMpegFrameHeaderFrom(sourceIn, s.FirstFrameOffset, sh))
    return AppendResult::SourceUnreadable;
  if (!detail::ReadMpegFrameHeaderFrom(targetIn, t.FirstFrameOffset, th))
    return AppendResult::TargetNotMp3;
  if (sh.bitrateKbps != kRecordingMp3BitrateKbps || sh.sampleRateHz != kRecordingMp3SampleRateHz)
    return AppendResult::SourceNotRecording;
  if (th.bitrateKbps != sh.bitrateKbps || th.sampleRateHz != sh.sampleRateHz)
    return AppendResult::Mp3RateMismatch;
  // Frames of another version, layer or kind of channels in the middle of a
  // stream stop most players there.
  if (th.version != sh.version || th.layer != sh.layer || ChannelKind(th) != ChannelKind(sh))
    return AppendResult::Mp3FormatMismatch;

  // The recording's frames: from its first frame (behind its ID3v2 tag) up
  // to its trailing tags, every byte a frame.  Its own info frame describes
  // the recording alone and is left out.
  int64_t sourceEnd = s.FileSize - s.ApeSize - s.Id3v1Size;
  if (s.FirstFrameOffset < s.Id3v2Size || sourceEnd <= s.FirstFrameOffset)
    return AppendResult::BadLayout;
  sourceEnd -= detail::Lyrics3Size(sourceIn, sourceEnd);
  std::vector<int64_t> sourceFrames;
  const detail::Mp3FrameWalk sourceWalk =
      detail::WalkMp3Frames(sourceIn, s.FirstFrameOffset, sourceEnd, &sourceFrames);
  if (sourceWalk.frames == 0 || sourceWalk.end != sourceEnd)
    return AppendResult::BadLayout;
  const detail::Mp3InfoFrame sourceInfo = detail::ReadMp3InfoFrame(sourceIn, s.FirstFrameOffset);
  const size_t sourceFirst = sourceInfo.kind == detail::Mp3InfoFrame::Kind::None ? 0 : 1;
  if (sourceFirst >= sourceFrames.size())
    return AppendResult::BadLayout; // nothing but the info frame
  const int64_t start = sourceFrames[sourceFirst];
  const int64_t length = sourceEnd - start;

  // The target up to the end of its frames, then its Lyrics3, APEv2 and
  // ID3v1 tags.  Anything else behind its last frame would sit in the
  // middle of the joined stream, where players stop or stumble.
  const int64_t tagsStart = t.FileSize - t.ApeSize - t.Id3v1Size;
  if (t.Id3v2Size > tagsStart || t.FirstFrameOffset >= tagsStart || tagsStart > t.FileSize)
    return AppendResult::TargetDamaged;
  const int64_t audioEnd = tagsStart - detail::Lyrics3Size(targetIn, tagsStart);
  if (t.FirstFrameOffset >= audioEnd)
    return AppendResult::TargetDamaged;
  std::vector<int64_t> targetFrames;
  const detail::Mp3FrameWalk targetWalk =
      detail::WalkMp3Frames(targetIn, t.FirstFrameOffset, audioEnd, &targetFrames);
  if (targetWalk.frames == 0)
    return AppendResult::TargetNotMp3;
  if (targetWalk.end != audioEnd)
    return AppendResult::Mp3TrailingData;
  const detail::Mp3InfoFrame targetInfo = detail::ReadMp3InfoFrame(targetIn, t.FirstFrameOffset);
  // A VBRI header (another encoder's) is not brought up to date but left
  // out: without it players count the frames themselves.
  const bool dropInfo = targetInfo.kind == detail::Mp3InfoFrame::Kind::Vbri;
  const int64_t dropped = dropInfo ? targetInfo.frameBytes : 0;
  const int64_t kept = dropInfo ? t.FirstFrameOffset : audioEnd;
  const int64_t keepFrom = t.FirstFrameOffset + dropped;
  const int64_t newAudioEnd = audioEnd - dropped + length;

  const bool written = temp.Fill([&](int fd) {
    uint64_t out = 0;
    auto copy = [&](int in, int64_t from, int64_t bytes) {
      const bool ok = bytes <= 0 || detail::CopyRange(in, uint64_t(from), fd, out, uint64_t(bytes));
      out += uint64_t(std::max<int64_t>(bytes, 0));
      return ok;
    };
    if (!copy(targetFd.Get(), 0, kept) ||
        (dropInfo && !copy(targetFd.Get(), keepFrom, audioEnd - keepFrom)) ||
        !copy(sourceFd.Get(), start, length) ||
        !copy(targetFd.Get(), audioEnd, t.FileSize - audioEnd))
      return false;
    if (targetInfo.kind != detail::Mp3InfoFrame::Kind::Xing)
      return true;
    const JoinedFrames joined{targetFrames, sourceFrames, sourceFirst, audioEnd - start};
    return UpdateInfoFrame(fd, targetInfo, joined, newAudioEnd,
                           sourceInfo.lameTag ? sourceInfo.paddingSamples : 0);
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
  // What is wrong with the file, then what follows from it.
  const auto cannotAppend = [&](const char *reason) {
    return WithName(reason, AFilename) + "\rDie Datei kann nicht angehängt werden.";
  };
  const auto unsafe = [&](const char *reason) {
    return WithName(reason, AFilename) + "\rAnfügen ist aus Sicherheitsgründen nicht möglich.";
  };
  switch (AResult) {
  case AppendResult::WavDataAfterDataChunk:
    return unsafe("Die WAV-Datei \"%s\" enthält nach dem data-Chunk noch weitere Daten/Chunks.");
  case AppendResult::WavHeaderMismatch:
    return cannotAppend("Der Wave-Header von \"%s\" stimmt nicht mit der Aufnahme überein!");
  case AppendResult::Mp3RateMismatch:
    return RateMessage("Die Bit- und Samplerate von \"%s\" stimmt nicht mit der Aufnahme überein!",
                       AFilename);
  case AppendResult::Mp3FormatMismatch:
    return cannotAppend("Das MP3-Format von \"%s\" stimmt nicht mit der Aufnahme überein!\r"
                        "Benötigt: MPEG-1 Layer III, Stereo");
  case AppendResult::Mp3TrailingData:
    return unsafe("Die MP3-Datei \"%s\" enthält nach dem letzten Frame noch Daten, die weder "
                  "Frames noch bekannte Tags sind.");
  case AppendResult::TargetNotRegular:
    return cannotAppend(
        "\"%s\" ist keine gewöhnliche Datei, sondern ein Ordner, ein Gerät oder eine Pipe!");
  case AppendResult::TargetUnreadable:
    return cannotAppend("Die Datei \"%s\" kann nicht gelesen werden!");
  case AppendResult::TargetEmpty:
    return cannotAppend("Die Datei \"%s\" ist leer!");
  case AppendResult::TargetNotWav:
    return cannotAppend("Die Datei \"%s\" ist keine WAV-Datei!");
  case AppendResult::TargetNotMp3:
    return cannotAppend("Die Datei \"%s\" ist keine MP3-Datei!");
  case AppendResult::TargetDamaged:
  case AppendResult::TargetDataMisaligned:
    return cannotAppend("Die Datei \"%s\" ist beschädigt oder unvollständig!");
  default:
    return {};
  }
}

} // namespace tw::files
