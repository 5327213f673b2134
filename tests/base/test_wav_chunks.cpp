// The WAV chunk walk on hand-built layouts, in memory and through a file
// descriptor (the way playback and the append check read), and the header
// writer read back by the walk.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "base/PosixIo.h"
#include "base/WavChunks.h"
#include "base/WavHeader.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace tw::test::files;
using tw::base::WavProblem;
using tw::base::WavScan;
using tw::base::WavWalkEnd;

// Returns a copy of bytes with values written from offset at onward. at() throws if a value would
// land past the end, so a bad offset fails the test instead of writing out of bounds.
Bytes Patched(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values)
    bytes.at(at++) = v;
  return bytes;
}

// One layout and what the walk must report for it. Fields left at zero mean "not there":
// ExpectScan treats dataBody 0 as no data chunk found, and channels and sampleTag 0 as format
// fields that are missing or incomplete.
struct WalkCase {
  const char *name;
  Bytes file;
  WavProblem problem;
  WavWalkEnd walkEnd;
  // The data chunk, when one is found.
  uint64_t dataBody = 0;
  uint32_t dataSizeField = 0;
  uint64_t dataPresentBytes = 0;
  uint64_t wholeBlockBytes = 0;
  bool dataBeforeFormat = false;
  // The format, when its fields are complete.
  uint16_t channels = 0;
  uint16_t sampleTag = 0;
};

