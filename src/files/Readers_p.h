#pragma once
// The header, frame and tag readers on a ByteSource, shared by the public
// file and memory entry points and by the append routines (which read the
// target through the same descriptor they later copy from).

#include "base/ByteSource.h"
#include "files/VkWave.h"

namespace tw::files::detail {

using base::ByteSource;
using base::FdSource;
using base::MemorySource;

TWavHeaderInfo ReadWavHeaderFrom(const ByteSource &in); // throws WavHeaderError
bool IsWavFileFrom(const ByteSource &in);
bool ReadMpegFrameInfoFrom(const ByteSource &in, int64_t position, int &bitrate, int &sampleRate);
Mp3Layout ReadMp3LayoutFrom(const ByteSource &in);

} // namespace tw::files::detail
