// WAV header reading, the append-target check and the WAV append, on real
// files built like the recorder writes them (44-byte header + PCM) and on
// hand-built chunk layouts.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "files/FileStream.h"
#include "files/VkWave.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tw::test::files;
using tw::files::AppendResult;
using tw::files::CheckResult;
using tw::files::FileStream;
using tw::files::TWavHeaderInfo;
using tw::files::WavHeaderError;
using tw::test::TempFolder;
using Kind = WavHeaderError::Kind;

// 44100 Hz × 2 channels × 2 bytes per sample give 176400 bytes for each second of sound in the
// recording format.
constexpr uint32_t kBytesPerSecond = 176400;

// Records a non-fatal failure if the file cannot be opened and hands the stream back by value.
FileStream OpenRead(const fs::path &file) {
  FileStream s;
  EXPECT_TRUE(s.Open(file.string(), FileStream::Mode::OpenRead)) << file;
  return s;
}

// Takes the bytes as a copy and changes one of them; at() throws std::out_of_range for a position
// beyond the end.
Bytes Patched(Bytes bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

// ---------------------------------------------------------------------------
// ReadWavHeader

struct HeaderCase {
  const char *name;
  Bytes file;
  // The fields below it are only checked when no error is expected.
  std::optional<Kind> error; // set: must throw this
  // expected on success
  uint16_t formatTag = 0, channels = 0, bits = 0, blockAlign = 0;
  uint32_t sampleRate = 0, byteRate = 0;
  // Offset of the first sound byte, right after the data chunk's 8-byte header.
  int64_t dataOffset = 0;
  uint32_t dataSize = 0;
};

std::vector<HeaderCase> HeaderCases() {
  const Bytes pcm = Pattern(400, 1);
  const Bytes fmt = FmtChunk(1, 2, 44100, 16);
  std::vector<HeaderCase> cases;
  // 12 bytes of RIFF header, 8 + 16 for fmt and 8 for the data header put the sound at 44; 44100 ×
  // 4 gives a byte rate of 176400.
  cases.push_back(
      {"recording header", RecordingWav(pcm), std::nullopt, 1, 2, 16, 4, 44100, 176400, 44, 400});
  // Two extra bytes in fmt push the data to 46, so the reader must skip fmt by its stated size,
  // not by a fixed 16.
  cases.push_back({"fmt chunk of 18 bytes",
                   Riff({FmtChunk(1, 2, 44100, 16, 2), Chunk("data", pcm)}), std::nullopt, 1, 2, 16,
                   4, 44100, 176400, 46, 400});
  // 36 bytes of RIFF header and fmt, then LIST with 8 + 5 bytes plus one pad byte to keep chunks
  // on even offsets (14), then the data header: 36 + 14 + 8 = 58.
  cases.push_back({"odd LIST chunk with pad byte before data",
                   Riff({fmt, Chunk("LIST", Pattern(5, 2)), Chunk("data", pcm)}), std::nullopt, 1,
                   2, 16, 4, 44100, 176400, 36 + 14 + 8, 400});
  // One channel of 8-bit samples gives a block align of 1 and a byte rate equal to the sample
  // rate, 48000.
  cases.push_back({"mono 48 kHz 8 bit", Riff({FmtChunk(1, 1, 48000, 8), Chunk("data", pcm)}),
                   std::nullopt, 1, 1, 8, 1, 48000, 48000, 44, 400});
  // The chunk walk stops at data, so a fmt behind it is never read: all format fields stay zero
  // and the data starts at 12 + 8 = 20.
  cases.push_back({"data before fmt stops with the format unknown", Riff({Chunk("data", pcm), fmt}),
                   std::nullopt, 0, 0, 0, 0, 0, 0, 20, 400});
  // The data size is taken as written, 1000000, even though the file holds only 400 bytes of
  // sound.
  cases.push_back({"data size larger than the file is read as written",
                   Riff({fmt, Chunk("data", pcm, 1000000)}), std::nullopt, 1, 2, 16, 4, 44100,
                   176400, 44, 1000000});
  cases.push_back(
      {"empty data chunk", RecordingWav({}), std::nullopt, 1, 2, 16, 4, 44100, 176400, 44, 0});
  cases.push_back({"data chunk header ends the file", Riff({fmt, Chunk("data", {}, 0)}),
                   std::nullopt, 1, 2, 16, 4, 44100, 176400, 44, 0});
  // Fewer than the 12 bytes of RIFF id, size and form type, and also no bytes at all, give
  // TooSmall.
  cases.push_back({"11 bytes", Slice(RecordingWav(pcm), 0, 11), Kind::TooSmall});
  cases.push_back({"nothing", {}, Kind::TooSmall});
  // The ids compare exactly: RIFX and a lower-case first letter are both refused as not RIFF.
  cases.push_back({"RIFX", Patched(RecordingWav(pcm), 3, 'X'), Kind::NoRiff});
  cases.push_back({"lower-case riff", Patched(RecordingWav(pcm), 0, 'r'), Kind::NoRiff});
  cases.push_back({"AVI form", Riff({fmt, Chunk("data", pcm)}, "AVI "), Kind::NoWave});
  // A fmt chunk of 14 bytes is too short for the 16 bytes of fields the reader needs.
  cases.push_back({"fmt chunk of 14 bytes",
                   Riff({Chunk("fmt ", Pattern(14, 3)), Chunk("data", pcm)}), Kind::FmtTooSmall});
  // With neither fmt nor data found, the error is FmtMissing; with fmt found but no data, it is
  // DataMissing.
  cases.push_back({"no fmt chunk", Riff({Chunk("LIST", Pattern(8, 4))}), Kind::FmtMissing});
  cases.push_back({"only RIFF and WAVE", Riff({}), Kind::FmtMissing});
  cases.push_back({"no data chunk", Riff({fmt, Chunk("LIST", Pattern(8, 4))}), Kind::DataMissing});
  // Skipping a chunk that claims 0xFFFFFFF0 bytes jumps past the end of the file, so the data
  // chunk behind it is never reached.
  cases.push_back({"chunk claiming 4 GiB hides the data chunk",
                   Riff({fmt, Chunk("junk", Pattern(8, 5), 0xFFFFFFF0), Chunk("data", pcm)}),
                   Kind::DataMissing});
  // 30 bytes end inside the fmt fields after the chunk header, which is a failed read rather than
  // a size error.
  cases.push_back({"file ends inside the fmt fields", Slice(Riff({fmt, Chunk("data", pcm)}), 0, 30),
                   Kind::ReadFailed});
  // FMT in upper case is skipped as an unknown chunk; the walk still finds data at 44 and succeeds
  // with the format left zero.
  cases.push_back({"ids compare with case: FMT is no format chunk",
                   Riff({Chunk("FMT ", Pattern(16, 3)), Chunk("data", pcm)}), std::nullopt, 0, 0, 0,
                   0, 0, 0, 44, 400});
  return cases;
}

// RiffSize is compared with the raw field at offset 4, so the reader must hand it on as written
// without checking it against the file's length.
void ExpectHeader(const HeaderCase &c, const TWavHeaderInfo &h) {
  EXPECT_EQ(std::memcmp(h.RiffId, "RIFF", 4), 0);
  EXPECT_EQ(std::memcmp(h.WaveId, "WAVE", 4), 0);
  EXPECT_EQ(h.RiffSize, GetLe32(c.file, 4));
  EXPECT_EQ(h.FormatTag, c.formatTag);
  EXPECT_EQ(h.Channels, c.channels);
  EXPECT_EQ(h.SampleRate, c.sampleRate);
  EXPECT_EQ(h.ByteRate, c.byteRate);
  EXPECT_EQ(h.BlockAlign, c.blockAlign);
  EXPECT_EQ(h.BitsPerSample, c.bits);
  EXPECT_EQ(h.DataOffset, c.dataOffset);
  EXPECT_EQ(h.DataSize, c.dataSize);
}

TEST(ReadWavHeader, ReadsOrRefusesEachLayoutInMemoryAndInAFile) {
  TempFolder tmp;
  for (const HeaderCase &c : HeaderCases()) {
    SCOPED_TRACE(c.name);
    WriteBytes(tmp / "f.wav", c.file);
    FileStream stream = OpenRead(tmp / "f.wav");
    // The stream starts at 3, not 0, so the stream form of the reader must go back to the start by
    // itself.
    ASSERT_TRUE(stream.Seek(3));
    if (c.error) {
      try {
        tw::files::ReadWavHeader(c.file.data(), c.file.size());
        ADD_FAILURE() << "memory: no error";
      } catch (const WavHeaderError &e) {
        EXPECT_EQ(e.kind(), *c.error);
      }
      try {
        tw::files::ReadWavHeader(stream);
        ADD_FAILURE() << "file: no error";
      } catch (const WavHeaderError &e) {
        EXPECT_EQ(e.kind(), *c.error);
      }
    } else {
      ExpectHeader(c, tw::files::ReadWavHeader(c.file.data(), c.file.size()));
      ExpectHeader(c, tw::files::ReadWavHeader(stream));
      // On success the stream form is left at DataOffset, so the caller can read the sound right
      // away.
      EXPECT_EQ(stream.Position(), c.dataOffset); // at the first sound byte
    }
  }
}

TEST(ReadWavHeader, ErrorTextsAreTheGermanReasons) {
  const std::pair<Kind, const char *> texts[] = {
      {Kind::TooSmall, "WAV-Datei zu klein."},
      {Kind::NoRiff, "Kein RIFF-Header."},
      {Kind::NoWave, "Kein WAVE-Format."},
      {Kind::FmtTooSmall, "fmt-Chunk zu klein."},
      {Kind::FmtMissing, "fmt-Chunk nicht gefunden."},
      {Kind::DataMissing, "data-Chunk nicht gefunden."},
  };
  // Each kind carries a fixed German text, returned through what().
  for (const auto &[kind, text] : texts)
    EXPECT_STREQ(WavHeaderError(kind).what(), text);
}

// Unlike ReadWavHeader, this walk goes on past data to find a fmt behind it; data is skipped by
// its stated size, so a size that is too large overshoots the fmt and the answer is false.
TEST(IsWavFile, NeedsRiffWaveAndAFmtChunkOnTheChunkWalk) {
  const Bytes pcm = Pattern(40, 1);
  const Bytes fmt = FmtChunk(1, 2, 44100, 16);
  const std::pair<const char *, std::pair<Bytes, bool>> cases[] = {
      {"recording", {RecordingWav(pcm), true}},
      {"fmt behind data", {Riff({Chunk("data", pcm), fmt}), true}},
      {"fmt behind an oversized data chunk", {Riff({Chunk("data", pcm, 100000), fmt}), false}},
      {"data size larger than the file", {Riff({fmt, Chunk("data", pcm, 100000)}), true}},
      {"no fmt", {Riff({Chunk("data", pcm)}), false}},
      {"not WAVE", {Riff({fmt, Chunk("data", pcm)}, "WAVX"), false}},
      {"not RIFF", {Concat({Bytes{'R', 'I', 'F', 'X'}, Slice(RecordingWav(pcm), 4)}), false}},
      {"short", {Bytes{'R', 'I', 'F', 'F'}, false}},
  };
  // A data size larger than the file still gives true when fmt comes first; a RIFF id alone, 4
  // bytes, gives false.
  for (const auto &[name, c] : cases)
    EXPECT_EQ(tw::files::IsWavFile(c.first.data(), c.first.size()), c.second) << name;
}

// ---------------------------------------------------------------------------
// CheckAppendTarget (WAV)

TEST(CheckAppendTargetWav, AcceptsOnlyNonEmptyRecordingFormatFiles) {
  TempFolder tmp;
  const Bytes pcm = Pattern(4000, 1);
  struct Case {
    const char *name;
    Bytes file;
    CheckResult expected;
  };
  // Only PCM (tag 1), 2 channels, 44100 Hz and 16 bits pass; any other format gives
  // WavFormatMismatch. No sound data, or no data chunk, gives LoadFailed. A chunk after data
  // passes this check, though AppendWavFile later refuses such a target with
  // WavDataAfterDataChunk.
  const Case cases[] = {
      {"recording", RecordingWav(SinePcm(2.0, 440)), CheckResult::Ok},
      {"LIST before data",
       Riff({FmtChunk(1, 2, 44100, 16), Chunk("LIST", Pattern(9, 2)), Chunk("data", pcm)}),
       CheckResult::Ok},
      {"chunk after data passes the check",
       Concat({RecordingWav(pcm), Chunk("LIST", Pattern(8, 3))}), CheckResult::Ok},
      {"mono", RecordingWav(pcm, 1), CheckResult::WavFormatMismatch},
      {"48 kHz", RecordingWav(pcm, 2, 48000), CheckResult::WavFormatMismatch},
      {"8 bit", RecordingWav(pcm, 2, 44100, 8), CheckResult::WavFormatMismatch},
      {"float", Riff({FmtChunk(3, 2, 44100, 16), Chunk("data", pcm)}),
       CheckResult::WavFormatMismatch},
      {"empty data", RecordingWav({}), CheckResult::LoadFailed},
      {"no data chunk", Riff({FmtChunk(1, 2, 44100, 16)}), CheckResult::LoadFailed},
      {"not RIFF", Pattern(5000, 4), CheckResult::LoadFailed},
      {"empty file", {}, CheckResult::LoadFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(tmp / "ziel.wav", c.file);
    // Every call passes true as the second argument.
    EXPECT_EQ(tw::files::CheckAppendTarget((tmp / "ziel.wav").string(), true), c.expected);
  }
  EXPECT_EQ(tw::files::CheckAppendTarget((tmp / "fehlt.wav").string(), true),
            CheckResult::LoadFailed);
  // A missing file and a folder are both refused as files that cannot be loaded.
  EXPECT_EQ(tw::files::CheckAppendTarget(tmp.path().string(), true), CheckResult::LoadFailed);
}

// ---------------------------------------------------------------------------
// AppendWavFile

TEST(AppendWavFile, TenSecondsOntoSixtySecondsGiveSeventySeconds) {
  TempFolder tmp;
  const fs::path target = tmp / "Sechzig Sekunden.wav";
  tw::test::WriteSineWav(target, 60.0, 440.0);
  tw::test::WriteSineWav(tmp / "bass.wav.tmp", 10.0, 1000.0);
  const Bytes old = ReadBytes(target);
  const Bytes rec = ReadBytes(tmp / "bass.wav.tmp");
  FileStream stream = OpenRead(tmp / "bass.wav.tmp");
  // The stream is left at its end, as after recording; the append must still read it from its
  // start.
  ASSERT_TRUE(stream.Seek(rec.size())); // where the recording left it

  ASSERT_EQ(tw::files::AppendWavFile(&stream, target.string()), AppendResult::Ok);

  EXPECT_EQ(stream.Position(), int64_t(rec.size()));
  const Bytes now = ReadBytes(target);
  // The recording's 44-byte header is dropped, and only its sound data is added to the old file.
  ASSERT_EQ(now.size(), old.size() + rec.size() - 44);
  // The RIFF size counts everything after its own 8 bytes of id and size field.
  EXPECT_EQ(GetLe32(now, 4), now.size() - 8);
  // 60 + 10 seconds at 176400 bytes per second give a data size of 12348000.
  EXPECT_EQ(GetLe32(now, 40), 70 * kBytesPerSecond);
  // Everything but the two size fields is the old file followed by the
  // recording's sound data.
  Bytes expected = Concat({old, Slice(rec, 44)});
  // The two size fields are copied over from the result, so the comparison below checks every
  // other byte.
  std::memcpy(expected.data() + 4, now.data() + 4, 4);
  std::memcpy(expected.data() + 40, now.data() + 40, 4);
  EXPECT_TRUE(expected == now);
  // The old sound data from offset 44 on must be untouched.
  EXPECT_TRUE(std::equal(old.begin() + 44, old.end(), now.begin() + 44));

  const tw::test::WavData wav = tw::test::ReadWav(target);
  ASSERT_TRUE(wav.ok);
  // Two samples per frame for stereo, so 70 s at 44100 Hz must give 3087000 frames.
  EXPECT_EQ(wav.samples.size() / 2, 70u * 44100u);
  // 30 s lies in the old 60 seconds and 65 s in the appended ten; each spot must carry its own
  // tone.
  EXPECT_GT(tw::test::ToneLevel(wav.samples, 30 * 44100, 44100, 0, 440.0), 0.05);
  EXPECT_GT(tw::test::ToneLevel(wav.samples, 65 * 44100, 44100, 1, 1000.0), 0.05);
  // The append only reads the recording and leaves its file byte for byte as it was.
  EXPECT_EQ(ReadBytes(tmp / "bass.wav.tmp"), rec);
  EXPECT_TRUE(TempLeftovers(tmp.path()).empty());
}

TEST(AppendWavFile, KeepsEverythingBeforeTheTargetsDataByteForByte) {
  TempFolder tmp;
  const Bytes oldPcm = Pattern(8000, 1);
  const Bytes recPcm = Pattern(4000, 2);
  struct Case {
    const char *name;
    Bytes target;
  };
  const Case cases[] = {
      {"LIST chunk between fmt and data",
       Riff({FmtChunk(1, 2, 44100, 16), Chunk("LIST", Pattern(33, 3)), Chunk("data", oldPcm)})},
      {"fmt chunk of 18 bytes", Riff({FmtChunk(1, 2, 44100, 16, 2), Chunk("data", oldPcm)})},
      {"empty data chunk", RecordingWav({})},
  };
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(recPcm));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = tmp / "ziel.wav";
    WriteBytes(target, c.target);
    // The header read from the original bytes gives where the data size field and the sound data
    // lie before the append.
    const TWavHeaderInfo before = tw::files::ReadWavHeader(c.target.data(), c.target.size());
    FileStream stream = OpenRead(tmp / "bass.wav.tmp");
    ASSERT_EQ(tw::files::AppendWavFile(&stream, target.string()), AppendResult::Ok);
    const Bytes now = ReadBytes(target);
    // The target grows by exactly the recording's sound data, whatever chunks come before the
    // target's data.
    ASSERT_EQ(now.size(), c.target.size() + recPcm.size());
    // The data size field is the 4 bytes before DataOffset; in the LIST case the data starts at 36
    // + (8 + 33 + 1) + 8 = 86, so the field is at 82.
    const size_t sizeField = size_t(before.DataOffset - 4);
    // Everything from the WAVE id up to the data size field, extra chunks and padding included,
    // must stay the same.
    EXPECT_EQ(Slice(now, 8, sizeField - 8), Slice(c.target, 8, sizeField - 8));
    EXPECT_EQ(GetLe32(now, 4), now.size() - 8);
    // Only the data size grows, by the 4000 appended bytes.
    EXPECT_EQ(GetLe32(now, sizeField), before.DataSize + recPcm.size());
    EXPECT_EQ(Slice(now, size_t(before.DataOffset)),
              Concat({Slice(c.target, size_t(before.DataOffset)), recPcm}));
  }
}