// Offsets follow the RIFF layout: 12 bytes of RIFF header and form type, then chunks made of an
// 8-byte header and a body padded to even length. A PCM fmt chunk is 8 + 16 = 24 bytes, so a data
// body right after it starts at 12 + 24 + 8 = 44. In the odd LIST case, 8 + 5 + 1 pad byte = 14
// more gives 58. A data chunk placed first has its body at 12 + 8 = 20.
std::vector<WalkCase> WalkCases() {
  const Bytes pcm = Pattern(400, 1);
  const Bytes fmt = FmtChunk(1, 2, 44100, 16);
  // The patch at 20 + 24 lands in the extensible fmt body, which starts at 12 + 8 = 20. It sits 24
  // bytes in, past the 16 basic fields, the 2-byte extension size, the 2-byte valid bits and the
  // 4-byte channel mask, where the sub-format starts.
  const Bytes extensible = Riff({FmtChunk(0xFFFE, 2, 44100, 16, 22), Chunk("data", pcm)});
  using P = WavProblem;
  using E = WavWalkEnd;
  // When data comes first and claims 100000 bytes, its body at 20 runs to the file's end. Its
  // present bytes are then the 400 samples plus the 24-byte fmt chunk behind them, 424, and with
  // no format there are no whole blocks. "Last block cut short" keeps 400 of 402 bytes as whole
  // blocks. The 14-byte fmt chunk puts data at 12 + 22 + 8 = 42.
  return {
      {"recording", RecordingWav(pcm), P::None, E::BothFound, 44, 400, 400, 400, false, 2, 1},
      {"odd LIST chunk with its pad byte",
       Riff({fmt, Chunk("LIST", Pattern(5, 2)), Chunk("data", pcm)}), P::None, E::BothFound,
       36 + 14 + 8, 400, 400, 400, false, 2, 1},
      {"odd chunk without its pad byte hides the data chunk",
       Riff({fmt, Chunk("LIST", Pattern(5, 2), -1, false), Chunk("data", pcm)}), P::DataMissing,
       E::ChunkCut, 0, 0, 0, 0, false, 2, 1},
      {"odd last chunk without its pad byte ends the walk cleanly",
       Riff({fmt, Chunk("LIST", Pattern(5, 2), -1, false)}), P::DataMissing, E::FileEnd, 0, 0, 0, 0,
       false, 2, 1},
      {"data before fmt", Riff({Chunk("data", pcm), fmt}), P::None, E::BothFound, 20, 400, 400, 400,
       true, 2, 1},
      {"data before fmt, claiming more than the file: fmt is never reached",
       Riff({Chunk("data", pcm, 100000), fmt}), P::FormatMissing, E::ChunkCut, 20, 100000, 400 + 24,
       0, false},
      {"data claims more than the file holds (recording in progress)",
       Riff({fmt, Chunk("data", pcm, 1000000)}), P::None, E::BothFound, 44, 1000000, 400, 400,
       false, 2, 1},
      {"data claims 4 GiB", Riff({fmt, Chunk("data", pcm, 0xFFFFFFFF)}), P::None, E::BothFound, 44,
       0xFFFFFFFF, 400, 400, false, 2, 1},
      {"a chunk claiming 4 GiB hides the data chunk",
       Riff({fmt, Chunk("junk", Pattern(8, 5), 0xFFFFFFF0), Chunk("data", pcm)}), P::DataMissing,
       E::ChunkCut, 0, 0, 0, 0, false, 2, 1},
      {"file ends inside a chunk header", Concat({Riff({fmt}), Bytes{'d', 'a', 't'}}),
       P::DataMissing, E::HeaderCut, 0, 0, 0, 0, false, 2, 1},
      {"file ends inside the fmt fields", Slice(Riff({fmt, Chunk("data", pcm)}), 0, 30),
       P::FormatTruncated, E::ChunkCut},
      {"fmt chunk of 14 bytes", Riff({Chunk("fmt ", Pattern(14, 3)), Chunk("data", pcm)}),
       P::FormatTooSmall, E::BothFound, 34 + 8, 400, 400, 0},
      {"empty data chunk", RecordingWav({}), P::None, E::BothFound, 44, 0, 0, 0, false, 2, 1},
      {"last block cut short", RecordingWav(Pattern(402, 6)), P::None, E::BothFound, 44, 402, 402,
       400, false, 2, 1},
      {"only the first fmt chunk counts", Riff({fmt, FmtChunk(1, 1, 8000, 8), Chunk("data", pcm)}),
       P::None, E::BothFound, 12 + 24 + 24 + 8, 400, 400, 400, false, 2, 1},
      {"WAVE_FORMAT_EXTENSIBLE with PCM samples", Patched(extensible, 20 + 24, {1, 0}), P::None,
       E::BothFound, 12 + 8 + 38 + 8, 400, 400, 400, false, 2, 1},
      {"WAVE_FORMAT_EXTENSIBLE with other samples", extensible, P::None, E::BothFound,
       12 + 8 + 38 + 8, 400, 400, 400, false, 2, 0xEEEE},
      {"no fmt chunk", Riff({Chunk("data", pcm)}), P::FormatMissing, E::FileEnd, 20, 400, 400, 0},
      {"ids compare with case", Riff({Chunk("FMT ", Pattern(16, 3)), Chunk("DATA", pcm)}),
       P::FormatMissing, E::FileEnd},
      {"only RIFF and WAVE", Riff({}), P::FormatMissing, E::FileEnd},
      {"nothing at all", {}, P::EmptyFile, E::NotWalked},
      {"11 bytes", Slice(RecordingWav(pcm), 0, 11), P::TooShort, E::NotWalked},
      {"text", Bytes{'k', 'e', 'i', 'n', ' ', 'W', 'A', 'V', '!', '!', '!', '!'}, P::NotRiff,
       E::NotWalked},
      {"AVI form", Riff({fmt, Chunk("data", pcm)}, "AVI "), P::NotWave, E::NotWalked},
  };
}

