// A recording whose file cannot grow any more (a file-size limit on this
// test process) stops with the write-error message and keeps a valid WAV.

#include "AppTestSupport.h"

#include <csignal>
#include <sys/resource.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;

class WriteErrorTest : public FormTest {};

TEST_F(WriteErrorTest, FullFileStopsTheRecordingWithItsMessage) {
  auto &form = MakeForm();
  // Over the limit a write fails with EFBIG instead of killing the process.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  constexpr rlim_t kLimitBytes = 300000;
  rlimit limited = old;
  limited.rlim_cur = kLimitBytes;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), app::TAudioState::arsRecording);
  const bool stopped = ProcessUntil([&] { return !shown_.empty(); }, 15s);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_TRUE(stopped);

  // The reason is the system's: the file may grow no further.
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Beim Schreiben der Aufnahme ist ein Fehler aufgetreten!\rDie Datei "
                            "ist zu groß für den Datenträger.\rDie Aufnahme wurde beendet. Bitte "
                            "speichern Sie die vorhandenen Daten.")});
  EXPECT_EQ(form.AudioState(), app::TAudioState::arsIdle);
  const WavData wav = ReadWav(paths_.TempWavFile.toStdString());
  ASSERT_TRUE(wav.ok);
  EXPECT_LE(wav.fileSize, kLimitBytes);
  EXPECT_GT(wav.dataSize, 0u);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_EQ(wav.riffSize, wav.fileSize - 8);
  EXPECT_EQ(wav.dataSize % 4, 0u) << "only whole sample frames are kept";
  EXPECT_TRUE(form.Modified()) << "what was recorded waits to be saved";
}

} // namespace
} // namespace tw::test
