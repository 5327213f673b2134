#pragma once
// Saving and appending recordings.
//
// Safe replacement: a target file is never written in place.  The complete
// new content is built in a temporary file in the target's folder, forced
// to disk, and renamed over the target in one step, so a failed or
// interrupted save leaves the target as it was.  Where the file system can,
// that file has no name until it is complete, so a save killed half-way
// leaves nothing behind; elsewhere it is `twg<hex>.tmp` (which then stays
// behind after a crash).
//
// Appending: a WAV recording's sound data can be added behind the data of an
// existing WAV file of the same format, and an MP3 recording's frames behind
// the frames of an existing MP3 file of the same kind of stream (the
// target's trailing tags stay at its end).  Both go through the safe
// replacement.
//
// Nothing here shows a message.  The routines that refuse a file for a reason
// the user must hear return a result naming that reason; AppendMessage and
// CheckMessage give the German text for it.  The caller shows that text first
// and its own "could not be saved" box after it.  All paths are UTF-8.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace tw::files {

class FileStream;

// The format of a recording (WAV and MP3): base/PcmFormat.h.

// ---------------------------------------------------------------------------
// Safe replacement.  All return false on failure and throw nothing.  A target
// that is a symbolic link is resolved: the file it points to is replaced and
// the link stays.

// Creates an empty, new temporary file `twg<hex>.tmp` in the folder of
// `ATarget` and returns its full name.  False when the folder does not exist
// or no file can be created there.
bool GetTempFileInFolder(const std::string &ATarget, std::string &ATempName);

// Renames the finished temporary file over `ATarget` and syncs the folder.
// An existing target's permission bits pass to the new file before the
// rename (a read-only target is read-only again afterwards).  On failure the
// target is unchanged and the temporary file is left for the caller to
// delete.
bool MoveTempOverTarget(const std::string &ATempName, const std::string &ATarget);

// Writes the whole content of `AStream` as the new content of `ATarget`.
// The stream's position is the same afterwards.  No temporary file remains.
// On failure errno says why (a full disk, missing rights), or is 0 when no
// system call failed.
bool SaveStreamSafely(FileStream *AStream, const std::string &ATarget);

// Writes a copy of the file `ASource` as the new content of `ATarget`; errno
// as above.
bool SaveFileSafely(const std::string &ASource, const std::string &ATarget);

// ---------------------------------------------------------------------------
// WAV header.

// What ReadWavHeader found; every field zero until read.
struct TWavHeaderInfo {
  char RiffId[4] = {};
  uint32_t RiffSize = 0;
  char WaveId[4] = {};
  uint16_t FormatTag = 0;
  uint16_t Channels = 0;
  uint32_t SampleRate = 0;
  uint32_t ByteRate = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
  int64_t DataOffset = 0; // file offset of the data chunk's first sound byte
  uint32_t DataSize = 0;  // the data chunk's size field as written
};

// Why a stream is no usable WAV file.  what() is the German reason; it is
// never shown to the user (the callers turn it into their own message).
class WavHeaderError : public std::runtime_error {
public:
  enum class Kind {
    TooSmall,    // "WAV-Datei zu klein."
    NoRiff,      // "Kein RIFF-Header."
    NoWave,      // "Kein WAVE-Format."
    FmtTooSmall, // "fmt-Chunk zu klein."
    FmtMissing,  // "fmt-Chunk nicht gefunden."
    DataMissing, // "data-Chunk nicht gefunden."
    ReadFailed,  // the format chunk could not be read
  };
  explicit WavHeaderError(Kind kind);
  Kind kind() const noexcept { return kind_; }

private:
  Kind kind_;
};

// Reads and checks the header of a WAV stream from its start, walking the
// chunks up to the data chunk.  Leaves the stream at the first sound byte.
// Throws WavHeaderError when the stream is no usable WAV.
TWavHeaderInfo ReadWavHeader(FileStream &AStream);
// The same for bytes in memory.
TWavHeaderInfo ReadWavHeader(const uint8_t *AData, size_t ASize);

// The preliminary test every WAV target must pass: "RIFF" at offset 0,
// "WAVE" at offset 8 and a "fmt " chunk found by walking the chunks from
// offset 12 (through the data chunk, up to the first chunk that claims more
// than the file holds).  The stream's position is unchanged.
bool IsWavFile(FileStream &AStream);
bool IsWavFile(const uint8_t *AData, size_t ASize);

// ---------------------------------------------------------------------------
// MP3 frames and tags.

// Decodes the MPEG audio frame header at `APosition`: bitrate in kbit/s,
// sample rate in Hz (both 0 on failure).  False when there is no stream,
// fewer than 4 bytes, no frame sync, a reserved version/layer/rate, or a
// free-format or invalid bitrate.  The stream's position is unchanged.
bool ReadMpegFrameInfo(FileStream *AStream, int64_t APosition, int &ABitrate, int &ASampleRate);
bool ReadMpegFrameInfo(const uint8_t *AData, size_t ASize, int64_t APosition, int &ABitrate,
                       int &ASampleRate);