// Called once per source for each case, so the memory and descriptor walks must agree on every
// field. DataTruncated and DataEmpty are checked against the present and declared sizes rather
// than against separate expectations.
void ExpectScan(const WalkCase &c, const WavScan &s) {
  EXPECT_EQ(s.problem, c.problem);
  EXPECT_EQ(s.walkEnd, c.walkEnd);
  EXPECT_EQ(s.fileBytes, static_cast<int64_t>(c.file.size()));
  EXPECT_EQ(s.data.found, c.dataBody != 0);
  if (c.dataBody != 0) {
    EXPECT_EQ(s.data.bodyOffset, c.dataBody);
    EXPECT_EQ(s.data.sizeField, c.dataSizeField);
    EXPECT_EQ(s.data.presentBytes, c.dataPresentBytes);
    EXPECT_EQ(s.DataTruncated(), c.dataPresentBytes < c.dataSizeField);
    EXPECT_EQ(s.DataEmpty(), c.dataPresentBytes == 0);
  }
  EXPECT_EQ(s.WholeBlockDataBytes(), c.wholeBlockBytes);
  EXPECT_EQ(s.DataBeforeFormat(), c.dataBeforeFormat);
  EXPECT_EQ(s.fields.channels, c.channels);
  EXPECT_EQ(s.fields.SampleTag(), c.sampleTag);
}

// Each layout is also written to a file and reopened with its size taken from the descriptor. The
// descriptor source then reads the same bytes the memory source saw, and one ExpectScan covers
// both.
TEST(ScanWav, WalksEachLayoutInMemoryAndThroughADescriptor) {
  tw::test::TempFolder tmp;
  for (const WalkCase &c : WalkCases()) {
    SCOPED_TRACE(c.name);
    ExpectScan(c, tw::base::ScanWav(tw::base::MemorySource(c.file.data(), c.file.size())));
    WriteBytes(tmp / "f.wav", c.file);
    const tw::base::UniqueFd fd = tw::base::OpenFile((tmp / "f.wav").string(), O_RDONLY);
    ASSERT_TRUE(fd);
    const int64_t size = tw::base::RegularFileSize(fd.Get());
    ExpectScan(c, tw::base::ScanWav(tw::base::FdSource(fd.Get(), size)));
  }
}

// The size 1000 passes the length checks, so the failure comes from the first read and the walk
// never starts.
TEST(ScanWav, AnUnreadableSourceIsAReadFailure) {
  // A descriptor that is not open: the size was taken, the reads fail.
  const WavScan s = tw::base::ScanWav(tw::base::FdSource(-1, 1000));
  EXPECT_EQ(s.problem, WavProblem::ReadFailed);
  EXPECT_EQ(s.walkEnd, WavWalkEnd::NotWalked);
}

// ---------------------------------------------------------------------------
// The header writer

TEST(WavHeader, RecordingHeaderMatchesTheFileLayout) {
  // For 1000 data bytes the writer must match the test helper's header byte for byte.
  const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(1000);
  const std::vector<uint8_t> expected = tw::test::MakeWavHeader(1000);
  EXPECT_EQ(std::vector<uint8_t>(header.begin(), header.end()), expected);
  const tw::base::WavHeaderBytes start = tw::base::MakeRecordingWavHeader(0);
  // With no data the RIFF size field is 44 − 8 = 36. Only the low byte of each size field is
  // checked here; the data size at offset 40 is 0.
  EXPECT_EQ(start[4], 36); // RIFF size at the start of a recording
  EXPECT_EQ(start[40], 0);
}

