// The MP3 layout (TagLib's tag and first-frame reading through our stream
// adapter) on arbitrary bytes: no crash, no read outside the buffer, and
// the sizes it reports are plausible for the buffer.

#include "files/VkWave.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const tw::files::Mp3Layout layout = tw::files::ReadMp3Layout(data, size);
  const auto n = static_cast<int64_t>(size);
  if (layout.FileSize != n || layout.Id3v2Size < 0 || layout.ApeSize < 0 ||
      (layout.Id3v1Size != 0 && layout.Id3v1Size != 128))
    std::abort();
  if (layout.Valid) {
    if (layout.FirstFrameOffset < 0 || layout.FirstFrameOffset >= n)
      std::abort();
    int bitrate = 0, rate = 0;
    (void)tw::files::ReadMpegFrameInfo(data, size, layout.FirstFrameOffset, bitrate, rate);
  }
  return 0;
}
