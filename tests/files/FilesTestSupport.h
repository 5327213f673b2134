#pragma once
// Helpers of the save and append tests: byte files, WAV files built chunk by
// chunk, real MP3 files from lame tagged with TagLib, child processes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tw::test::files {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

Bytes ReadBytes(const fs::path &file);
void WriteBytes(const fs::path &file, const Bytes &bytes);
Bytes Concat(std::initializer_list<Bytes> parts);
Bytes Slice(const Bytes &bytes, size_t offset, size_t length = SIZE_MAX);
// `count` bytes of a pattern that differs for each seed and offset.
Bytes Pattern(size_t count, uint32_t seed);

// Names in `folder` that look like temporary files of a save (twg*.tmp).
std::vector<std::string> TempLeftovers(const fs::path &folder);
// Every name in `folder`, sorted.
std::vector<std::string> FolderNames(const fs::path &folder);
// Permission bits of a file.
unsigned Mode(const fs::path &file);

void PutLe16(Bytes &b, uint16_t v);
void PutLe32(Bytes &b, uint32_t v);
uint32_t GetLe32(const Bytes &b, size_t offset);
// One RIFF chunk: id, size (or `sizeField` when given), data, pad byte when odd.
Bytes Chunk(const char *id, const Bytes &data, int64_t sizeField = -1, bool pad = true);
// A "fmt " chunk; `extraBytes` > 0 makes the extended form (cbSize + bytes).
Bytes FmtChunk(uint16_t formatTag, uint16_t channels, uint32_t sampleRate, uint16_t bits,
               uint16_t extraBytes = 0);
// "RIFF" + size + "WAVE" + chunks; the RIFF size is the total minus 8.
Bytes Riff(std::initializer_list<Bytes> chunks, const char *form = "WAVE");
// A PCM WAV file like the recorder writes: 44-byte header + `data`.
Bytes RecordingWav(const Bytes &data, uint16_t channels = 2, uint32_t sampleRate = 44100,
                   uint16_t bits = 16);
// `seconds` of a stereo 16-bit sine at `freq` as raw PCM bytes.
Bytes SinePcm(double seconds, double freq, uint32_t sampleRate = 44100);

// Runs lame with `args` (no shell); true on exit code 0.
bool Lame(const std::vector<std::string> &args);
// Encodes `seconds` of a sine at `freq` to `mp3` with lame (CBR `kbps`),
// with `lameArgs` besides (a channel mode, no info frame, ...).
void EncodeSine(const fs::path &mp3, double seconds, double freq, int kbps,
                uint32_t sampleRate = 44100, const std::vector<std::string> &lameArgs = {});
// Decodes an MP3 file with `lame --decode`; the interleaved stereo samples.
std::vector<int16_t> Decode(const fs::path &mp3);

enum TagKinds : unsigned { kNoTags = 0, kId3v2 = 1, kApe = 2, kId3v1 = 4 };
// Adds the tags named by `kinds` (TagLib; each with a title) to an MP3 file.
void AddTags(const fs::path &mp3, unsigned kinds, const std::string &title);
// The titles TagLib reads from each tag of `mp3` ("" when absent).
struct TagTitles {
  std::string id3v2, ape, id3v1;
};
TagTitles ReadTitles(const fs::path &mp3);

// Runs `body` in a forked child and returns its exit code (-1 when killed).
int RunInChild(const std::function<int()> &body);

} // namespace tw::test::files