// The same stream is used for the save and both appends, so each call must read from the start no
// matter where the call before left it; the result equals a recording file holding the sound three
// times.
TEST(AppendWavFile, SameRecordingTwiceAfterSavingGivesItThreeTimes) {
  TempFolder tmp;
  const Bytes pcm = SinePcm(1.5, 440);
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(pcm));
  FileStream stream = OpenRead(tmp / "bass.wav.tmp");
  const fs::path target = tmp / "drei.wav";
  ASSERT_TRUE(tw::files::SaveStreamSafely(&stream, target.string()));
  ASSERT_EQ(tw::files::AppendWavFile(&stream, target.string()), AppendResult::Ok);
  ASSERT_EQ(tw::files::AppendWavFile(&stream, target.string()), AppendResult::Ok);
  EXPECT_EQ(ReadBytes(target), RecordingWav(Concat({pcm, pcm, pcm})));
}

TEST(AppendWavFile, ReadOnlyTargetIsAppendedAndStaysReadOnly) {
  TempFolder tmp;
  WriteBytes(tmp / "ziel.wav", RecordingWav(Pattern(400, 1)));
  ASSERT_EQ(::chmod((tmp / "ziel.wav").c_str(), 0444), 0);
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(Pattern(800, 2)));
  FileStream stream = OpenRead(tmp / "bass.wav.tmp");
  // Mode 0444 does not stop the append, and the result keeps 0444.
  ASSERT_EQ(tw::files::AppendWavFile(&stream, (tmp / "ziel.wav").string()), AppendResult::Ok);
  EXPECT_EQ(ReadBytes(tmp / "ziel.wav"), RecordingWav(Concat({Pattern(400, 1), Pattern(800, 2)})));
  EXPECT_EQ(Mode(tmp / "ziel.wav"), 0444u);
}

