// The encoder run over a file on the disk: the real `lame` over a WAV file,
// and small scripts that stand in for encoders that copy, fail or hang.

#include "audio/FileEncoder.h"

#include "TestSupport.h"
#include "base/UniqueFd.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tw::audio::FileEncoder;
using tw::base::UniqueFd;
using tw::test::TempFolder;

// Builds the path of a helper script inside the folder named by TW_FAKE_ENCODER_DIR; the copying
// and never-reading encoder tests run these scripts as their encoder program.
std::string FakeEncoder(const std::string &name) {
  return (fs::path(TW_FAKE_ENCODER_DIR) / name).string();
}

// Returns the whole file as raw bytes, which lets the copy test compare input and output byte for
// byte.
std::string ReadAll(const fs::path &file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// O_CLOEXEC keeps the descriptor from passing into programs the test process execs; a failed open
// yields -1, which the tests catch through the UniqueFd's truth value.
UniqueFd OpenForReading(const fs::path &file) {
  return UniqueFd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
}

// Feeds as the window does, waiting for room in the pipe between pieces;
// returns how the feeding ended.
FileEncoder::FeedResult FeedAll(FileEncoder &encoder) {
  // Calls Feed until it reports anything other than WaitForRoom; the poll's result is ignored, so
  // a one-second timeout simply leads to another Feed.
  for (;;) {
    const FileEncoder::FeedResult result = encoder.Feed();
    if (result != FileEncoder::FeedResult::WaitForRoom)
      return result;
    // POLLOUT on the encoder's input descriptor wakes the loop once the child has read enough to
    // make room in the pipe.
    pollfd room{encoder.InputFd(), POLLOUT, 0};
    ::poll(&room, 1, 1000);
  }
}

TEST(FileEncoderTest, LameEncodesTheWholeWavFileToTheSameLength) {
  TempFolder temp;
  const auto wav = temp / "in.wav";
  const auto mp3 = temp / "out.mp3";
  tw::test::WriteSineWav(wav, 7.5);
  const UniqueFd source = OpenForReading(wav);
  ASSERT_TRUE(source);
  // The descriptor's position is not used: the encoder reads positionally.
  ASSERT_EQ(::lseek(source.Get(), 1000, SEEK_SET), 1000);
  // The size counts the WAV header too, so every byte of the file, header included, is expected to
  // be fed.
  const auto bytes = static_cast<uint64_t>(fs::file_size(wav));

  auto encoder = FileEncoder::Start({"lame", "-s", "44100", "-b", "256", "-", mp3.string()}, "",
                                    source.Get(), bytes);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(FeedAll(*encoder), FileEncoder::FeedResult::AllFed);
  EXPECT_EQ(encoder->FedBytes(), bytes);
  // Once everything is fed, the input descriptor is -1, so the child sees the end of its input and
  // can finish.
  EXPECT_EQ(encoder->InputFd(), -1);
  // The longer 30 s limit leaves lame time to encode 7.5 seconds of audio.
  ASSERT_TRUE(tw::test::WaitUntil([&] { return encoder->HasExited(); }, 30s));
  EXPECT_TRUE(encoder->Succeeded());

  const auto decoded = temp / "decoded.wav";
  ASSERT_EQ(tw::test::Run({"lame", "--quiet", "--decode", mp3.string(), decoded.string()}).exitCode,
            0);
  const tw::test::WavData in = tw::test::ReadWav(wav);
  const tw::test::WavData back = tw::test::ReadWav(decoded);
  ASSERT_TRUE(back.ok);
  const auto frames = static_cast<int64_t>(in.samples.size() / 2);
  const auto decodedFrames = static_cast<int64_t>(back.samples.size() / 2);
  // The decoded length may differ from the input by up to one MP3 frame of 1152 samples, so
  // anything within that counts as the same length.
  EXPECT_LE(std::abs(frames - decodedFrames), 1152) << frames << " vs " << decodedFrames;
}

TEST(FileEncoderTest, CopyingEncoderGetsEveryByteOnce) {
  TempFolder temp;
  const auto input = temp / "in.bin";
  {
    std::ofstream out(input, std::ios::binary);
    // Adding i / 251 keeps the pattern from repeating every 256 bytes, so a dropped or repeated
    // piece changes the copy.
    for (int i = 0; i < 300000; ++i) // several pipe fills, not a whole piece at the end
      out.put(static_cast<char>(i * 7 + i / 251));
  }
  const UniqueFd source = OpenForReading(input);
  const auto bytes = static_cast<uint64_t>(fs::file_size(input));
  const auto copy = temp / "copy.bin";
  auto encoder =
      FileEncoder::Start({FakeEncoder("copy-input.sh"), copy.string()}, "", source.Get(), bytes);
  ASSERT_NE(encoder, nullptr);
  EXPECT_EQ(FeedAll(*encoder), FileEncoder::FeedResult::AllFed);
  ASSERT_TRUE(tw::test::WaitUntil([&] { return encoder->HasExited(); }));
  EXPECT_TRUE(encoder->Succeeded());
  EXPECT_EQ(ReadAll(copy), ReadAll(input));
}

TEST(FileEncoderTest, EncodersThatFailAreReportedAsFailed) {
  TempFolder temp;
  const auto input = temp / "in.wav";
  tw::test::WriteSineWav(input, 3);
  const UniqueFd source = OpenForReading(input);
  const auto bytes = static_cast<uint64_t>(fs::file_size(input));
  tw::test::WriteScript(temp / "fails-after-reading.sh", "cat > /dev/null\nexit 3\n");
  tw::test::WriteScript(temp / "ends-without-reading.sh", "exit 0\n");

  struct Case {
    const char *name;
    std::string program;
  };
  // Both cases count as failures: one exits with status 3 after draining its input, the other
  // exits with status 0 without reading anything.
  for (const Case &c : {Case{"status 3 after reading", (temp / "fails-after-reading.sh").string()},
                        Case{"gone before reading", (temp / "ends-without-reading.sh").string()}}) {
    SCOPED_TRACE(c.name);
    auto encoder = FileEncoder::Start({c.program}, "", source.Get(), bytes);
    ASSERT_NE(encoder, nullptr);
    // The result of feeding is not checked, because a child that exits before reading can end the
    // feeding differently from one that reads everything.
    FeedAll(*encoder);
    ASSERT_TRUE(tw::test::WaitUntil([&] { return encoder->HasExited(); }));
    EXPECT_FALSE(encoder->Succeeded());
  }

  // A program that is not there is not started at all.
  EXPECT_EQ(FileEncoder::Start({"tw-no-such-encoder"}, temp.path().string(), source.Get(), bytes),
            nullptr);
}

TEST(FileEncoderTest, CancelEndsAnEncoderThatDoesNotRead) {
  TempFolder temp;
  const auto input = temp / "in.wav";
  tw::test::WriteSineWav(input, 3); // far more than a pipe holds
  const UniqueFd source = OpenForReading(input);
  auto encoder = FileEncoder::Start({FakeEncoder("never-reads.sh")}, "", source.Get(),
                                    static_cast<uint64_t>(fs::file_size(input)));
  ASSERT_NE(encoder, nullptr);
  // Waiting for the script's sleep makes sure the encoder is running before feeding starts.
  ASSERT_TRUE(tw::test::WaitUntil([] { return !tw::test::ChildrenNamed("sleep").empty(); }));
  // With no reader, a single Feed fills the pipe and stops with part of the file still unfed.
  EXPECT_EQ(encoder->Feed(), FileEncoder::FeedResult::WaitForRoom);
  EXPECT_LT(encoder->FedBytes(), static_cast<uint64_t>(fs::file_size(input)));
  // Cancel is expected to return only after the encoder has exited and its sleep is gone, as the
  // next checks show without waiting.
  encoder->Cancel();
  EXPECT_TRUE(encoder->HasExited());
  EXPECT_FALSE(encoder->Succeeded());
  EXPECT_TRUE(tw::test::ChildrenNamed("sleep").empty());
}

} // namespace
