// MPEG frame headers, MP3 tag layout, the MP3 append-target check and the
// MP3 append, on files made by the real lame and tagged with TagLib.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "files/FileStream.h"
#include "files/VkWave.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace tw::test::files;
using tw::files::AppendResult;
using tw::files::CheckResult;
using tw::files::FileStream;
using tw::files::Mp3Layout;
using tw::test::TempFolder;

constexpr size_t kSamplesPerFrame = 1152;

// MP3 files made once for all tests: lame output without tags.
class Mp3Files : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempFolder>();
    EncodeSine(*folder_ / "rec256.mp3", 2.0, 1000.0, 256); // the recording
    EncodeSine(*folder_ / "tgt256.mp3", 3.0, 440.0, 256);  // a fitting target
    EncodeSine(*folder_ / "tgt128.mp3", 3.0, 440.0, 128);
    EncodeSine(*folder_ / "tgt48k.mp3", 3.0, 440.0, 256, 48000);
    EncodeSine(*folder_ / "any320.mp3", 1.0, 440.0, 320);
    EncodeSine(*folder_ / "mono256.mp3", 3.0, 440.0, 256, 44100, {"-m", "m"});
    EncodeSine(*folder_ / "dual256.mp3", 3.0, 440.0, 256, 44100, {"-m", "d"});
    EncodeSine(*folder_ / "stereo256.mp3", 3.0, 440.0, 256, 44100, {"-m", "s"});
    EncodeSine(*folder_ / "plain256.mp3", 3.0, 440.0, 256, 44100, {"-t"}); // no info frame
    // MPEG-1 layer II at the recording's rates.
    tw::test::WriteSineWav(*folder_ / "layer2.wav", 3.0, 440.0);
    tw::test::Run({"twolame", "--quiet", "-b", "256", (*folder_ / "layer2.wav").string(),
                   (*folder_ / "layer2.mp2").string()});
  }
  static void TearDownTestSuite() { folder_.reset(); }

  static fs::path Fixture(const char *name) { return *folder_ / name; }
  static Bytes FixtureBytes(const char *name) { return ReadBytes(Fixture(name)); }

  TempFolder tmp_;

private:
  static std::unique_ptr<TempFolder> folder_;
};
std::unique_ptr<TempFolder> Mp3Files::folder_;

// Offset of `needle` in `hay` (the untagged frames inside a tagged file).
size_t Find(const Bytes &hay, const Bytes &needle) {
  const auto it = std::search(hay.begin(), hay.end(), needle.begin(), needle.end());
  return it == hay.end() ? SIZE_MAX : size_t(it - hay.begin());
}

// The frames of a CBR MPEG-1 layer II/III file from `at` up to `end`: offset
// and length of each, as long as headers follow one another.
std::vector<std::pair<size_t, size_t>> Frames(const Bytes &mp3, size_t at, size_t end) {
  std::vector<std::pair<size_t, size_t>> frames;
  int bitrate = 0, rate = 0;
  while (at + 4 <= end &&
         tw::files::ReadMpegFrameInfo(mp3.data(), end, int64_t(at), bitrate, rate)) {
    const size_t length = 144000u * unsigned(bitrate) / unsigned(rate) + ((mp3[at + 2] >> 1) & 1);
    if (at + length > end)
      break;
    frames.emplace_back(at, length);
    at += length;
  }
  return frames;
}

uint32_t Be32(const Bytes &b, size_t at) {
  return uint32_t(b[at]) << 24 | uint32_t(b[at + 1]) << 16 | uint32_t(b[at + 2]) << 8 | b[at + 3];
}