// Every refusal names its reason, leaves the target byte for byte as it
// was, the stream where it was, and no temporary file.
TEST(AppendWavFile, RefusalsLeaveEverythingAsItWas) {
  const Bytes pcm = Pattern(4000, 1);
  const Bytes rec = RecordingWav(Pattern(2000, 2));
  struct Case {
    const char *name;
    Bytes target;
    Bytes recording;
    AppendResult expected;
  };
  // A chunk, or even a single byte, after data gives WavDataAfterDataChunk. A data size larger
  // than the file and a cut file count as damaged. Fewer bytes than a RIFF header give
  // TargetNotWav, not TargetEmpty. 4002 bytes are not a whole number of 4-byte frames (4002 % 4 =
  // 2), giving TargetDataMisaligned. The recording's own faults give SourceUnreadable.
  const Case cases[] = {
      {"LIST chunk after data", Concat({RecordingWav(pcm), Chunk("LIST", Pattern(10, 3))}), rec,
       AppendResult::WavDataAfterDataChunk},
      {"stray bytes after data", Concat({RecordingWav(pcm), Bytes{0}}), rec,
       AppendResult::WavDataAfterDataChunk},
      {"data size larger than the file",
       Riff({FmtChunk(1, 2, 44100, 16), Chunk("data", pcm, 8000)}), rec,
       AppendResult::TargetDamaged},
      {"cut inside its data", Slice(RecordingWav(pcm), 0, 44 + 1000), rec,
       AppendResult::TargetDamaged},
      {"cut inside the fmt chunk", Slice(RecordingWav(pcm), 0, 30), rec,
       AppendResult::TargetDamaged},
      {"cut inside a chunk header", Slice(RecordingWav(pcm), 0, 40), rec,
       AppendResult::TargetDamaged},
      {"fmt chunk too small", Riff({Chunk("fmt ", Pattern(12, 7)), Chunk("data", pcm)}), rec,
       AppendResult::TargetDamaged},
      {"no data chunk", Riff({FmtChunk(1, 2, 44100, 16)}), rec, AppendResult::TargetDamaged},
      {"empty", {}, rec, AppendResult::TargetEmpty},
      {"fewer bytes than a RIFF header", Bytes{'R', 'I', 'F', 'F', 0}, rec,
       AppendResult::TargetNotWav},
      {"another RIFF form", Riff({Chunk("data", pcm)}, "AVI "), rec, AppendResult::TargetNotWav},
      {"mono target", RecordingWav(pcm, 1), rec, AppendResult::WavHeaderMismatch},
      {"48 kHz target", RecordingWav(pcm, 2, 48000), rec, AppendResult::WavHeaderMismatch},
      {"8-bit target", RecordingWav(pcm, 2, 44100, 8), rec, AppendResult::WavHeaderMismatch},
      {"non-PCM target", Riff({FmtChunk(3, 2, 44100, 16), Chunk("data", pcm)}), rec,
       AppendResult::WavHeaderMismatch},
      {"not RIFF/WAVE", Pattern(5000, 4), rec, AppendResult::TargetNotWav},
      {"RIFF without fmt", Riff({Chunk("data", pcm)}), rec, AppendResult::TargetDamaged},
      {"target data ends inside a sample frame", RecordingWav(Pattern(4002, 5)), rec,
       AppendResult::TargetDataMisaligned},
      {"recording shorter than its header says", RecordingWav(pcm), Slice(rec, 0, rec.size() - 4),
       AppendResult::SourceUnreadable},
      {"recording is no WAV", RecordingWav(pcm), Pattern(3000, 6), AppendResult::SourceUnreadable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteBytes(tmp / "ziel.wav", c.target);
    WriteBytes(tmp / "bass.wav.tmp", c.recording);
    FileStream stream = OpenRead(tmp / "bass.wav.tmp");
    // An odd position other than 0 shows that a refusal gives the stream back where it was.
    ASSERT_TRUE(stream.Seek(17));
    EXPECT_EQ(tw::files::AppendWavFile(&stream, (tmp / "ziel.wav").string()), c.expected);
    EXPECT_EQ(stream.Position(), 17);
    EXPECT_EQ(ReadBytes(tmp / "ziel.wav"), c.target);
    // Exactly the two files this test wrote, so no refusal leaves a temporary file.
    EXPECT_EQ(FolderNames(tmp.path()), (std::vector<std::string>{"bass.wav.tmp", "ziel.wav"}));
  }
}

// Only a regular file is a target.  A pipe nobody writes to, a folder or a
// device is refused at once: the append never waits for it to open.
TEST(AppendWavFile, RefusesWhatIsNoRegularFileWithoutWaiting) {
  TempFolder tmp;
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(Pattern(2000, 2)));
  ASSERT_EQ(::mkfifo((tmp / "pipe.wav").c_str(), 0600), 0);
  fs::create_directories(tmp / "ordner.wav");
  // A link to the pipe is refused too, so the check looks at what the link points to.
  fs::create_symlink(tmp / "pipe.wav", tmp / "link-zur-pipe.wav");
  for (const fs::path &target : {tmp / "pipe.wav", tmp / "ordner.wav", tmp / "link-zur-pipe.wav",
                                 fs::path("/dev/null"), fs::path("/dev/zero")}) {
    SCOPED_TRACE(target.string());
    FileStream stream = OpenRead(tmp / "bass.wav.tmp");
    // In a child that a hang would not keep: the alarm ends it.
    const int code = RunInChild([&] {
      ::alarm(20);
      return static_cast<int>(tw::files::AppendWavFile(&stream, target.string()));
    });
    // A child ended by the alarm gives a code other than TargetNotRegular, so a hang fails this
    // check instead of stalling the run.
    EXPECT_EQ(code, static_cast<int>(AppendResult::TargetNotRegular));
    // CheckAppendTarget refuses the same targets, as files that cannot be loaded.
    EXPECT_EQ(tw::files::CheckAppendTarget(target.string(), true), CheckResult::LoadFailed);
  }
  EXPECT_TRUE(TempLeftovers(tmp.path()).empty());
}

