// ReadMpegFrameInfo on arbitrary bytes and positions: it must never read
// outside the buffer, and it reports either both values or neither.  The
// frame walk, the info frame and the Lyrics3 reader that the MP3 append
// runs on a target stay inside the buffer and report what fits in it.

#include "files/Readers_p.h"
#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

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

  const tw::base::MemorySource in(data, size);
  const int64_t first = size > 0 ? (chosen & 0x7FFFFFFF) % n : 0;
  std::vector<int64_t> offsets;
  const auto walk = tw::files::detail::WalkMp3Frames(in, first, n, &offsets);
  if (walk.end < first || walk.end > n || offsets.size() != walk.frames ||
      (walk.frames > 0 && offsets.front() != first))
    std::abort();
  const auto info = tw::files::detail::ReadMp3InfoFrame(in, first);
  if (info.kind != tw::files::detail::Mp3InfoFrame::Kind::None &&
      (info.frameOffset + int64_t(info.frameBytes) > n || info.framesField >= info.frameBytes ||
       info.bytesField >= info.frameBytes || info.tocField >= info.frameBytes ||
       (info.lameTag != 0 && info.lameTag + tw::files::detail::kLameTagBytes > info.frameBytes)))
    std::abort();
  const int64_t lyrics = tw::files::detail::Lyrics3Size(in, n);
  if (lyrics < 0 || lyrics > n)
    std::abort();
  return 0;
}