// Where the parts of an MP3 file lie, as the tag library reads it.
struct Mp3Layout {
  bool Valid = false;            // read without error and holds MPEG audio frames
  int64_t FileSize = 0;          // the size the layout was read from
  int64_t FirstFrameOffset = -1; // first frame header accepted behind the ID3v2 tag
  int64_t Id3v2Size = 0;         // 10 + tag size (+ 10 with a footer); 0 = none
  int64_t ApeSize = 0;           // footer's tag size (+ 32 with a header); 0 = none
  int64_t Id3v1Size = 0;         // 128 or 0
};

// Reads validity, first frame and tag sizes.  The stream's position is
// unchanged; reading errors give a layout with Valid false.
Mp3Layout ReadMp3Layout(FileStream &AStream);
Mp3Layout ReadMp3Layout(const uint8_t *AData, size_t ASize);

// ---------------------------------------------------------------------------
// Appending.

// Result of CheckAppendTarget.
enum class CheckResult {
  Ok,
  WavFormatMismatch, // WAV: not 16-bit stereo PCM at 44100 Hz
  Mp3FormatMismatch, // MP3: first frame not 256 kbit/s at 44100 Hz
  LoadFailed,        // unreadable, no WAV/MPEG stream, empty data, bad first frame
};

// Whether the existing file `AFilename` can later take the recording
// appended: judged as WAV when `AIsWav` is true, as MP3 otherwise.  Does not
// look for data behind a WAV file's data chunk (the append refuses that).
CheckResult CheckAppendTarget(const std::string &AFilename, bool AIsWav);

// Result of AppendWavFile and AppendMp3File.  The kinds marked "own
// message" have a text of their own (AppendMessage) that names the reason
// for the user; for all others the caller shows only its generic failure.
enum class AppendResult {
  Ok,
  WavDataAfterDataChunk, // own message: data or chunks behind the target's data chunk
  WavHeaderMismatch,     // own message: the target's format differs from the recording's
  Mp3RateMismatch,       // own message: the target's bitrate or sample rate differs
  Mp3FormatMismatch,     // own message: the target's MPEG version, layer or channels differ
  Mp3TrailingData,       // own message: bytes behind the target's last frame that are no tag
  TargetNotRegular,      // own message: a folder, pipe or device, not a file
  TargetUnreadable,      // own message: the target cannot be opened or read
  TargetEmpty,           // own message: the target holds no bytes
  TargetNotWav,          // own message: the target is no WAV file at all
  TargetNotMp3,          // own message: the target holds no MPEG audio frames
  TargetDamaged,         // own message: cut off, or its header contradicts its size
  TargetDataMisaligned,  // own message (as TargetDamaged): data end inside a sample frame
  NoStream,              // no recording stream given
  SourceUnreadable,      // the recording cannot be read or is no WAV/MP3 recording
  SourceNotRecording,    // the MP3 recording is not 256 kbit/s at 44100 Hz
  TooLarge,              // the result would exceed the 4 GiB limits of a WAV file
  BadLayout,             // the tags and frames of the MP3 recording do not fit its size
  TempFileFailed,        // no temporary file in the target's folder
  WriteFailed,           // copying into or flushing the temporary file failed
  MoveFailed,            // the temporary file could not replace the target
};

inline bool Succeeded(AppendResult r) { return r == AppendResult::Ok; }

// Appends the sound data of the WAV recording in `AStream` (its header is
// not copied) to the WAV file `ATarget` and updates the target's RIFF and
// data sizes.  The stream's position is the same afterwards.  Refuses a
// target of another format or with anything behind its data chunk.  Only a
// regular file is a target: a pipe or a device is refused without waiting
// for it (opening a pipe could otherwise block until someone writes to it).
AppendResult AppendWavFile(FileStream *AStream, const std::string &ATarget);

// Appends the audio frames of the MP3 recording `ASource` (without its tags
// and its own info frame) to the MP3 file `ATarget`, in front of the
// target's Lyrics3, APEv2 and ID3v1 tags, so that the two play as one
// stream.  Refuses a target of other rates, another MPEG version or layer,
// other channels (mono, dual channel), or with bytes behind its last frame
// that are neither frames nor such tags.  The target's Xing/Info header, if
// any, is brought up to date (frame and byte counts, seek table, LAME's
// padding, length and checksums); a VBRI header is left out.  No other
// frame is changed.
AppendResult AppendMp3File(const std::string &ASource, const std::string &ATarget);

// The German message for a result, with `AFilename` filled in; empty for Ok
// and for results that have no message of their own.  Line breaks are '\r'.
std::string CheckMessage(CheckResult AResult, const std::string &AFilename);
std::string AppendMessage(AppendResult AResult, const std::string &AFilename);

} // namespace tw::files
