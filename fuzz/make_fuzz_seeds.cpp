// Writes the starting corpora of the fuzzers into OUTDIR/<fuzzer>/:
// small valid WAV headers and near misses, MPEG frame headers of every
// version and layer, and MP3 files with every combination of ID3v2, APEv2
// and ID3v1 tags.  MP3 frames come from the real lame when it is installed
// (passed as the second argument), else from hand-made silent frames.
//
//   make_fuzz_seeds OUTDIR [LAME]

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

namespace {

// Creates or truncates the file and writes the bytes unchanged; the stream flushes and closes when
// it leaves scope.
void Write(const fs::path &file, const Bytes &bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// Reads the whole file into memory; a file that cannot be opened gives an empty vector.
Bytes Read(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Appends v low byte first, so 0x1234 becomes the bytes 34 12; Le32 does the same over four bytes.
void Le16(Bytes &b, uint16_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}

void Le32(Bytes &b, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    b.push_back(uint8_t(v >> (8 * i)));
}

// A RIFF chunk: four-byte id, size field, body, and one pad byte when the body length is odd,
// which the size field does not count (a 13-byte body makes 8 + 13 + 1 = 22 bytes). A sizeField of
// 0 or more replaces the true length, so a seed can claim more bytes than it holds.
Bytes Chunk(const char *id, const Bytes &data, int64_t sizeField = -1) {
  Bytes c(id, id + 4);
  Le32(c, sizeField >= 0 ? uint32_t(sizeField) : uint32_t(data.size()));
  c.insert(c.end(), data.begin(), data.end());
  if (data.size() & 1)
    c.push_back(0);
  return c;
}

// Byte rate is rate times block align: 2 channels of 16 bits give align 4 and 44100 * 4 = 176400.
// A non-zero extra writes a cbSize of extra - 2 and zero-fills the body to 16 + extra bytes, so
// extra 2 gives an 18-byte body with cbSize 0.
Bytes Fmt(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, uint16_t extra = 0) {
  Bytes f;
  const uint16_t align = uint16_t(channels * bits / 8);
  Le16(f, tag);
  Le16(f, channels);
  Le32(f, rate);
  Le32(f, rate * align);
  Le16(f, align);
  Le16(f, bits);
  if (extra) {
    Le16(f, uint16_t(extra - 2));
    f.resize(16 + extra, 0);
  }
  return Chunk("fmt ", f);
}

// The RIFF size field counts the WAVE id and every chunk, but not the 8-byte RIFF header itself.
Bytes Riff(const std::vector<Bytes> &chunks) {
  Bytes body{'W', 'A', 'V', 'E'};
  for (const Bytes &c : chunks)
    body.insert(body.end(), c.begin(), c.end());
  Bytes riff{'R', 'I', 'F', 'F'};
  Le32(riff, uint32_t(body.size()));
  riff.insert(riff.end(), body.begin(), body.end());
  return riff;
}

// Stereo 16-bit samples of a 440 Hz tone at amplitude 8000, with the same sample in both channels:
// 4 bytes per frame, so 16 frames make 64 bytes.
Bytes SinePcm(size_t frames, uint32_t rate) {
  Bytes pcm;
  for (size_t i = 0; i < frames; ++i) {
    const auto v = int16_t(std::lround(8000 * std::sin(2 * M_PI * 440.0 * double(i) / rate)));
    Le16(pcm, uint16_t(v));
    Le16(pcm, uint16_t(v));
  }
  return pcm;
}

// One valid file and variations on it: an 18-byte fmt, chunks before and after data, data ahead of
// fmt, odd-length 8-bit data that needs a pad byte, a data size far past the end, no data chunk,
// and a fmt chunk too short for its 16 fixed bytes.
void WavSeeds(const fs::path &dir) {
  const Bytes pcm = SinePcm(16, 44100);
  const Bytes fmt = Fmt(1, 2, 44100, 16);
  Write(dir / "recording.wav", Riff({fmt, Chunk("data", pcm)}));
  Write(dir / "fmt18.wav", Riff({Fmt(1, 2, 44100, 16, 2), Chunk("data", pcm)}));
  Write(dir / "list.wav", Riff({fmt, Chunk("LIST", Bytes(13, 'x')), Chunk("data", pcm)}));
  Write(dir / "after-data.wav", Riff({fmt, Chunk("data", pcm), Chunk("LIST", Bytes(4, 'y'))}));
  Write(dir / "data-first.wav", Riff({Chunk("data", pcm), fmt}));
  Write(dir / "mono8.wav", Riff({Fmt(1, 1, 48000, 8), Chunk("data", Bytes(33, 0x80))}));
  Write(dir / "oversized.wav", Riff({fmt, Chunk("data", pcm, 0xFFFFFFF0)}));
  Write(dir / "no-data.wav", Riff({fmt}));
  Write(dir / "small-fmt.wav", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", pcm)}));
}

// The frame fuzzer reads its chosen position from the first eight bytes, so the zero lead leaves
// that position at 0 and puts the header at offset 8.
void FrameSeeds(const fs::path &dir) {
  const Bytes headers[] = {
      {0xFF, 0xFB, 0xD0, 0x64}, {0xFF, 0xFB, 0x92, 0x64}, {0xFF, 0xFB, 0xD4, 0x44},
      {0xFF, 0xFD, 0xC0, 0x00}, {0xFF, 0xFF, 0xE0, 0x00}, {0xFF, 0xF3, 0x90, 0x00},
      {0xFF, 0xE3, 0x18, 0x00}, {0xFF, 0xFB, 0x00, 0x64}, {0xFF, 0xEB, 0xD0, 0x64},
  };
  int n = 0;
  for (const Bytes &h : headers) {
    Bytes seed(8, 0); // the position chooser, 0
    seed.insert(seed.end(), h.begin(), h.end());
    Write(dir / ("header" + std::to_string(n++)), seed);
  }
}

// Three silent MPEG-1 layer III frames at 256 kbit/s, 44.1 kHz (835 bytes
// each without padding).
Bytes SilentFrames() {
  Bytes frames;
  for (int i = 0; i < 3; ++i) {
    // Only the four header bytes are set; the rest of each frame stays zero.
    Bytes f(835, 0);
    f[0] = 0xFF;
    f[1] = 0xFB;
    f[2] = 0xD0;
    f[3] = 0x64;
    frames.insert(frames.end(), f.begin(), f.end());
  }
  return frames;
}

// True only when the child started and exited with status 0. A failed exec ends the child with
// 127; _exit keeps the child from flushing stream buffers it copied from the parent.
bool RunLame(const std::string &lame, const fs::path &wav, const fs::path &mp3, int kbps) {
  const pid_t pid = fork();
  if (pid == 0) {
    const std::string rate = std::to_string(kbps);
    execl(lame.c_str(), lame.c_str(), "--quiet", "-b", rate.c_str(), wav.c_str(), mp3.c_str(),
          static_cast<char *>(nullptr));
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

// Sets a title in each tag kind named in kinds, then saves with StripOthers so that only those
// kinds remain, with ID3v2 written as version 2.4.
void Tag(const fs::path &mp3, int kinds) {
  TagLib::MPEG::File file(mp3.c_str());
  if (kinds & TagLib::MPEG::File::ID3v2)
    file.ID3v2Tag(true)->setTitle("Probe");
  if (kinds & TagLib::MPEG::File::APE)
    file.APETag(true)->setTitle("Probe");
  if (kinds & TagLib::MPEG::File::ID3v1)
    file.ID3v1Tag(true)->setTitle("Probe");
  file.save(kinds, TagLib::File::StripOthers, TagLib::ID3v2::v4, TagLib::File::DoNotDuplicate);
}

// The frame sources are the hand-made frames and, when lame is given, a tenth of a second of tone
// (4410 frames at 44100 Hz) encoded at 256 and 128 kbit/s; a failed encode is left out. Each
// source is written once per combination, so silent-tags0.mp3 has no tags at all.
void Mp3Seeds(const fs::path &dir, const std::string &lame) {
  std::vector<std::pair<std::string, Bytes>> plain = {{"silent", SilentFrames()}};
  if (!lame.empty()) {
    const fs::path wav = dir / "tone.wav.in";
    Write(wav, Riff({Fmt(1, 2, 44100, 16), Chunk("data", SinePcm(4410, 44100))}));
    for (int kbps : {256, 128}) {
      const fs::path mp3 = dir / "lame.mp3.in";
      if (RunLame(lame, wav, mp3, kbps))
        plain.emplace_back("lame" + std::to_string(kbps), Read(mp3));
      // Both temporary files are removed whatever lame did, because main later copies this whole
      // directory into the frame corpus.
      fs::remove(mp3);
    }
    fs::remove(wav);
  }
  using F = TagLib::MPEG::File;
  const int combos[] = {0,
                        F::ID3v2,
                        F::APE,
                        F::ID3v1,
                        F::ID3v2 | F::ID3v1,
                        F::APE | F::ID3v1,
                        F::ID3v2 | F::APE | F::ID3v1};
  for (const auto &[name, frames] : plain) {
    for (int kinds : combos) {
      const fs::path file = dir / (name + "-tags" + std::to_string(kinds) + ".mp3");
      Write(file, frames);
      // With no tags the frames stay exactly as written, and TagLib never opens the file.
      if (kinds)
        Tag(file, kinds);
    }
  }
}

} // namespace

// Exits with 2 when OUTDIR is missing; without LAME, only the hand-made frames are used.
int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUTDIR [LAME]\n", argv[0]);
    return 2;
  }
  const fs::path out = argv[1];
  const std::string lame = argc > 2 ? argv[2] : "";
  // create_directories succeeds when the directories already exist, and Write truncates, so a
  // rerun overwrites an old corpus.
  for (const char *name : {"wav_header", "mpeg_frame", "mp3_tags"})
    fs::create_directories(out / name);
  WavSeeds(out / "wav_header");
  FrameSeeds(out / "mpeg_frame");
  Mp3Seeds(out / "mp3_tags", lame);
  // The frame reader also starts from whole MP3 files.
  for (const auto &entry : fs::directory_iterator(out / "mp3_tags"))
    fs::copy_file(entry.path(), out / "mpeg_frame" / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  return 0;
}