// CRC-16 (polynomial 0x8005, reflected), as the LAME tag carries it.
uint16_t Crc16(const Bytes &b, size_t from, size_t to) {
  uint16_t crc = 0;
  for (size_t i = from; i < to; ++i) {
    crc ^= b[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
  }
  return crc;
}

// The info frame that lame writes at `at` describes the stream of frames
// that ends at `musicEnd`: its frame and byte counts, a rising seek table,
// LAME's music length and both its checksums.  Returns the frame's length.
size_t ExpectInfoFrameDescribes(const Bytes &mp3, size_t at, size_t musicEnd) {
  const auto frames = Frames(mp3, at, musicEnd);
  EXPECT_FALSE(frames.empty());
  if (frames.empty())
    return 0;
  const size_t tag = at + 36, lame = tag + 120;
  EXPECT_EQ(Slice(mp3, tag, 4), (Bytes{'I', 'n', 'f', 'o'}));
  EXPECT_EQ(Be32(mp3, tag + 4), 0xFu) << "frames, bytes, seek table and quality";
  EXPECT_EQ(frames.back().first + frames.back().second, musicEnd) << "whole frames to the end";
  EXPECT_EQ(Be32(mp3, tag + 8), frames.size() - 1) << "frames behind the info frame";
  EXPECT_EQ(Be32(mp3, tag + 12), musicEnd - at) << "bytes";
  const Bytes toc = Slice(mp3, tag + 16, 100);
  EXPECT_TRUE(std::is_sorted(toc.begin(), toc.end()));
  EXPECT_GE(toc[99], 250) << "the seek table reaches the end";
  EXPECT_EQ(Slice(mp3, lame, 4), (Bytes{'L', 'A', 'M', 'E'}));
  EXPECT_EQ(Be32(mp3, lame + 28), musicEnd - at) << "music length";
  EXPECT_EQ(Be32(mp3, lame + 30) & 0xFFFF, Crc16(mp3, at + frames[0].second, musicEnd))
      << "music checksum";
  EXPECT_EQ(Be32(mp3, lame + 32) & 0xFFFF, Crc16(mp3, at, lame + 34)) << "tag checksum";
  return frames[0].second;
}

// The gapless fields of LAME's tag in the info frame at `at` (as lame
// writes it: MPEG-1 stereo, all four Xing fields): the encoder delay a
// player drops at the stream's start and the padding it drops at its end,
// in samples, 12 bits each.
struct GaplessFields {
  unsigned delay = 0, padding = 0;
};
GaplessFields ReadGapless(const Bytes &mp3, size_t at = 0) {
  const size_t dp = at + 36 + 120 + 21;
  return {unsigned(mp3[dp]) << 4 | unsigned(mp3[dp + 1]) >> 4,
          (unsigned(mp3[dp + 1]) & 0x0F) << 8 | unsigned(mp3[dp + 2])};
}
// Another encoder's delay in a file lame wrote: the field and the tag's
// checksum, so that the file stays whole.
void WriteDelay(Bytes &mp3, unsigned delay) {
  const size_t lame = 36 + 120, dp = lame + 21;
  mp3[dp] = uint8_t(delay >> 4);
  mp3[dp + 1] = uint8_t((delay & 0x0F) << 4 | (mp3[dp + 1] & 0x0F));
  const uint16_t crc = Crc16(mp3, 0, lame + 34);
  mp3[lame + 34] = uint8_t(crc >> 8);
  mp3[lame + 35] = uint8_t(crc);
}

// What mpg123 says while it decodes `mp3` without output (its warnings
// included), and the samples it decodes.
struct Mpg123Result {
  bool ran = false;
  std::string report;
  size_t sampleFrames = 0;
};
Mpg123Result Mpg123(const fs::path &mp3) {
  Mpg123Result result;
  if (tw::test::Run({"sh", "-c", "command -v mpg123"}).exitCode != 0)
    return result;
  result.ran = true;
  result.report = tw::test::Run({"sh", "-c", "mpg123 -t -v \"$0\" 2>&1", mp3.string()}).out;
  const fs::path wav = fs::path(mp3).replace_extension(".mpg123.wav");
  tw::test::Run({"mpg123", "-q", "-w", wav.string(), mp3.string()});
  result.sampleFrames = tw::test::ReadWav(wav).samples.size() / 2;
  fs::remove(wav);
  return result;
}

// Rewrites every frame header of a CBR file, keeping frame lengths.
Bytes RewriteFrameHeaders(Bytes mp3, uint8_t andMask, uint8_t orMask) {
  size_t pos = 0;
  while (pos + 4 <= mp3.size() && mp3[pos] == 0xFF && (mp3[pos + 1] & 0xE0) == 0xE0) {
    int bitrate = 0, rate = 0;
    if (!tw::files::ReadMpegFrameInfo(mp3.data(), mp3.size(), int64_t(pos), bitrate, rate))
      break;
    const size_t length = 144000u * unsigned(bitrate) / unsigned(rate) + ((mp3[pos + 2] >> 1) & 1);
    mp3[pos + 2] = uint8_t((mp3[pos + 2] & andMask) | orMask);
    pos += length;
  }
  return mp3;
}

// ---------------------------------------------------------------------------
// ReadMpegFrameInfo

TEST(ReadMpegFrameInfo, DecodesVersionLayerBitrateAndSampleRate) {
  struct Case {
    const char *name;
    Bytes header;
    bool ok;
    int bitrate, rate;
  };
  const Case cases[] = {
      {"MPEG-1 layer III 256 kbit/s 44.1 kHz", {0xFF, 0xFB, 0xD0, 0x64}, true, 256, 44100},
      {"MPEG-1 layer III 128 kbit/s, padded", {0xFF, 0xFB, 0x92, 0x64}, true, 128, 44100},
      {"MPEG-1 layer III 256 kbit/s 48 kHz", {0xFF, 0xFB, 0xD4, 0x44}, true, 256, 48000},
      {"MPEG-1 layer III 320 kbit/s 32 kHz", {0xFF, 0xFA, 0xE8, 0x00}, true, 320, 32000},
      {"MPEG-1 layer II 256 kbit/s", {0xFF, 0xFD, 0xC0, 0x00}, true, 256, 44100},
      {"MPEG-1 layer I 448 kbit/s", {0xFF, 0xFF, 0xE0, 0x00}, true, 448, 44100},
      {"MPEG-2 layer III 80 kbit/s 22.05 kHz", {0xFF, 0xF3, 0x90, 0x00}, true, 80, 22050},
      {"MPEG-2 layer II 160 kbit/s 16 kHz", {0xFF, 0xF5, 0xE8, 0x00}, true, 160, 16000},
      {"MPEG-2 layer I 256 kbit/s 24 kHz", {0xFF, 0xF7, 0xE4, 0x00}, true, 256, 24000},
      {"MPEG-2.5 layer III 80 kbit/s 11.025 kHz", {0xFF, 0xE3, 0x90, 0x00}, true, 80, 11025},
      {"MPEG-2.5 layer III 8 kbit/s 8 kHz", {0xFF, 0xE3, 0x18, 0x00}, true, 8, 8000},
      {"free format", {0xFF, 0xFB, 0x00, 0x64}, false, 0, 0},
      {"bitrate index 15", {0xFF, 0xFB, 0xF0, 0x64}, false, 0, 0},
      {"reserved sample rate", {0xFF, 0xFB, 0xDC, 0x64}, false, 0, 0},
      {"reserved version", {0xFF, 0xEB, 0xD0, 0x64}, false, 0, 0},
      {"reserved layer", {0xFF, 0xF9, 0xD0, 0x64}, false, 0, 0},
      {"no sync in the second byte", {0xFF, 0x7B, 0xD0, 0x64}, false, 0, 0},
      {"no sync in the first byte", {0xFE, 0xFB, 0xD0, 0x64}, false, 0, 0},
      {"three bytes only", {0xFF, 0xFB, 0xD0}, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    // Behind a few bytes of something else, read at its position.
    const Bytes data = Concat({Bytes{1, 2, 3}, c.header});
    int bitrate = -1, rate = -1;
    EXPECT_EQ(tw::files::ReadMpegFrameInfo(data.data(), data.size(), 3, bitrate, rate), c.ok);
    EXPECT_EQ(bitrate, c.bitrate);
    EXPECT_EQ(rate, c.rate);
  }
}

TEST(ReadMpegFrameInfo, ReadsAFileAtAPositionWithoutMovingIt) {
  TempFolder tmp;
  const Bytes data = {0, 0, 0xFF, 0xFB, 0xD0, 0x64, 0xFF, 0xFB, 0x90};
  WriteBytes(tmp / "f.mp3", data);
  FileStream stream;
  ASSERT_TRUE(stream.Open((tmp / "f.mp3").string(), FileStream::Mode::OpenRead));
  ASSERT_TRUE(stream.Seek(5));
  int bitrate = -1, rate = -1;
  EXPECT_TRUE(tw::files::ReadMpegFrameInfo(&stream, 2, bitrate, rate));
  EXPECT_EQ(bitrate, 256);
  EXPECT_EQ(rate, 44100);
  EXPECT_EQ(stream.Position(), 5);
  // Out of range: fewer than 4 bytes left, before the start, no stream.
  for (int64_t position : {int64_t(6), int64_t(9), int64_t(-1), int64_t(1) << 40}) {
    bitrate = rate = -1;
    EXPECT_FALSE(tw::files::ReadMpegFrameInfo(&stream, position, bitrate, rate)) << position;
    EXPECT_EQ(bitrate, 0);
    EXPECT_EQ(rate, 0);
    EXPECT_EQ(stream.Position(), 5);
  }
  EXPECT_FALSE(tw::files::ReadMpegFrameInfo(nullptr, 0, bitrate, rate));
  FileStream closed;
  EXPECT_FALSE(tw::files::ReadMpegFrameInfo(&closed, 0, bitrate, rate));
}

// ---------------------------------------------------------------------------
// ReadMp3Layout

TEST_F(Mp3Files, LayoutFindsTheFirstFrameAndEveryTagSize) {
  const Bytes raw = FixtureBytes("tgt256.mp3");
  for (unsigned kinds : {unsigned(kNoTags), unsigned(kId3v2), unsigned(kApe), unsigned(kId3v1),
                         kId3v2 | kId3v1, kApe | kId3v1, kId3v2 | kApe, kId3v2 | kApe | kId3v1}) {
    SCOPED_TRACE("tags " + std::to_string(kinds));
    const fs::path file = tmp_ / "tagged.mp3";
    WriteBytes(file, raw);
    AddTags(file, kinds, "Probe");
    const Bytes tagged = ReadBytes(file);
    // Expected sizes from where the untagged frames sit in the tagged file.
    const size_t framesAt = Find(tagged, raw);
    ASSERT_NE(framesAt, SIZE_MAX);
    const int64_t id3v1 = (kinds & kId3v1) ? 128 : 0;
    const int64_t ape = int64_t(tagged.size() - framesAt - raw.size()) - id3v1;
    EXPECT_EQ(framesAt > 0, bool(kinds & kId3v2));
    EXPECT_EQ(ape > 0, bool(kinds & kApe));

    FileStream stream;
    ASSERT_TRUE(stream.Open(file.string(), FileStream::Mode::OpenRead));
    ASSERT_TRUE(stream.Seek(7));
    for (const Mp3Layout &layout : {tw::files::ReadMp3Layout(stream),
                                    tw::files::ReadMp3Layout(tagged.data(), tagged.size())}) {
      EXPECT_TRUE(layout.Valid);
      EXPECT_EQ(layout.FileSize, int64_t(tagged.size()));
      EXPECT_EQ(layout.FirstFrameOffset, int64_t(framesAt));
      EXPECT_EQ(layout.Id3v2Size, int64_t(framesAt));
      EXPECT_EQ(layout.ApeSize, ape);
      EXPECT_EQ(layout.Id3v1Size, id3v1);
    }
    EXPECT_EQ(stream.Position(), 7);
  }
}

TEST_F(Mp3Files, LayoutCountsAnId3v24FooterAndAnApeTagWithoutHeader) {
  const Bytes raw = FixtureBytes("tgt256.mp3");
  auto synchsafe = [](uint32_t v) {
    return Bytes{uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F),
                 uint8_t(v & 0x7F)};
  };
  // ID3v2.4 with the footer flag: one text frame, no padding, then "3DI".
  const Bytes text = {3, 'T', 'i', 't', 'e', 'l'};
  const Bytes frame =
      Concat({Bytes{'T', 'I', 'T', '2'}, synchsafe(uint32_t(text.size())), Bytes{0, 0}, text});
  const Bytes id3 =
      Concat({Bytes{'I', 'D', '3', 4, 0, 0x10}, synchsafe(uint32_t(frame.size())), frame,
              Bytes{'3', 'D', 'I', 4, 0, 0x10}, synchsafe(uint32_t(frame.size()))});
  // APEv2 footer only: its tag size counts the items and the footer.
  Bytes item;
  PutLe32(item, 1);
  PutLe32(item, 0);
  for (char ch : std::string("Title"))
    item.push_back(uint8_t(ch));
  item.push_back(0);
  item.push_back('x');
  Bytes footer = {'A', 'P', 'E', 'T', 'A', 'G', 'E', 'X'};
  PutLe32(footer, 2000);
  PutLe32(footer, uint32_t(item.size() + 32));
  PutLe32(footer, 1);
  PutLe32(footer, 0); // no header
  footer.resize(footer.size() + 8, 0);
  const Bytes file = Concat({id3, raw, item, footer});

  const Mp3Layout layout = tw::files::ReadMp3Layout(file.data(), file.size());
  EXPECT_TRUE(layout.Valid);
  EXPECT_EQ(layout.Id3v2Size, int64_t(id3.size()));
  EXPECT_EQ(layout.Id3v2Size, int64_t(10 + frame.size() + 10));
  EXPECT_EQ(layout.FirstFrameOffset, int64_t(id3.size()));
  EXPECT_EQ(layout.ApeSize, int64_t(item.size() + footer.size()));
  EXPECT_EQ(layout.Id3v1Size, 0);
}

TEST(ReadMp3Layout, NoMpegFramesIsNotValid) {
  const std::pair<const char *, Bytes> cases[] = {
      {"nothing", {}},
      {"random bytes", Pattern(20000, 9)},
      {"a WAV file", RecordingWav(Pattern(20000, 3))},
      {"an ID3v2 tag only", Bytes{'I', 'D', '3', 3, 0, 0, 0, 0, 0, 4, 0, 0, 0, 0}},
  };
  for (const auto &[name, bytes] : cases)
    EXPECT_FALSE(tw::files::ReadMp3Layout(bytes.data(), bytes.size()).Valid) << name;
}

// ---------------------------------------------------------------------------
// CheckAppendTarget (MP3)

TEST_F(Mp3Files, CheckAcceptsOnly256KbitAt44kHzInTheFirstFrame) {
  const Bytes good = FixtureBytes("tgt256.mp3");
  struct Case {
    const char *name;
    Bytes file;
    CheckResult expected;
  };
  const Case cases[] = {
      {"256 kbit/s, 44.1 kHz", good, CheckResult::Ok},
      {"variable bitrate starting with a 256 kbit/s frame",
       Concat({good, FixtureBytes("any320.mp3"), FixtureBytes("tgt128.mp3")}), CheckResult::Ok},
      {"128 kbit/s", FixtureBytes("tgt128.mp3"), CheckResult::Mp3FormatMismatch},
      {"48 kHz", FixtureBytes("tgt48k.mp3"), CheckResult::Mp3FormatMismatch},
      {"every frame free format", RewriteFrameHeaders(good, 0x0F, 0x00), CheckResult::LoadFailed},
      {"every frame a reserved rate", RewriteFrameHeaders(good, 0xFF, 0x0C),
       CheckResult::LoadFailed},
      {"a WAV file", RecordingWav(SinePcm(1.0, 440)), CheckResult::LoadFailed},
      {"random bytes", Pattern(50000, 7), CheckResult::LoadFailed},
      {"empty", {}, CheckResult::LoadFailed},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    WriteBytes(tmp_ / "ziel.mp3", c.file);
    EXPECT_EQ(tw::files::CheckAppendTarget((tmp_ / "ziel.mp3").string(), false), c.expected);
  }
  // Tags at both ends do not matter.
  WriteBytes(tmp_ / "getaggt.mp3", good);
  AddTags(tmp_ / "getaggt.mp3", kId3v2 | kApe | kId3v1, "Probe");
  EXPECT_EQ(tw::files::CheckAppendTarget((tmp_ / "getaggt.mp3").string(), false), CheckResult::Ok);
  EXPECT_EQ(tw::files::CheckAppendTarget((tmp_ / "fehlt.mp3").string(), false),
            CheckResult::LoadFailed);
}

// ---------------------------------------------------------------------------
// AppendMp3File

// The new file is the target up to the end of its frames, the recording's
// frames without any of its tags and without its own info frame, then the
// target's trailing tags.  Of the target only its info frame changes: it
// describes the joined stream.
TEST_F(Mp3Files, AppendPutsTheRecordingsFramesBetweenTheTargetsFramesAndTrailingTags) {
  const Bytes rawTarget = FixtureBytes("tgt256.mp3");
  const Bytes rawSource = FixtureBytes("rec256.mp3");
  const size_t sourceInfoBytes = Frames(rawSource, 0, rawSource.size()).front().second;
  const Bytes sourceFrames = Slice(rawSource, sourceInfoBytes);
  const unsigned targetKinds[] = {
      kNoTags, kId3v2, kApe, kId3v1, kId3v2 | kId3v1, kApe | kId3v1, kId3v2 | kApe | kId3v1};
  for (unsigned sourceKinds : {unsigned(kNoTags), kId3v2 | kApe | kId3v1}) {
    for (unsigned kinds : targetKinds) {
      SCOPED_TRACE("target tags " + std::to_string(kinds) + ", recording tags " +
                   std::to_string(sourceKinds));
      const fs::path target = tmp_ / "ziel.mp3";
      const fs::path source = tmp_ / "bass.mp3.tmp";
      WriteBytes(target, rawTarget);
      AddTags(target, kinds, "Ziel");
      WriteBytes(source, rawSource);
      AddTags(source, sourceKinds, "Aufnahme");
      const Bytes tagged = ReadBytes(target);
      const size_t framesAt = Find(tagged, rawTarget);
      const size_t framesEnd = framesAt + rawTarget.size();
      const TagTitles titles = ReadTitles(target);

      ASSERT_EQ(tw::files::AppendMp3File(source.string(), target.string()), AppendResult::Ok);

      const Bytes joined = ReadBytes(target);
      const size_t musicEnd = framesEnd + sourceFrames.size();
      ASSERT_EQ(joined.size(), tagged.size() + sourceFrames.size());
      const size_t infoBytes = ExpectInfoFrameDescribes(joined, framesAt, musicEnd);
      EXPECT_TRUE(Slice(joined, 0, framesAt) == Slice(tagged, 0, framesAt));
      EXPECT_TRUE(Slice(joined, framesAt + infoBytes, framesEnd - framesAt - infoBytes) ==
                  Slice(tagged, framesAt + infoBytes, framesEnd - framesAt - infoBytes));
      EXPECT_TRUE(Slice(joined, framesEnd, sourceFrames.size()) == sourceFrames);
      EXPECT_TRUE(Slice(joined, musicEnd) == Slice(tagged, framesEnd));
      const TagTitles after = ReadTitles(target);
      EXPECT_EQ(after.id3v2, titles.id3v2);
      EXPECT_EQ(after.ape, titles.ape);
      EXPECT_EQ(after.id3v1, titles.id3v1);
      EXPECT_TRUE(TempLeftovers(tmp_.path()).empty());
    }
  }
}

// Appended twice, the file plays through as one stream: players read its
// length from the info frame and find it right (mpg123 warns of a stream
// longer than announced, "Frankenstein", and of a wrong byte count), and
// both decoders decode all of it; the end's padding is the recording's.
TEST_F(Mp3Files, AppendedFilePlaysThroughAndAnnouncesItsLength) {
  const fs::path target = tmp_ / "Lied.mp3";
  WriteBytes(target, FixtureBytes("tgt256.mp3"));
  const size_t targetSamples = Decode(Fixture("tgt256.mp3")).size() / 2;
  const size_t sourceSamples = Decode(Fixture("rec256.mp3")).size() / 2;
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE("append " + std::to_string(round));
    ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), target.string()),
              AppendResult::Ok);
    const Bytes joined = ReadBytes(target);
    ExpectInfoFrameDescribes(joined, 0, joined.size());
    const Bytes source = FixtureBytes("rec256.mp3");
    EXPECT_EQ(Slice(joined, 156 + 21 + 1, 2).back(), source[156 + 21 + 2]) << "padding";
    const size_t expected = targetSamples + size_t(round) * sourceSamples;
    const size_t decoded = Decode(target).size() / 2;
    EXPECT_GE(decoded, expected);
    EXPECT_LE(decoded, expected + size_t(round) * 3 * kSamplesPerFrame);
    const Mpg123Result mpg123 = Mpg123(target);
    if (mpg123.ran) {
      EXPECT_EQ(mpg123.report.find("Frankenstein"), std::string::npos) << mpg123.report;
      EXPECT_EQ(mpg123.report.find("off by"), std::string::npos) << mpg123.report;
      EXPECT_EQ(mpg123.report.find("rror"), std::string::npos) << mpg123.report;
      EXPECT_GE(mpg123.sampleFrames, expected);
      EXPECT_LE(mpg123.sampleFrames, expected + size_t(round) * 3 * kSamplesPerFrame);
    }
  }
}

