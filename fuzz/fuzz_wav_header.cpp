// The WAV chunk walk on arbitrary bytes: the walk itself (which also opens
// files for playback) and ReadWavHeader and IsWavFile on top of it.  They
// must refuse or read, never crash or read outside the buffer, and what they
// return must lie inside it.

#include "base/WavChunks.h"
#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void CheckPlace(const tw::base::WavChunkPlace &place, size_t size) {
  if (!place.found)
    return;
  if (place.headerOffset < 12 || place.bodyOffset != place.headerOffset + 8 ||
      place.bodyOffset > size || place.presentBytes > size - place.bodyOffset ||
      place.presentBytes > place.sizeField)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const tw::base::WavScan scan = tw::base::ScanWav(tw::base::MemorySource(data, size));
  CheckPlace(scan.format, size);
  CheckPlace(scan.data, size);
  if (scan.fileBytes != static_cast<int64_t>(size) ||
      (scan.problem == tw::base::WavProblem::None && !(scan.format.found && scan.data.found)) ||
      scan.WholeBlockDataBytes() > scan.data.presentBytes)
    std::abort();

  if (tw::files::IsWavFile(data, size) != scan.format.found)
    std::abort();
  try {
    const tw::files::TWavHeaderInfo info = tw::files::ReadWavHeader(data, size);
    // The data chunk's header lies inside the buffer, behind RIFF/WAVE.
    if (info.DataOffset < 20 || info.DataOffset > static_cast<int64_t>(size))
      std::abort();
  } catch (const tw::files::WavHeaderError &) {
  }
  return 0;
}
