// The free space of the temporary folder turned into recording time, on
// small tmpfs file systems of this test's own: the figure itself, and what
// the window says and shows while a recording fills the disk.

#include "AppTestSupport.h"
#include "PrivateMounts.h"

#include "base/FreeSpace.h"
#include "base/PosixIo.h"

#include <QApplication>
#include <QLabel>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr uint64_t kMiB = 1024 * 1024;

// Takes `bytes` of the file system that holds `folder`, as other programs do.
bool Fill(const fs::path &file, uint64_t bytes) {
  const base::UniqueFd fd = base::OpenFile(file.string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  return fd && ::posix_fallocate(fd.Get(), 0, static_cast<off_t>(bytes)) == 0;
}

// Takes all that is left, as a program that fills the disk does.
void FillAll(const fs::path &file) {
  const base::UniqueFd fd = base::OpenFile(file.string(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  std::vector<char> zeros(1024 * 1024);
  for (size_t piece = zeros.size(); fd && piece >= 512; piece /= 2)
    while (::write(fd.Get(), zeros.data(), piece) == static_cast<ssize_t>(piece)) {
    }
}

#define REQUIRE_PRIVATE_MOUNTS()                                                                   \
  if (!InPrivateMountNamespace())                                                                  \
  GTEST_SKIP() << "no mount namespace of this test's own; the figure's computation is still "      \
                  "tested by RecordingTimeOfFreeBytes"

TEST(FreeSpaceTest, RecordingTimeOfFreeBytes) {
  struct Case {
    int64_t freeBytes;
    int64_t seconds;
  };
  // WAV and MP3 together take 176400 + 32000 bytes a second.
  for (const Case &c : {Case{-1, 0}, Case{0, 0}, Case{208399, 0}, Case{208400, 1},
                        Case{int64_t(600) * 208400 - 1, 599}, Case{int64_t(600) * 208400, 600},
                        Case{int64_t(3) * 3600 * 208400, 10800}}) {
    SCOPED_TRACE(c.freeBytes);
    EXPECT_EQ(base::RecordingSecondsForFreeBytes(c.freeBytes), c.seconds);
  }
  EXPECT_EQ(base::FreeBytesOfFolder("/tw-no-such-folder/really"), -1);
}

TEST(FreeSpaceTest, FigureOfASmallFileSystem) {
  REQUIRE_PRIVATE_MOUNTS();
  TempFolder temp;
  const fs::path disk = temp / "disk";
  fs::create_directory(disk);
  SmallTmpfs tmpfs(disk, 50 * kMiB);
  ASSERT_TRUE(tmpfs.Mounted()) << tmpfs.Error();
  fs::create_directory(disk / "Tonwiege");
  const std::string folder = (disk / "Tonwiege").string();

  EXPECT_EQ(base::FreeBytesOfFolder(folder), int64_t(50 * kMiB));
  EXPECT_EQ(base::RecordingSecondsForFreeBytes(base::FreeBytesOfFolder(folder)), 251);
  ASSERT_TRUE(Fill(disk / "other", 20 * kMiB));
  EXPECT_EQ(base::FreeBytesOfFolder(folder), int64_t(30 * kMiB));
  EXPECT_EQ(base::RecordingSecondsForFreeBytes(base::FreeBytesOfFolder(folder)), 150);
}

class FreeSpaceWindowTest : public FormTest {
protected:
  std::vector<QString> SpaceMessages() const {
    std::vector<QString> said;
    for (const QString &s : spoken_)
      if (s.startsWith(QStringLiteral("Nur noch Platz")))
        said.push_back(s);
    return said;
  }
  QString StatusText() const { return Widget<QLabel>("StatusPanel0")->text(); }
};

TEST_F(FreeSpaceWindowTest, SaidAndShownWhenTheDiskRunsFull) {
  REQUIRE_PRIVATE_MOUNTS();
  const fs::path disk = temp_->path() / "disk";
  fs::create_directory(disk);
  // A little over ten minutes of recording (10 min = 125 040 000 bytes).
  SmallTmpfs tmpfs(disk, 130 * kMiB);
  ASSERT_TRUE(tmpfs.Mounted()) << tmpfs.Error();
  paths_ = app::TTempPaths::InFolder(QString::fromStdString(disk.string()) + u'/');
  auto &form = MakeForm();

  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), app::TAudioState::arsRecording);
  EXPECT_TRUE(SpaceMessages().empty()) << "ten minutes left are enough";
  EXPECT_EQ(StatusText(), QStringLiteral("Strg+A=Aufnahme stoppen"));

  // Another program takes 40 MiB: about 7 minutes are left.  The check
  // every 10 seconds says so once.
  ASSERT_TRUE(Fill(disk / "other1", 40 * kMiB));
  ASSERT_TRUE(ProcessUntil([&] { return !SpaceMessages().empty(); }, 25s));
  const QString underTen = SpaceMessages()[0];
  EXPECT_TRUE(underTen == QStringLiteral("Nur noch Platz für etwa 7 Minuten Aufnahme") ||
              underTen == QStringLiteral("Nur noch Platz für etwa 6 Minuten Aufnahme"))
      << underTen.toStdString();
  EXPECT_TRUE(StatusText().startsWith(QStringLiteral("Nur noch Platz für etwa ")));
  EXPECT_TRUE(StatusText().endsWith(QStringLiteral("Minuten Aufnahme; Strg+A=Aufnahme stoppen")));

  // Then under two minutes: said once more, and only once.
  ASSERT_TRUE(
      Fill(disk / "other2", static_cast<uint64_t>(base::FreeBytesOfFolder(disk)) - 16 * kMiB));
  ASSERT_TRUE(ProcessUntil([&] { return SpaceMessages().size() >= 2; }, 25s));
  EXPECT_EQ(SpaceMessages()[1], QStringLiteral("Nur noch Platz für etwa 1 Minute Aufnahme"));
  EXPECT_EQ(StatusText(), QStringLiteral("Nur noch Platz für etwa 1 Minute Aufnahme; "
                                         "Strg+A=Aufnahme stoppen"));
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), app::TAudioState::arsIdle);
  EXPECT_EQ(SpaceMessages().size(), 2u);
  EXPECT_FALSE(StatusText().contains(QStringLiteral("Platz")));
  EXPECT_TRUE(Messages().empty());

  // A recording that starts with less than ten minutes left says so at once.
  Answer(util::MsgResult::No); // do not save the recording first
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), app::TAudioState::arsRecording);
  ASSERT_EQ(SpaceMessages().size(), 3u);
  EXPECT_TRUE(SpaceMessages()[2].startsWith(QStringLiteral("Nur noch Platz für etwa ")));
  EXPECT_TRUE(StatusText().startsWith(SpaceMessages()[2]));

  // When the disk fills anyway, the recording ends with a message (of the
  // write or of the encoder, whichever fails first) and what was written is
  // a valid WAV file.
  shown_.clear();
  FillAll(disk / "other3");
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == app::TAudioState::arsIdle; }, 30s));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].startsWith(QStringLiteral("Beim Schreiben der Aufnahme")) ||
              Messages()[0].startsWith(QStringLiteral("Der MP3-Konverter")))
      << Messages()[0].toStdString();
  const WavData wav = ReadWav(paths_.TempWavFile.toStdString());
  ASSERT_TRUE(wav.ok);
  EXPECT_EQ(wav.dataSize, wav.fileSize - 44);
  EXPECT_EQ(wav.dataSize % 4, 0u);
  EXPECT_GT(wav.dataSize, 0u);
  EXPECT_TRUE(Widget("BtnSave")->isEnabled());
}

