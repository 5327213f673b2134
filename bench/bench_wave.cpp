// The save and append routines as commands, so that a script can time them
// against the shell's own tools on the same files.
//
//   bench_wave make-wav FILE BYTES   a recording: 44-byte header + BYTES of PCM
//   bench_wave save SOURCE TARGET    SaveStreamSafely of SOURCE onto TARGET
//   bench_wave append-wav REC TARGET AppendWavFile of the recording REC onto TARGET

#include "base/PcmFormat.h"
#include "files/FileStream.h"
#include "files/VkWave.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

using tw::files::FileStream;

int MakeWav(const std::string &file, uint64_t bytes) {
  if (bytes > 0xFFFFFFFFull - 36 || bytes % tw::base::kRecordingBlockAlignBytes != 0) {
    std::fprintf(stderr, "BYTES must fit a WAV file and hold whole sample frames\n");
    return 2;
  }
  FileStream out;
  if (!out.Open(file, FileStream::Mode::CreateNew))
    return 1;
  const std::vector<uint8_t> header = tw::test::MakeWavHeader(static_cast<uint32_t>(bytes));
  if (!out.Write(header.data(), header.size()))
    return 1;
  // Noise-like samples, so that no layer below can shortcut zeros.
  std::vector<uint8_t> block(size_t(4) << 20);
  uint32_t x = 12345;
  for (auto &b : block) {
    x = x * 1664525u + 1013904223u;
    b = uint8_t(x >> 24);
  }
  while (bytes > 0) {
    const size_t n = bytes < block.size() ? size_t(bytes) : block.size();
    if (!out.Write(block.data(), n))
      return 1;
    bytes -= n;
  }
  return 0;
}

int Save(const std::string &source, const std::string &target) {
  FileStream in;
  if (!in.Open(source, FileStream::Mode::OpenRead))
    return 1;
  return tw::files::SaveStreamSafely(&in, target) ? 0 : 1;
}

int AppendWav(const std::string &recording, const std::string &target) {
  FileStream in;
  if (!in.Open(recording, FileStream::Mode::OpenRead))
    return 1;
  const tw::files::AppendResult r = tw::files::AppendWavFile(&in, target);
  if (r != tw::files::AppendResult::Ok)
    std::fprintf(stderr, "append failed: %d\n", static_cast<int>(r));
  return r == tw::files::AppendResult::Ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "make-wav")
    return MakeWav(args[1], std::strtoull(args[2].c_str(), nullptr, 10));
  if (args.size() == 3 && args[0] == "save")
    return Save(args[1], args[2]);
  if (args.size() == 3 && args[0] == "append-wav")
    return AppendWav(args[1], args[2]);
  std::fprintf(stderr, "usage: bench_wave make-wav FILE BYTES | save SOURCE TARGET | "
                       "append-wav REC TARGET\n");
  return 2;
}
