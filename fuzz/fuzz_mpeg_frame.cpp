// ReadMpegFrameInfo on arbitrary bytes and positions: it must never read
// outside the buffer, and it reports either both values or neither.

#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(const uint8_t *data, size_t size, int64_t position) {
  int bitrate = -1, rate = -1;
  const bool ok = tw::files::ReadMpegFrameInfo(data, size, position, bitrate, rate);
  if (ok ? (bitrate < 8 || bitrate > 448 || rate < 8000 || rate > 48000)
         : (bitrate != 0 || rate != 0))
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // The first 8 bytes (when there) choose one more position to try.
  int64_t chosen = 0;
  if (size >= 8)
    std::memcpy(&chosen, data, sizeof chosen);
  const int64_t n = static_cast<int64_t>(size);
  for (int64_t position :
       {int64_t(0), int64_t(1), n - 4, n - 3, n, n + 1, int64_t(-1), chosen, chosen % (n + 1)})
    Check(data, size, position);
  return 0;
}
