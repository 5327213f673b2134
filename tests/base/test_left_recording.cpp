// A temporary recording as a killed program leaves it: the header refresh
// while recording, and what the next start finds and repairs.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "base/PosixIo.h"
#include "base/WavHeader.h"

#include <gtest/gtest.h>

#include <fcntl.h>

namespace {

using namespace tw::test::files;
using tw::base::UniqueFd;

UniqueFd OpenReadWrite(const fs::path &file) { return tw::base::OpenFile(file.string(), O_RDWR); }

// The recording's header as written at the start (sizes 0), then `sound`.
Bytes LeftBehind(const Bytes &sound) {
  const auto header = tw::base::MakeRecordingWavHeader(0);
  return Concat({Bytes(header.begin(), header.end()), sound});
}

// `file` with the header's sizes saying `dataBytes`, as a refresh leaves them.
Bytes WithSizes(Bytes file, uint32_t dataBytes) {
  Bytes riff, data;
  PutLe32(riff, 36 + dataBytes);
  PutLe32(data, dataBytes);
  std::copy(riff.begin(), riff.end(), file.begin() + 4);
  std::copy(data.begin(), data.end(), file.begin() + 40);
  return file;
}

TEST(LeftRecordingTest, WhatTheNextStartFindsAndRepairs) {
  const Bytes sound = Pattern(4 * 1000, 7); // 1000 frames
  struct Case {
    const char *name;
    Bytes file;
    bool isRecording;
    uint64_t dataBytes;
    uint64_t partialBytes;
  };
  const Case cases[] = {
      {"killed before the first refresh", LeftBehind(sound), true, 4000, 0},
      {"killed in the middle of a sample frame", LeftBehind(Concat({sound, Pattern(3, 1)})), true,
       4000, 3},
      {"header refreshed, more written after it",
       WithSizes(LeftBehind(Concat({sound, sound})), 4000), true, 8000, 0},
      {"header sizes larger than the file", WithSizes(LeftBehind(sound), 400000), true, 4000, 0},
      {"only the header", LeftBehind({}), true, 0, 0},
      {"the header and part of one frame", LeftBehind(Pattern(2, 3)), true, 0, 2},
      {"cut inside the header", Slice(LeftBehind(sound), 0, 40), false, 0, 0},
      {"mono, not a recording", RecordingWav(sound, 1), false, 0, 0},
      {"another rate, not a recording", RecordingWav(sound, 2, 48000), false, 0, 0},
      {"no WAV file", Pattern(5000, 9), false, 0, 0},
      {"empty", {}, false, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    tw::test::TempFolder temp;
    const auto file = temp / "bass.wav.tmp";
    WriteBytes(file, c.file);
    // The recording ended a while ago.
    const auto endedAt = fs::last_write_time(file) - std::chrono::hours(30);
    fs::last_write_time(file, endedAt);
    const UniqueFd fd = OpenReadWrite(file);
    ASSERT_TRUE(fd);
    const tw::base::LeftRecording left = tw::base::InspectLeftRecording(fd.Get());
    EXPECT_EQ(left.isRecording, c.isRecording);
    EXPECT_EQ(left.dataBytes, c.dataBytes);
    EXPECT_EQ(left.partialBytes, c.partialBytes);

    EXPECT_EQ(tw::base::RepairLeftRecording(fd.Get()), c.isRecording);
    const Bytes after = ReadBytes(file);
    if (!c.isRecording) {
      EXPECT_EQ(after, c.file) << "what is no recording stays untouched";
      continue;
    }
    // Whole frames, sizes from the file, the sound bytes and the time as
    // they were.
    EXPECT_EQ(fs::last_write_time(file), endedAt);
    ASSERT_EQ(after.size(), 44 + c.dataBytes);
    EXPECT_EQ(GetLe32(after, 4), 36 + c.dataBytes);
    EXPECT_EQ(GetLe32(after, 40), c.dataBytes);
    EXPECT_EQ(Slice(after, 44), Slice(c.file, 44, c.dataBytes));
    const tw::test::WavData wav = tw::test::ReadWav(file);
    EXPECT_TRUE(wav.ok);
  }
}

TEST(LeftRecordingTest, RefreshWritesOnlyTheSizesOfWholeFrames) {
  tw::test::TempFolder temp;
  const auto file = temp / "bass.wav.tmp";
  const Bytes sound = Pattern(4 * 500 + 2, 5); // a frame being written at the end
  WriteBytes(file, LeftBehind(sound));
  const UniqueFd fd = OpenReadWrite(file);
  // The recording thread's position must not move.
  ASSERT_EQ(::lseek(fd.Get(), 0, SEEK_END), static_cast<off_t>(44 + sound.size()));

  ASSERT_TRUE(tw::base::RefreshRecordingWavSizes(fd.Get(), sound.size()));
  EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), static_cast<off_t>(44 + sound.size()));
  const Bytes after = ReadBytes(file);
  EXPECT_EQ(GetLe32(after, 4), 36u + 2000u);
  EXPECT_EQ(GetLe32(after, 40), 2000u);
  // Nothing but the two fields changed.
  Bytes expected = LeftBehind(sound);
  for (size_t i : {4, 40})
    for (size_t k = 0; k < 4; ++k)
      expected[i + k] = after[i + k];
  EXPECT_EQ(after, expected);
}

} // namespace
