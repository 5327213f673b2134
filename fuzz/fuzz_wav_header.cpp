// ReadWavHeader and IsWavFile on arbitrary bytes: they must refuse or read,
// never crash or read outside the buffer, and what they return must lie
// inside it.

#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  (void)tw::files::IsWavFile(data, size);
  try {
    const tw::files::TWavHeaderInfo info = tw::files::ReadWavHeader(data, size);
    // The data chunk's header lies inside the buffer, behind RIFF/WAVE.
    if (info.DataOffset < 20 || info.DataOffset > static_cast<int64_t>(size))
      std::abort();
  } catch (const tw::files::WavHeaderError &) {
  }
  return 0;
}