// Frames are joined as they are, so each inner join keeps the padding of
// the part before it and the delay of the part after it as silence.  Only
// the whole file's start and end are trimmed by players that honour LAME's
// tag: after every append it declares the first part's delay and the last
// part's padding.  Then both decoders give exactly the parts' samples one
// after another plus the silence at the inner joins; a stale padding, the
// recording's delay in place of the target's, or a tag whose checksum does
// not fit shows here.
TEST_F(Mp3Files, AppendedFileIsItsPartsWithOnlyTheInnerJoinsSilenceBetween) {
  struct Case {
    const char *name;
    double targetSeconds;
    unsigned targetDelay; // 0: the one lame wrote
    std::vector<double> appendedSeconds;
  };
  const Case cases[] = {
      {"one append", 3.0, 0, {2.0}},
      {"four appends of different lengths", 1.0, 0, {0.5, 2.3, 0.05, 1.7}},
      {"a target from an encoder with a longer delay", 2.0, 1105, {1.25, 0.4}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path target = tmp_ / "Ziel.mp3";
    EncodeSine(target, c.targetSeconds, 440.0, 256);
    if (c.targetDelay != 0) {
      Bytes bytes = ReadBytes(target);
      WriteDelay(bytes, c.targetDelay);
      WriteBytes(target, bytes);
    }
    const GaplessFields first = ReadGapless(ReadBytes(target));
    size_t expectedLame = Decode(target).size() / 2;
    const Mpg123Result targetAlone = Mpg123(target);
    size_t expectedMpg123 = targetAlone.sampleFrames;
    unsigned lastPadding = first.padding;
    for (size_t i = 0; i < c.appendedSeconds.size(); ++i) {
      SCOPED_TRACE("append " + std::to_string(i + 1) + " of " +
                   std::to_string(std::lround(c.appendedSeconds[i] * 1000)) + " ms");
      const fs::path part = tmp_ / ("Teil" + std::to_string(i) + ".mp3");
      EncodeSine(part, c.appendedSeconds[i], 1000.0, 256);
      const GaplessFields partFields = ReadGapless(ReadBytes(part));
      const size_t joinSilence = lastPadding + partFields.delay;
      expectedLame += Decode(part).size() / 2 + joinSilence;
      expectedMpg123 += Mpg123(part).sampleFrames + joinSilence;
      lastPadding = partFields.padding;

      ASSERT_EQ(tw::files::AppendMp3File(part.string(), target.string()), AppendResult::Ok);

      const Bytes joined = ReadBytes(target);
      ExpectInfoFrameDescribes(joined, 0, joined.size());
      const GaplessFields fields = ReadGapless(joined);
      EXPECT_EQ(fields.delay, first.delay) << "the first part's delay";
      EXPECT_EQ(fields.padding, partFields.padding) << "the last part's padding";
      EXPECT_EQ(Decode(target).size() / 2, expectedLame) << "lame --decode";
      const Mpg123Result mpg123 = Mpg123(target);
      if (mpg123.ran) {
        EXPECT_EQ(mpg123.sampleFrames, expectedMpg123) << "mpg123";
        EXPECT_EQ(mpg123.report.find("rror"), std::string::npos) << mpg123.report;
      }
    }
    fs::remove(target);
  }
}

// Targets without lame's info frame: one without any (lame -t) gets the
// frames as they are; one with another encoder's VBRI header loses that
// header, which it would otherwise contradict.
TEST_F(Mp3Files, AppendToATargetWithoutAnInfoFrameOrWithAVbriHeader) {
  const Bytes source = FixtureBytes("rec256.mp3");
  const Bytes sourceFrames = Slice(source, Frames(source, 0, source.size()).front().second);
  const Bytes plain = FixtureBytes("plain256.mp3");
  WriteBytes(tmp_ / "ohne.mp3", plain);
  ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), (tmp_ / "ohne.mp3").string()),
            AppendResult::Ok);
  EXPECT_TRUE(ReadBytes(tmp_ / "ohne.mp3") == Concat({plain, sourceFrames}));

  Bytes vbri = FixtureBytes("tgt256.mp3");
  const size_t infoBytes = Frames(vbri, 0, vbri.size()).front().second;
  std::copy_n("VBRI", 4, vbri.begin() + 36);
  WriteBytes(tmp_ / "vbri.mp3", vbri);
  ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), (tmp_ / "vbri.mp3").string()),
            AppendResult::Ok);
  EXPECT_TRUE(ReadBytes(tmp_ / "vbri.mp3") == Concat({Slice(vbri, infoBytes), sourceFrames}));
}

