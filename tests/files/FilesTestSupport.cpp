/*
 * Test helpers for the save and append tests: whole files as byte vectors, RIFF/WAV bytes built
 * from little-endian writers, MP3 files made by running lame and tagged through TagLib, and code
 * run in a forked child. Chunk and FmtChunk produce chunks that Riff wraps, prefixing the size of
 * everything after its own size field. EncodeSine and Decode put a scratch WAV next to the MP3 and
 * delete it only after lame succeeds.
 */
#include "FilesTestSupport.h"

#include "TestSupport.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <regex>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test::files {

Bytes ReadBytes(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  if (!in)
    throw std::runtime_error("cannot read " + file.string());
  // The extra parentheses stop the first argument from being parsed as a function declaration; the
  // whole stream is read into the vector.
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path &file, const Bytes &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // One check after the write covers both a failed open and a failed write, since the write also
  // fails on an unopened stream.
  if (!out)
    throw std::runtime_error("cannot write " + file.string());
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes &p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

Bytes Slice(const Bytes &bytes, size_t offset, size_t length) {
  // Both values are clamped, so out-of-range requests shrink instead of throwing: for size 10,
  // offset 8 and the default length SIZE_MAX, the length becomes 2.
  offset = std::min(offset, bytes.size());
  length = std::min(length, bytes.size() - offset);
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
               bytes.begin() + static_cast<std::ptrdiff_t>(offset + length));
}

Bytes Pattern(size_t count, uint32_t seed) {
  Bytes b(count);
  // A xorshift32 generator runs from a state derived from the seed; each byte is the low 8 bits of
  // the state, so the same seed always gives the same bytes.
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b[i] = static_cast<uint8_t>(x);
  }
  return b;
}

std::vector<std::string> FolderNames(const fs::path &folder) {
  std::vector<std::string> names;
  // Passing the error code means a missing folder yields an empty list instead of an exception.
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(folder, ec))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> TempLeftovers(const fs::path &folder) {
  // regex_match needs the whole name to fit, so "twg1.tmp.old" is not reported.
  static const std::regex kTempName("twg.*\\.tmp");
  std::vector<std::string> found;
  for (const std::string &name : FolderNames(folder))
    if (std::regex_match(name, kTempName))
      found.push_back(name);
  return found;
}

unsigned Mode(const fs::path &file) {
  struct stat st {};
  // 0 stands for a stat failure, such as a missing file; the mask keeps the permission, setuid,
  // setgid and sticky bits.
  if (::stat(file.c_str(), &st) != 0)
    return 0;
  return st.st_mode & 07777;
}

void PutLe16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void PutLe32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

uint32_t GetLe32(const Bytes &b, size_t offset) {
  // at() throws std::out_of_range when fewer than 4 bytes follow the offset.
  return uint32_t(b.at(offset)) | uint32_t(b.at(offset + 1)) << 8 |
         uint32_t(b.at(offset + 2)) << 16 | uint32_t(b.at(offset + 3)) << 24;
}

Bytes Chunk(const char *id, const Bytes &data, int64_t sizeField, bool pad) {
  Bytes c(id, id + 4);
  PutLe32(c,
          sizeField >= 0 ? static_cast<uint32_t>(sizeField) : static_cast<uint32_t>(data.size()));
  c.insert(c.end(), data.begin(), data.end());
  if (pad && (data.size() & 1))
    c.push_back(0);
  return c;
}

Bytes FmtChunk(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bits,
               uint16_t extraBytes) {
  Bytes f;
  // For example, 2 channels at 16 bits give an align of 4, so the byte rate at 44100 Hz is 176400.
  const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
  PutLe16(f, formatTag);
  PutLe16(f, channels);
  PutLe32(f, sampleRate);
  PutLe32(f, sampleRate * align);
  PutLe16(f, align);
  PutLe16(f, bits);
  if (extraBytes > 0) {
    // cbSize counts only the bytes after itself, so extraBytes 22 gives cbSize 20; resize then
    // fills up to 38 bytes with 0xEE.
    PutLe16(f, static_cast<uint16_t>(extraBytes - 2));
    f.resize(16 + extraBytes, 0xEE);
  }
  return Chunk("fmt ", f);
}