TEST(WavHeader, WalkReadsBackWhatTheWriterWrote) {
  // The recording format plus others that vary channel count, sample rate and bit depth.
  const tw::base::PcmFormat formats[] = {
      tw::base::kRecordingFormat, {1, 8000, 8}, {6, 48000, 16}, {2, 96000, 24}};
  for (const tw::base::PcmFormat &f : formats) {
    SCOPED_TRACE(std::to_string(f.channels) + " channels, " + std::to_string(f.sampleRateHz) +
                 " Hz, " + std::to_string(f.bitsPerSample) + " bit");
    // Ten whole blocks leave no partial block, so WholeBlockDataBytes must equal the full data
    // size.
    const uint32_t dataBytes = 10u * f.BlockAlignBytes();
    const tw::base::WavHeaderBytes header = tw::base::MakeWavHeader(f, dataBytes);
    Bytes file(header.begin(), header.end());
    file.resize(file.size() + dataBytes, 0x55);
    const WavScan s = tw::base::ScanWav(tw::base::MemorySource(file.data(), file.size()));
    ASSERT_EQ(s.problem, WavProblem::None);
    // The RIFF size counts every byte after its own 8-byte header.
    EXPECT_EQ(s.riffSizeField, file.size() - 8);
    EXPECT_EQ(s.fields.formatTag, tw::base::kWaveFormatPcm);
    EXPECT_EQ(s.fields.channels, f.channels);
    EXPECT_EQ(s.fields.sampleRateHz, f.sampleRateHz);
    EXPECT_EQ(s.fields.byteRate, f.BytesPerSecond());
    EXPECT_EQ(s.fields.blockAlignBytes, f.BlockAlignBytes());
    EXPECT_EQ(s.fields.bitsPerSample, f.bitsPerSample);
    // The header writer always puts the data body straight after its fixed-size header.
    EXPECT_EQ(s.data.bodyOffset, tw::base::kWavHeaderBytes);
    EXPECT_EQ(s.WholeBlockDataBytes(), dataBytes);
  }
}

// UpdateRecordingWavSizes derives both size fields from the total file length it is given, not
// from the file's real length.
TEST(WavHeader, SizesAtTheStopAreTheLow32BitsAndLeaveThePosition) {
  struct Case {
    uint64_t fileBytes;
    uint32_t riffSize, dataSize;
  };
  // Each size is kept modulo 2^32. For 2^32 + 52 bytes the RIFF field is (2^32 + 44) mod 2^32 = 44
  // and the data field (2^32 + 8) mod 2^32 = 8. A bare 44-byte header gives 36 and 0.
  const Case cases[] = {
      {44, 36, 0},
      {44 + 176400, 36 + 176400, 176400},
      {(uint64_t(1) << 32) + 44 + 8, 44, 8}, // past 4 GiB: only the low bits fit
  };
  tw::test::TempFolder tmp;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.fileBytes);
    // The file on disk is always the 44-byte header plus 100 bytes, whatever count is passed to
    // the update.
    const tw::base::WavHeaderBytes header = tw::base::MakeRecordingWavHeader(0);
    Bytes file(header.begin(), header.end());
    file.resize(file.size() + 100, 0x11);
    WriteBytes(tmp / "rec.wav", file);
    const tw::base::UniqueFd fd = tw::base::OpenFile((tmp / "rec.wav").string(), O_RDWR);
    ASSERT_TRUE(fd);
    // The position is put at the end first, so the check after the update shows the update left it
    // there.
    ASSERT_EQ(::lseek(fd.Get(), 0, SEEK_END), off_t(file.size()));
    ASSERT_TRUE(tw::base::UpdateRecordingWavSizes(fd.Get(), c.fileBytes));
    EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), off_t(file.size()));
    const Bytes now = ReadBytes(tmp / "rec.wav");
    EXPECT_EQ(GetLe32(now, 4), c.riffSize);
    EXPECT_EQ(GetLe32(now, 40), c.dataSize);
    // Nothing else changed.
    Bytes expected = file;
    // Copying the two size fields from the result makes the comparison cover every other byte of
    // the file.
    std::copy_n(now.begin() + 4, 4, expected.begin() + 4);
    std::copy_n(now.begin() + 40, 4, expected.begin() + 40);
    EXPECT_EQ(now, expected);
  }
  // After the loop, a length of 43 is shorter than the 44-byte header and must be refused.
  const tw::base::UniqueFd fd = tw::base::OpenFile((tmp / "rec.wav").string(), O_RDWR);
  EXPECT_FALSE(tw::base::UpdateRecordingWavSizes(fd.Get(), 43)) << "shorter than the header";
}

} // namespace