// A Lyrics3 tag in front of the ID3v1 tag is a tag like the others: it
// stays at the end, behind the new frames.
TEST_F(Mp3Files, AppendKeepsALyrics3TagAtTheEnd) {
  const Bytes target = FixtureBytes("plain256.mp3");
  const std::string text = "LYRICSBEGININDxx00003110EAL00012Ein Lied";
  std::string size = std::to_string(text.size());
  size.insert(0, 6 - size.size(), '0');
  const std::string lyrics = text + size + "LYRICS200";
  Bytes id3v1(128, 0);
  std::copy_n("TAG", 3, id3v1.begin());
  const Bytes tags = Concat({Bytes(lyrics.begin(), lyrics.end()), id3v1});
  WriteBytes(tmp_ / "lyrics.mp3", Concat({target, tags}));
  const Bytes source = FixtureBytes("rec256.mp3");
  const Bytes sourceFrames = Slice(source, Frames(source, 0, source.size()).front().second);
  ASSERT_EQ(
      tw::files::AppendMp3File(Fixture("rec256.mp3").string(), (tmp_ / "lyrics.mp3").string()),
      AppendResult::Ok);
  EXPECT_TRUE(ReadBytes(tmp_ / "lyrics.mp3") == Concat({target, sourceFrames, tags}));
}