TEST_F(FreeSpaceWindowTest, ASaveToAFullDiskSaysSoAndLeavesTheTargetAsItWas) {
  REQUIRE_PRIVATE_MOUNTS();
  const fs::path disk = temp_->path() / "disk";
  fs::create_directory(disk);
  SmallTmpfs tmpfs(disk, 4 * kMiB);
  ASSERT_TRUE(tmpfs.Mounted()) << tmpfs.Error();
  auto &form = MakeForm();
  FakeRecording(3.0); // 529 200 bytes of sound, more than is left below
  const fs::path target = disk / "alt.wav";
  WriteSineWav(target, 0.5);
  const auto before = fs::file_size(target);
  FillAll(disk / "other");
  const bool modified = form.Modified();
  struct Case {
    int filterIndex;
    bool append;
  };
  for (const Case &c : {Case{1, false}, Case{1, true}}) {
    SCOPED_TRACE(c.append ? "appended" : "replaced");
    shown_.clear();
    EXPECT_FALSE(form.SaveFile(QString::fromStdString(target.string()), c.filterIndex, c.append));
    EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Die Datei \"%1\" konnte nicht "
                                                              "gespeichert werden!\rDer "
                                                              "Datenträger ist voll.")
                                                   .arg(QString::fromStdString(target.string()))});
    EXPECT_EQ(fs::file_size(target), before);
    EXPECT_EQ(form.Modified(), modified);
  }
}

} // namespace
} // namespace tw::test

// The mount namespace must be entered while the process has one thread,
// before Qt or the sound server's client starts any: this main replaces the
// one of the window tests' library.
int main(int argc, char **argv) {
  std::string why;
  if (!tw::test::EnterPrivateMountNamespace(&why))
    std::fprintf(stderr, "free-space tests on small file systems skipped: %s\n", why.c_str());
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