Bytes Riff(std::initializer_list<Bytes> chunks, const char *form) {
  Bytes body(form, form + 4);
  for (const Bytes &c : chunks)
    body.insert(body.end(), c.begin(), c.end());
  Bytes riff{'R', 'I', 'F', 'F'};
  PutLe32(riff, static_cast<uint32_t>(body.size()));
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

Bytes RecordingWav(const Bytes &data, uint16_t channels, uint32_t sampleRate, uint16_t bits) {
  Bytes wav =
      tw::test::MakeWavHeader(static_cast<uint32_t>(data.size()), channels, sampleRate, bits);
  wav.insert(wav.end(), data.begin(), data.end());
  return wav;
}

Bytes SinePcm(double seconds, double freq, uint32_t sampleRate) {
  // Frames are truncated: 0.5 s at 44100 Hz gives 22050 frames, or 88200 bytes.
  const auto frames = static_cast<size_t>(seconds * sampleRate);
  Bytes pcm;
  pcm.reserve(frames * 4);
  for (size_t i = 0; i < frames; ++i) {
    const auto v = static_cast<int16_t>(
        std::lround(8000 * std::sin(2 * M_PI * freq * double(i) / sampleRate)));
    for (int ch = 0; ch < 2; ++ch)
      PutLe16(pcm, static_cast<uint16_t>(v));
  }
  return pcm;
}

bool Lame(const std::vector<std::string> &args) {
  std::vector<std::string> argv{"lame", "--quiet"};
  argv.insert(argv.end(), args.begin(), args.end());
  return tw::test::Run(argv).exitCode == 0;
}

void EncodeSine(const fs::path &mp3, double seconds, double freq, int kbps, uint32_t sampleRate,
                const std::vector<std::string> &lameArgs) {
  // song.mp3 becomes song.src.wav; a copy is changed so that mp3 itself stays intact.
  const fs::path wav = fs::path(mp3).replace_extension(".src.wav");
  tw::test::WriteSineWav(wav, seconds, freq, 8000.0, sampleRate);
  std::vector<std::string> args{"-b", std::to_string(kbps)};
  args.insert(args.end(), lameArgs.begin(), lameArgs.end());
  args.push_back(wav.string());
  args.push_back(mp3.string());
  if (!Lame(args))
    throw std::runtime_error("lame failed for " + mp3.string());
  fs::remove(wav);
}

std::vector<int16_t> Decode(const fs::path &mp3) {
  const fs::path wav = fs::path(mp3).replace_extension(".decoded.wav");
  if (!Lame({"--decode", mp3.string(), wav.string()}))
    throw std::runtime_error("lame --decode failed for " + mp3.string());
  WavData data = tw::test::ReadWav(wav);
  fs::remove(wav);
  return data.samples;
}

void AddTags(const fs::path &mp3, unsigned kinds, const std::string &title) {
  if (kinds == kNoTags)
    return;
  TagLib::MPEG::File file(mp3.c_str());
  int which = 0;
  if (kinds & kId3v2) {
    file.ID3v2Tag(true)->setTitle(title + " v2");
    which |= TagLib::MPEG::File::ID3v2;
  }
  if (kinds & kApe) {
    file.APETag(true)->setTitle(title + " ape");
    which |= TagLib::MPEG::File::APE;
  }
  if (kinds & kId3v1) {
    file.ID3v1Tag(true)->setTitle(title + " v1");
    which |= TagLib::MPEG::File::ID3v1;
  }
  // StripOthers removes tag types not in `which`, so passing only kId3v1 also removes any existing
  // ID3v2 and APE tags.
  if (!file.save(which, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate))
    throw std::runtime_error("tagging failed for " + mp3.string());
}

TagTitles ReadTitles(const fs::path &mp3) {
  TagLib::MPEG::File file(mp3.c_str());
  TagTitles t;
  if (file.hasID3v2Tag())
    t.id3v2 = file.ID3v2Tag()->title().to8Bit(true);
  if (file.hasAPETag())
    t.ape = file.APETag()->title().to8Bit(true);
  if (file.hasID3v1Tag())
    t.id3v1 = file.ID3v1Tag()->title().to8Bit(true);
  return t;
}

int RunInChild(const std::function<int()> &body) {
  const pid_t pid = ::fork();
  if (pid < 0)
    return -1;
  if (pid == 0) {
    // 99 is the exit code when body throws.
    int code = 99;
    try {
      code = body();
    } catch (...) {
    }
    ::_exit(code);
  }
  int status = 0;
  // waitpid is retried when a signal interrupts it.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A failed fork or a child killed by a signal both give -1; only the low 8 bits of the code
  // returned by body reach the parent.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace tw::test::files