TEST_F(Mp3Files, AppendedFileDecodesToBothRecordingsInARow) {
  const fs::path target = tmp_ / "Lied.mp3";
  WriteBytes(target, FixtureBytes("tgt256.mp3"));
  AddTags(target, kId3v2 | kId3v1, "Lied");
  const size_t targetFrames = Decode(Fixture("tgt256.mp3")).size() / 2;
  const size_t sourceFrames = Decode(Fixture("rec256.mp3")).size() / 2;

  ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), target.string()),
            AppendResult::Ok);

  const std::vector<int16_t> samples = Decode(target);
  const size_t frames = samples.size() / 2;
  // The recording's encoder delay plays as a few milliseconds of silence
  // at the joint.
  EXPECT_GE(frames + kSamplesPerFrame, targetFrames + sourceFrames);
  EXPECT_LE(frames, targetFrames + sourceFrames + 4 * kSamplesPerFrame);
  EXPECT_GT(tw::test::ToneLevel(samples, 44100, 44100, 0, 440.0), 0.05);
  EXPECT_LT(tw::test::ToneLevel(samples, 44100, 44100, 0, 1000.0), 0.01);
  EXPECT_GT(tw::test::ToneLevel(samples, frames - 66150, 44100, 1, 1000.0), 0.05);
  EXPECT_LT(tw::test::ToneLevel(samples, frames - 66150, 44100, 1, 440.0), 0.01);
}