TEST(AppendWavFile, FailsWithoutStreamTargetOrRoom) {
  TempFolder tmp;
  const Bytes target = RecordingWav(Pattern(4000, 1));
  WriteBytes(tmp / "ziel.wav", target);
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(Pattern(3 << 20, 2)));
  FileStream stream = OpenRead(tmp / "bass.wav.tmp");
  FileStream closed;

  // A null stream and one that was never opened are both NoStream.
  EXPECT_EQ(tw::files::AppendWavFile(nullptr, (tmp / "ziel.wav").string()), AppendResult::NoStream);
  EXPECT_EQ(tw::files::AppendWavFile(&closed, (tmp / "ziel.wav").string()), AppendResult::NoStream);
  // A missing file and a file in a missing folder both give TargetUnreadable.
  EXPECT_EQ(tw::files::AppendWavFile(&stream, (tmp / "fehlt.wav").string()),
            AppendResult::TargetUnreadable);
  EXPECT_EQ(tw::files::AppendWavFile(&stream, (tmp / "fehlt" / "ziel.wav").string()),
            AppendResult::TargetUnreadable);
  // A full disk while the new file is written.
  const int code = RunInChild([&] {
    // SIGXFSZ is ignored, so a write past the 1 MiB limit fails instead of killing the child; the
    // 3 MiB recording cannot fit.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1 << 20, 1 << 20};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return static_cast<int>(tw::files::AppendWavFile(&stream, (tmp / "ziel.wav").string()));
  });
  EXPECT_EQ(code, static_cast<int>(AppendResult::WriteFailed));
  EXPECT_EQ(ReadBytes(tmp / "ziel.wav"), target);
  // After the failed write the old target is intact and no temporary file remains.
  EXPECT_EQ(FolderNames(tmp.path()), (std::vector<std::string>{"bass.wav.tmp", "ziel.wav"}));
}