TEST_F(Mp3Files, AppendAcceptsAVariableBitrateTargetWhoseFirstFrameFits) {
  const Bytes vbr = Concat({FixtureBytes("tgt256.mp3"), FixtureBytes("any320.mp3")});
  WriteBytes(tmp_ / "vbr.mp3", vbr);
  ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), (tmp_ / "vbr.mp3").string()),
            AppendResult::Ok);
  const Bytes source = FixtureBytes("rec256.mp3");
  const Bytes sourceFrames = Slice(source, Frames(source, 0, source.size()).front().second);
  const Bytes joined = ReadBytes(tmp_ / "vbr.mp3");
  // Its info frame, stale before, now counts every frame of it.
  const size_t infoBytes = ExpectInfoFrameDescribes(joined, 0, joined.size());
  EXPECT_TRUE(Slice(joined, infoBytes) == Concat({Slice(vbr, infoBytes), sourceFrames}));
}

TEST_F(Mp3Files, AppendToAReadOnlyTargetKeepsItReadOnly) {
  const fs::path target = tmp_ / "ziel.mp3";
  WriteBytes(target, FixtureBytes("tgt256.mp3"));
  ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
  ASSERT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), target.string()),
            AppendResult::Ok);
  EXPECT_EQ(ReadBytes(target).size(), ReadBytes(Fixture("tgt256.mp3")).size() +
                                          ReadBytes(Fixture("rec256.mp3")).size() - 835);
  EXPECT_EQ(Mode(target), 0444u);
}

// Every refusal names its reason and leaves the target byte for byte as it
// was, with no temporary file.
TEST_F(Mp3Files, AppendRefusalsLeaveTheTargetAsItWas) {
  struct Case {
    const char *name;
    Bytes target;
    Bytes source;
    AppendResult expected;
  };
  const Bytes target = FixtureBytes("tgt256.mp3");
  const Bytes source = FixtureBytes("rec256.mp3");
  const Case cases[] = {
      {"128 kbit/s target", FixtureBytes("tgt128.mp3"), source, AppendResult::Mp3RateMismatch},
      {"48 kHz target", FixtureBytes("tgt48k.mp3"), source, AppendResult::Mp3RateMismatch},
      {"recording not 256 kbit/s", target, FixtureBytes("tgt128.mp3"),
       AppendResult::SourceNotRecording},
      {"target is a WAV file", RecordingWav(SinePcm(1.0, 440)), source, AppendResult::TargetNotMp3},
      {"target has no valid frame", RewriteFrameHeaders(target, 0x0F, 0x00), source,
       AppendResult::TargetNotMp3},
      {"target is random bytes", Pattern(30000, 5), source, AppendResult::TargetNotMp3},
      {"empty target", {}, source, AppendResult::TargetEmpty},
      {"mono target of the same rates", FixtureBytes("mono256.mp3"), source,
       AppendResult::Mp3FormatMismatch},
      {"dual channel target", FixtureBytes("dual256.mp3"), source, AppendResult::Mp3FormatMismatch},
      {"layer II target of the same rates", FixtureBytes("layer2.mp2"), source,
       AppendResult::Mp3FormatMismatch},
      {"garbage after the last frame", Concat({target, Pattern(700, 8)}), source,
       AppendResult::Mp3TrailingData},
      {"a few stray bytes after the last frame", Concat({target, Bytes{0, 0, 0}}), source,
       AppendResult::Mp3TrailingData},
      {"last frame cut off", Slice(target, 0, target.size() - 100), source,
       AppendResult::Mp3TrailingData},
      {"garbage between the last frame and an ID3v1 tag",
       Concat({target, Pattern(300, 9), Bytes{'T', 'A', 'G'}, Bytes(125, 0)}), source,
       AppendResult::Mp3TrailingData},
      {"recording is random bytes", target, Pattern(30000, 4), AppendResult::SourceUnreadable},
      {"empty recording", target, {}, AppendResult::SourceUnreadable},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    WriteBytes(tmp / "ziel.mp3", c.target);
    WriteBytes(tmp / "bass.mp3.tmp", c.source);
    EXPECT_EQ(
        tw::files::AppendMp3File((tmp / "bass.mp3.tmp").string(), (tmp / "ziel.mp3").string()),
        c.expected);
    EXPECT_EQ(ReadBytes(tmp / "ziel.mp3"), c.target);
    EXPECT_EQ(FolderNames(tmp.path()), (std::vector<std::string>{"bass.mp3.tmp", "ziel.mp3"}));
  }
  // Missing files.
  WriteBytes(tmp_ / "ziel.mp3", target);
  EXPECT_EQ(tw::files::AppendMp3File((tmp_ / "fehlt.mp3").string(), (tmp_ / "ziel.mp3").string()),
            AppendResult::SourceUnreadable);
  EXPECT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(), (tmp_ / "fehlt.mp3").string()),
            AppendResult::TargetUnreadable);
  EXPECT_EQ(tw::files::AppendMp3File(Fixture("rec256.mp3").string(),
                                     (tmp_ / "fehlt" / "ziel.mp3").string()),
            AppendResult::TargetUnreadable);
  EXPECT_EQ(FolderNames(tmp_.path()), std::vector<std::string>{"ziel.mp3"});
}