TEST(AppendWavFile, RefusesAResultBeyondTheFourGigabyteSizeFields) {
  TempFolder tmp;
  // A sparse target whose data chunk nearly fills the 32-bit size field.
  const uint32_t dataSize = 0xFFFFF000u;
  const fs::path target = tmp / "riesig.wav";
  WriteBytes(target, tw::test::MakeWavHeader(dataSize));
  fs::resize_file(target, 44 + uint64_t(dataSize));
  WriteBytes(tmp / "bass.wav.tmp", RecordingWav(Pattern(8192, 1)));
  FileStream stream = OpenRead(tmp / "bass.wav.tmp");
  EXPECT_EQ(tw::files::AppendWavFile(&stream, target.string()), AppendResult::TooLarge);
  // The refusal comes before anything is written, so the target keeps its size.
  EXPECT_EQ(fs::file_size(target), 44 + uint64_t(dataSize));
  EXPECT_TRUE(TempLeftovers(tmp.path()).empty());
}

// ---------------------------------------------------------------------------

TEST(WavMessages, NameTheFileInTheUsersWords) {
  // The path appears in quotes inside each message; \r separates the reason from the sentence
  // about not appending.
  const std::string f = "/home/anna/Musik/Lied.wav";
  EXPECT_EQ(tw::files::AppendMessage(AppendResult::WavDataAfterDataChunk, f),
            "Die WAV-Datei \"/home/anna/Musik/Lied.wav\" enthält nach dem data-Chunk noch weitere "
            "Daten/Chunks.\rAnfügen ist aus Sicherheitsgründen nicht möglich.");
  EXPECT_EQ(tw::files::AppendMessage(AppendResult::WavHeaderMismatch, f),
            "Der Wave-Header von \"/home/anna/Musik/Lied.wav\" stimmt nicht mit der Aufnahme "
            "überein!\rDie Datei kann nicht angehängt werden.");
  EXPECT_EQ(tw::files::CheckMessage(CheckResult::WavFormatMismatch, f),
            "Der Wave-Header von \"/home/anna/Musik/Lied.wav\" stimmt nicht mit der Vorgabe "
            "überein!\rDie Datei kann nicht angehängt werden.");
  EXPECT_EQ(tw::files::CheckMessage(CheckResult::LoadFailed, f),
            "Die Datei \"/home/anna/Musik/Lied.wav\" konnte nicht geladen werden!");
  // Each refusal for a reason in the target names that reason.
  const std::pair<AppendResult, const char *> reasons[] = {
      {AppendResult::TargetNotRegular, "\"/home/anna/Musik/Lied.wav\" ist keine gewöhnliche "
                                       "Datei, sondern ein Ordner, ein Gerät oder eine Pipe!\rDie "
                                       "Datei kann nicht angehängt werden."},
      {AppendResult::TargetUnreadable, "Die Datei \"/home/anna/Musik/Lied.wav\" kann nicht "
                                       "gelesen werden!\rDie Datei kann nicht angehängt werden."},
      {AppendResult::TargetEmpty, "Die Datei \"/home/anna/Musik/Lied.wav\" ist leer!\rDie Datei "
                                  "kann nicht angehängt werden."},
      {AppendResult::TargetNotWav, "Die Datei \"/home/anna/Musik/Lied.wav\" ist keine "
                                   "WAV-Datei!\rDie Datei kann nicht angehängt werden."},
      {AppendResult::TargetNotMp3, "Die Datei \"/home/anna/Musik/Lied.wav\" ist keine "
                                   "MP3-Datei!\rDie Datei kann nicht angehängt werden."},
      {AppendResult::TargetDamaged, "Die Datei \"/home/anna/Musik/Lied.wav\" ist beschädigt oder "
                                    "unvollständig!\rDie Datei kann nicht angehängt werden."},
      {AppendResult::TargetDataMisaligned,
       "Die Datei \"/home/anna/Musik/Lied.wav\" ist beschädigt oder unvollständig!\rDie Datei "
       "kann nicht angehängt werden."},
  };
  // TargetDataMisaligned shares the text of TargetDamaged.
  for (const auto &[result, text] : reasons)
    EXPECT_EQ(tw::files::AppendMessage(result, f), text) << int(result);
  // Refusals without a text of their own leave the message to the caller.
  for (AppendResult r :
       {AppendResult::Ok, AppendResult::NoStream, AppendResult::SourceUnreadable,
        AppendResult::TooLarge, AppendResult::WriteFailed, AppendResult::MoveFailed})
    EXPECT_EQ(tw::files::AppendMessage(r, f), "") << int(r);
  // An empty text means there is nothing to show: success for CheckResult::Ok, and for the
  // AppendResult values above the caller chooses its own message.
  EXPECT_EQ(tw::files::CheckMessage(CheckResult::Ok, f), "");
}

} // namespace