// Only a regular file is a target; a pipe is refused without waiting.
TEST_F(Mp3Files, AppendRefusesWhatIsNoRegularFileWithoutWaiting) {
  ASSERT_EQ(::mkfifo((tmp_ / "pipe.mp3").c_str(), 0600), 0);
  fs::create_directories(tmp_ / "ordner.mp3");
  for (const fs::path &target : {tmp_ / "pipe.mp3", tmp_ / "ordner.mp3", fs::path("/dev/null")}) {
    SCOPED_TRACE(target.string());
    const int code = RunInChild([&] {
      ::alarm(20);
      return static_cast<int>(
          tw::files::AppendMp3File(Fixture("rec256.mp3").string(), target.string()));
    });
    EXPECT_EQ(code, static_cast<int>(AppendResult::TargetNotRegular));
    EXPECT_EQ(tw::files::CheckAppendTarget(target.string(), false), CheckResult::LoadFailed);
  }
  EXPECT_TRUE(TempLeftovers(tmp_.path()).empty());
}

TEST(Mp3Messages, NameTheFileAndTheRequiredRates) {
  const std::string f = "/home/anna/Musik/Lied.mp3";
  EXPECT_EQ(tw::files::AppendMessage(AppendResult::Mp3FormatMismatch, f),
            "Das MP3-Format von \"/home/anna/Musik/Lied.mp3\" stimmt nicht mit der Aufnahme "
            "überein!\rBenötigt: MPEG-1 Layer III, Stereo\rDie Datei kann nicht angehängt "
            "werden.");
  EXPECT_EQ(tw::files::AppendMessage(AppendResult::Mp3TrailingData, f),
            "Die MP3-Datei \"/home/anna/Musik/Lied.mp3\" enthält nach dem letzten Frame noch "
            "Daten, die weder Frames noch bekannte Tags sind.\rAnfügen ist aus "
            "Sicherheitsgründen nicht möglich.");
  EXPECT_EQ(tw::files::AppendMessage(AppendResult::Mp3RateMismatch, f),
            "Die Bit- und Samplerate von \"/home/anna/Musik/Lied.mp3\" stimmt nicht mit der "
            "Aufnahme überein!\rBenötigt: Bitrate 256, Samplerate 44100\rDie Datei kann nicht "
            "angehängt werden.");
  EXPECT_EQ(tw::files::CheckMessage(CheckResult::Mp3FormatMismatch, f),
            "Die Bit- und Samplerate von \"/home/anna/Musik/Lied.mp3\" stimmt nicht mit der "
            "Vorgabe überein!\rBenötigt: Bitrate 256, Samplerate 44100\rDie Datei kann nicht "
            "angehängt werden.");
  for (AppendResult r : {AppendResult::SourceUnreadable, AppendResult::SourceNotRecording,
                         AppendResult::BadLayout, AppendResult::TempFileFailed})
    EXPECT_EQ(tw::files::AppendMessage(r, f), "") << int(r);
}

} // namespace
