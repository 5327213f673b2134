// Safe replacement: the target is replaced whole or not at all, keeps its
// permission bits, and no temporary file stays behind after a failure.

#include "FilesTestSupport.h"
#include "TestSupport.h"

#include "files/FileIo_p.h"
#include "files/FileStream.h"
#include "files/VkWave.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <regex>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace tw::test::files;
using tw::files::FileStream;
using tw::test::TempFolder;

// Records a non-fatal failure when the file cannot be opened, so the test goes on and the later
// checks show what went wrong; the stream is handed back by value.
FileStream OpenRead(const fs::path &file) {
  FileStream s;
  EXPECT_TRUE(s.Open(file.string(), FileStream::Mode::OpenRead)) << file;
  return s;
}

// Permission bits on a folder do not stop a process whose effective user id is zero, so tests that
// need a read-only folder to refuse writes skip under root.
bool IsRoot() { return ::geteuid() == 0; }

// Both ways of making the temporary file: unnamed until complete (where the
// file system can) and the named twg*.tmp (where it cannot).
struct TempFileWay {
  const char *name;
  bool unnamed;
};
// Every save test below runs once per entry, so both ways of making the temporary file get the
// same checks; the flag is what SetUnnamedTempFilesAllowed receives.
constexpr TempFileWay kTempFileWays[] = {{"unnamed temporary file", true},
                                         {"named temporary file", false}};

// Switches the process-wide temporary-file choice for one scope and always sets it back to
// allowing unnamed files, even when an ASSERT leaves the scope early, so a named-file case cannot
// leak into later tests.
class UseTempFileWay {
public:
  explicit UseTempFileWay(const TempFileWay &way) {
    tw::files::detail::SetUnnamedTempFilesAllowed(way.unnamed);
  }
  ~UseTempFileWay() { tw::files::detail::SetUnnamedTempFilesAllowed(true); }
};

// ---------------------------------------------------------------------------

TEST(GetTempFileInFolder, CreatesAFreshEmptyTwgFileBesideTheTarget) {
  TempFolder tmp;
  // Only the target's folder matters here; GetTempFileInFolder places the new file beside where
  // the target would be.
  const fs::path target = tmp / "aufnahme.wav"; // need not exist
  std::string first, second;
  ASSERT_TRUE(tw::files::GetTempFileInFolder(target.string(), first));
  ASSERT_TRUE(tw::files::GetTempFileInFolder(target.string(), second));
  // Two calls for the same target must give different names, so two saves beside one target never
  // share a temporary file.
  EXPECT_NE(first, second);
  for (const std::string &name : {first, second}) {
    const fs::path p(name);
    EXPECT_EQ(p.parent_path(), tmp.path());
    // The name is twg, then one or more upper-case hex digits, then .tmp, and it lies directly in
    // the target's folder.
    EXPECT_TRUE(std::regex_match(p.filename().string(), std::regex("twg[0-9A-F]+\\.tmp")))
        << p.filename();
    EXPECT_TRUE(fs::is_regular_file(p));
    EXPECT_EQ(fs::file_size(p), 0u);
  }
  // Making the temporary file must not create the target as a side effect.
  EXPECT_FALSE(fs::exists(target));
}

TEST(GetTempFileInFolder, ResolvesARelativeTargetAgainstTheWorkingFolder) {
  TempFolder tmp;
  const fs::path before = fs::current_path();
  fs::current_path(tmp.path());
  std::string name;
  const bool ok = tw::files::GetTempFileInFolder("relativ.wav", name);
  // The working folder is set back before the ASSERT, because an ASSERT failure returns at once
  // and would leave the rest of the run inside a folder that TempFolder deletes.
  fs::current_path(before);
  ASSERT_TRUE(ok);
  // The name comes back with the absolute folder even though the target was given relative to the
  // working folder.
  EXPECT_EQ(fs::path(name).parent_path(), tmp.path());
}

TEST(GetTempFileInFolder, FailsWithoutAUsableFolder) {
  TempFolder tmp;
  WriteBytes(tmp / "datei", {1, 2, 3});
  // Three targets without a usable folder: an empty path, a folder that does not exist, and a
  // "folder" that is a regular file.
  const std::vector<std::string> targets = {
      "",
      (tmp / "fehlt" / "x.wav").string(), // folder missing
      (tmp / "datei" / "x.wav").string(), // "folder" is a file
  };
  for (const std::string &target : targets) {
    // Seeded with text so the check below shows that a failure clears the output rather than
    // leaving old content in it.
    std::string name = "unchanged";
    EXPECT_FALSE(tw::files::GetTempFileInFolder(target, name)) << target;
    EXPECT_TRUE(name.empty()) << target;
  }
  // Failed attempts must leave no file behind; only the file this test made itself is in the
  // folder.
  EXPECT_EQ(FolderNames(tmp.path()), std::vector<std::string>{"datei"});
}

// ---------------------------------------------------------------------------

TEST(MoveTempOverTarget, ReplacesTheTargetAndHandsOnItsPermissionBits) {
  struct Case {
    const char *name;
    bool targetExists;
    unsigned oldMode;
  };
  // With no old target the mode field is not used. Even 0000 must be handed on, and the old file
  // need not be readable for the replacement to work.
  const Case cases[] = {
      {"new target", false, 0},
      {"normal target", true, 0644},
      {"private target", true, 0600},
      {"read-only target", true, 0444},
      {"no permissions at all", true, 0000},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder tmp;
    const fs::path target = tmp / "ziel.wav";
    if (c.targetExists) {
      WriteBytes(target, Pattern(100, 1));
      ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
    }
    std::string temp;
    ASSERT_TRUE(tw::files::GetTempFileInFolder(target.string(), temp));
    WriteBytes(temp, Pattern(300, 2));
    // Read before the move: with no old target there are no bits to hand on, so the new target is
    // expected to keep the temporary file's own mode.
    const unsigned tempMode = Mode(temp);
    ASSERT_TRUE(tw::files::MoveTempOverTarget(temp, target.string()));
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_EQ(ReadBytes(target), Pattern(300, 2));
    // For example, the read-only case ends with the 300 new bytes at mode 0444, not at the
    // temporary file's mode.
    EXPECT_EQ(Mode(target), c.targetExists ? c.oldMode : tempMode);
  }
}

TEST(MoveTempOverTarget, LeavesTheTargetAndTheTempFileWhenItCannotReplace) {
  TempFolder tmp;
  // A folder and a named pipe are never replaced.
  fs::create_directory(tmp / "ordner.wav");
  // The folder is given content so that the check afterwards proves it was neither replaced nor
  // emptied.
  WriteBytes(tmp / "ordner.wav" / "inhalt", {7});
  ASSERT_EQ(::mkfifo((tmp / "pipe.wav").c_str(), 0644), 0);
  for (const char *name : {"ordner.wav", "pipe.wav"}) {
    SCOPED_TRACE(name);
    std::string temp;
    ASSERT_TRUE(tw::files::GetTempFileInFolder((tmp / name).string(), temp));
    EXPECT_FALSE(tw::files::MoveTempOverTarget(temp, (tmp / name).string()));
    // On failure the temporary file stays for the caller to delete, which the test does itself
    // before the next case.
    EXPECT_TRUE(fs::exists(temp)); // the caller deletes it
    fs::remove(temp);
  }
  EXPECT_TRUE(fs::is_directory(tmp / "ordner.wav"));
  EXPECT_EQ(ReadBytes(tmp / "ordner.wav" / "inhalt"), Bytes{7});
  EXPECT_TRUE(fs::is_fifo(tmp / "pipe.wav"));
  // A temporary file that is gone cannot be moved.
  WriteBytes(tmp / "ziel.wav", {1});
  // No twg0.tmp was ever made, so this asks to move a temporary file that does not exist; the
  // target must keep its single byte.
  EXPECT_FALSE(
      tw::files::MoveTempOverTarget((tmp / "twg0.tmp").string(), (tmp / "ziel.wav").string()));
  EXPECT_EQ(ReadBytes(tmp / "ziel.wav"), Bytes{1});
}

// ---------------------------------------------------------------------------

TEST(SaveStreamSafely, WritesTheWholeStreamAndKeepsItsPosition) {
  struct Case {
    const char *name;
    size_t streamBytes;
    int64_t oldBytes; // -1: no target yet
    unsigned oldMode;
  };
  // Old files both longer and shorter than the stream check that the result holds exactly the
  // stream, with no old bytes left over. The empty stream must turn a 500-byte target into an
  // empty file.
  const Case cases[] = {
      {"new file", 1 << 20, -1, 0},
      {"replaces a longer file", 5000, 1 << 20, 0644},
      {"replaces a shorter file", 3 << 20, 10, 0640},
      {"replaces a read-only file", 70000, 500, 0444},
      {"empty stream", 0, 500, 0644},
  };
  for (const TempFileWay &way : kTempFileWays)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      const UseTempFileWay use(way);
      TempFolder tmp;
      const Bytes content = Pattern(c.streamBytes, 11);
      WriteBytes(tmp / "bass.wav.tmp", content);
      // The target has a space in its name and sits in its own folder, so the folder listing at
      // the end sees only this save's files.
      const fs::path target = tmp / "ziel" / "Aufnahme 1.wav";
      fs::create_directory(target.parent_path());
      if (c.oldBytes >= 0) {
        WriteBytes(target, Pattern(size_t(c.oldBytes), 12));
        ASSERT_EQ(::chmod(target.c_str(), c.oldMode), 0);
      }
      FileStream stream = OpenRead(tmp / "bass.wav.tmp");
      // The stream is left a third of the way in. Taking 1 << 20 as an example, it seeks to
      // 349525, yet all 1048576 bytes must reach the target and the position must be 349525 again
      // afterwards.
      ASSERT_TRUE(stream.Seek(c.streamBytes / 3));
      // A fixed mask of 022 makes a new target's mode predictable. The old mask comes back before
      // the ASSERT, so a failure cannot leave the process with a changed mask.
      const mode_t mask = ::umask(022);
      const bool ok = tw::files::SaveStreamSafely(&stream, target.string());
      ::umask(mask);
      ASSERT_TRUE(ok);
      EXPECT_EQ(stream.Position(), int64_t(c.streamBytes / 3));
      EXPECT_EQ(ReadBytes(target), content);
      // With mask 022 a new target is expected at 0644, while an existing target keeps its old
      // mode, even a read-only one.
      EXPECT_EQ(Mode(target), c.oldBytes >= 0 ? c.oldMode : 0644u);
      // Only the target is left, so neither way of making the temporary file leaves a twg*.tmp
      // behind after success.
      EXPECT_EQ(FolderNames(target.parent_path()), std::vector<std::string>{"Aufnahme 1.wav"});
    }
}

TEST(SaveFileSafely, CopiesTheSourceFile) {
  TempFolder tmp;
  // The bytes are copied as they are, so a WAV body under an .mp3 name works the same; the source
  // must come out unchanged.
  const Bytes content = RecordingWav(SinePcm(1.0, 440));
  WriteBytes(tmp / "bass.mp3.tmp", content);
  WriteBytes(tmp / "ziel.mp3", Pattern(99, 3));
  ASSERT_TRUE(
      tw::files::SaveFileSafely((tmp / "bass.mp3.tmp").string(), (tmp / "ziel.mp3").string()));
  EXPECT_EQ(ReadBytes(tmp / "ziel.mp3"), content);
  EXPECT_EQ(ReadBytes(tmp / "bass.mp3.tmp"), content);
  EXPECT_TRUE(TempLeftovers(tmp.path()).empty());
}

TEST(SaveStreamSafely, ThroughASymbolicLinkReplacesTheLinkedFileAndKeepsTheLink) {
  TempFolder tmp;
  fs::create_directory(tmp / "echt");
  fs::create_directory(tmp / "links");
  WriteBytes(tmp / "echt" / "ziel.wav", Pattern(10, 1));
  fs::create_symlink(tmp / "echt" / "ziel.wav", tmp / "links" / "ziel.wav");
  WriteBytes(tmp / "quelle", Pattern(5000, 2));
  ASSERT_TRUE(
      tw::files::SaveFileSafely((tmp / "quelle").string(), (tmp / "links" / "ziel.wav").string()));
  // The link itself stays a link, and the file it points to gets the new content.
  EXPECT_TRUE(fs::is_symlink(tmp / "links" / "ziel.wav"));
  EXPECT_EQ(ReadBytes(tmp / "echt" / "ziel.wav"), Pattern(5000, 2));
  // Neither the link's folder nor the real file's folder may keep a temporary file.
  EXPECT_EQ(FolderNames(tmp / "echt"), std::vector<std::string>{"ziel.wav"});
  EXPECT_EQ(FolderNames(tmp / "links"), std::vector<std::string>{"ziel.wav"});
}

// Every failure leaves the target byte for byte as it was and no twg*.tmp.
TEST(SaveSafely, FailuresLeaveTheTargetUntouchedAndNoTempFile) {
  TempFolder tmp;
  const Bytes old = Pattern(4096, 5);
  const Bytes fresh = Pattern(3 << 20, 6);
  WriteBytes(tmp / "quelle.wav", fresh);
  fs::create_directory(tmp / "ordner");

  struct Case {
    const char *name;
    // Each case attempts one save of a fresh target and reports whether it succeeded; every case
    // must report failure.
    std::function<bool(const fs::path &target)> save;
  };
  const Case cases[] = {
      {"no stream",
       [](const fs::path &target) {
         return tw::files::SaveStreamSafely(nullptr, target.string());
       }},
      {"closed stream",
       [](const fs::path &target) {
         // Default-constructed and never opened, so it stands for a stream with nothing to read.
         FileStream closed;
         return tw::files::SaveStreamSafely(&closed, target.string());
       }},
      {"missing source",
       [&](const fs::path &target) {
         return tw::files::SaveFileSafely((tmp / "fehlt.wav").string(), target.string());
       }},
      {"source is a folder",
       [&](const fs::path &target) {
         return tw::files::SaveFileSafely((tmp / "ordner").string(), target.string());
       }},
      {"disk full while copying",
       [&](const fs::path &target) {
         // A file size limit below the source makes the copy fail the way a
         // full disk does; it runs in a child so the limit stays there.
         return RunInChild([&] {
                  // Ignoring SIGXFSZ turns a write past the limit into a failed write instead of a
                  // killed process, so the save sees the error and must clean up.
                  std::signal(SIGXFSZ, SIG_IGN);
                  // A 1 MiB limit, both soft and hard, lies below the 3 MiB source, so the copy
                  // fails part-way through.
                  const rlimit limit{1 << 20, 1 << 20};
                  ::setrlimit(RLIMIT_FSIZE, &limit);
                  return tw::files::SaveFileSafely((tmp / "quelle.wav").string(), target.string())
                             ? 0
                             : 1;
                }) == 0;
       }},
  };
  for (const TempFileWay &way : kTempFileWays)
    for (const Case &c : cases) {
      SCOPED_TRACE(std::string(way.name) + ", " + c.name);
      const UseTempFileWay use(way);
      // The target's folder is rebuilt for each case, so a leftover from one case cannot mask or
      // fake the result of the next.
      fs::remove_all(tmp / "ziel");
      fs::create_directory(tmp / "ziel");
      const fs::path target = tmp / "ziel" / "alt.wav";
      WriteBytes(target, old);
      EXPECT_FALSE(c.save(target));
      EXPECT_EQ(ReadBytes(target), old);
      // Besides the untouched target, no twg*.tmp may remain after any failure, in either way of
      // making the temporary file.
      EXPECT_EQ(FolderNames(tmp / "ziel"), std::vector<std::string>{"alt.wav"});
    }
}

TEST(SaveSafely, TargetFolderThatDoesNotExistFailsAndCreatesNothing) {
  TempFolder tmp;
  WriteBytes(tmp / "quelle.wav", Pattern(1000, 1));
  EXPECT_FALSE(tw::files::SaveFileSafely((tmp / "quelle.wav").string(),
                                         (tmp / "fehlt" / "neu.wav").string()));
  // A missing target folder is not created, and nothing new appears in the parent folder.
  EXPECT_EQ(FolderNames(tmp.path()), std::vector<std::string>{"quelle.wav"});
}

TEST(SaveSafely, TargetThatIsAFolderFailsAndStaysAFolder) {
  TempFolder tmp;
  WriteBytes(tmp / "quelle.wav", Pattern(1000, 1));
  fs::create_directory(tmp / "ziel.wav");
  EXPECT_FALSE(
      tw::files::SaveFileSafely((tmp / "quelle.wav").string(), (tmp / "ziel.wav").string()));
  EXPECT_TRUE(fs::is_directory(tmp / "ziel.wav"));
  // A folder as target is refused, and the failed attempt leaves no temporary file beside it.
  EXPECT_TRUE(TempLeftovers(tmp.path()).empty());
}

TEST(SaveSafely, ReadOnlyFolderFailsWithoutTouchingTheTarget) {
  if (IsRoot())
    GTEST_SKIP() << "root writes into read-only folders";
  TempFolder tmp;
  fs::create_directory(tmp / "ziel");
  WriteBytes(tmp / "ziel" / "alt.wav", Pattern(100, 1));
  WriteBytes(tmp / "quelle.wav", Pattern(1000, 2));
  // Mode 0555 means no new entry can be made in the folder, so not even a temporary file can be
  // created there.
  ASSERT_EQ(::chmod((tmp / "ziel").c_str(), 0555), 0);
  EXPECT_FALSE(tw::files::SaveFileSafely((tmp / "quelle.wav").string(),
                                         (tmp / "ziel" / "alt.wav").string()));
  EXPECT_EQ(ReadBytes(tmp / "ziel" / "alt.wav"), Pattern(100, 1));
  EXPECT_EQ(FolderNames(tmp / "ziel"), std::vector<std::string>{"alt.wav"});
}

// A save killed half-way (here by the file size limit, whose signal ends
// the process in the middle of the copy) leaves the target as it was.  Its
// temporary file had no name yet and is gone with the process; only where
// the file system cannot make such a file does a twg*.tmp stay behind.
TEST(SaveSafely, KilledSaveLeavesNoTemporaryFileWhereTheFileSystemAllows) {
  TempFolder tmp;
  WriteBytes(tmp / "quelle.wav", Pattern(3 << 20, 6));
  for (const TempFileWay &way : kTempFileWays) {
    SCOPED_TRACE(way.name);
    fs::remove_all(tmp / "ziel");
    fs::create_directory(tmp / "ziel");
    const fs::path target = tmp / "ziel" / "alt.wav";
    WriteBytes(target, Pattern(4096, 5));
    // Here SIGXFSZ keeps its default action, so passing the 1 MiB limit ends the child in the
    // middle of the copy; the test takes -1 as the child having ended by a signal.
    const int code = RunInChild([&] {
      // Set inside the child because UseTempFileWay is not used here; the parent's own setting
      // stays as it was.
      tw::files::detail::SetUnnamedTempFilesAllowed(way.unnamed);
      // The default action of SIGXFSZ also writes a core file; a zero core limit keeps the killed
      // child from leaving one.
      const rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      const rlimit limit{1 << 20, 1 << 20};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      tw::files::SaveFileSafely((tmp / "quelle.wav").string(), target.string());
      return 0;
    });
    EXPECT_EQ(code, -1) << "the save was killed";
    EXPECT_EQ(ReadBytes(target), Pattern(4096, 5));
    // An unnamed temporary file leaves nothing behind; a named one leaves exactly one twg*.tmp.
    EXPECT_EQ(TempLeftovers(tmp / "ziel").size(), way.unnamed ? 0u : 1u);
  }
}

// ---------------------------------------------------------------------------

// A save killed at any moment leaves the old or the new file, never a mix;
// what may stay behind is only a stray twg*.tmp.
TEST(SaveSafely, KilledSaveLeavesTheOldOrTheNewTarget) {
  TempFolder tmp;
  // Tens of MiB so that one save takes long enough for the kills spread over it to land in its
  // middle.
  const Bytes oldContent = Pattern(48 << 20, 21);
  const Bytes newContent = Pattern(64 << 20, 22);
  WriteBytes(tmp / "bass.wav.tmp", newContent);
  fs::create_directory(tmp / "ziel");
  const fs::path target = tmp / "ziel" / "alt.wav";

  auto startSave = [&] {
    const pid_t pid = ::fork();
    // The child ends through _exit, so it runs no atexit handlers and does not flush the parent's
    // stdio buffers a second time.
    if (pid == 0) {
      const bool ok = tw::files::SaveFileSafely((tmp / "bass.wav.tmp").string(), target.string());
      ::_exit(ok ? 0 : 1);
    }
    return pid;
  };
  // Retries waitpid when a signal interrupts it and returns the raw status for the WIF* macros.
  auto waitFor = [](pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
  };

  // How long one uninterrupted save takes here, to spread the kills over it.
  WriteBytes(target, oldContent);
  const auto begin = std::chrono::steady_clock::now();
  // The first save runs to its end so the test knows how long a full save takes; it must succeed
  // and leave the new content.
  const int fullStatus = waitFor(startSave());
  const auto full = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(WIFEXITED(fullStatus) && WEXITSTATUS(fullStatus) == 0);
  ASSERT_EQ(ReadBytes(target), newContent);

  int sawOld = 0, sawNew = 0;
  // 0.0 kills at once, and 1.1 lies past the measured length, where the save has most likely
  // finished; the steps in between aim at the copy and the final replacement.
  for (double fraction : {0.0, 0.05, 0.2, 0.4, 0.6, 0.8, 0.95, 1.1}) {
    SCOPED_TRACE("killed at " + std::to_string(fraction) + " of a save");
    // Leftovers from the previous kill are removed so they do not pile up over the rounds.
    for (const std::string &stray : TempLeftovers(tmp / "ziel"))
      fs::remove(tmp / "ziel" / stray);
    WriteBytes(target, oldContent);
    const pid_t pid = startSave();
    ASSERT_GT(pid, 0);
    // full * fraction is a duration with a double count; the cast makes it whole microseconds, for
    // example 400 ms times 0.2 gives 80000 µs.
    std::this_thread::sleep_for(
        std::chrono::duration_cast<std::chrono::microseconds>(full * fraction));
    ::kill(pid, SIGKILL);
    // The child is reaped before the target is read, so no write from it can still be under way.
    waitFor(pid);

    const Bytes now = ReadBytes(target);
    const bool isOld = now == oldContent, isNew = now == newContent;
    // The target must be byte for byte one of the two contents; any other size or a mix of old and
    // new bytes fails.
    EXPECT_TRUE(isOld || isNew) << "target has " << now.size() << " bytes";
    sawOld += isOld;
    sawNew += isNew;
    // Besides the target, only names of the twg*.tmp form may remain.
    for (const std::string &name : FolderNames(tmp / "ziel"))
      EXPECT_TRUE(name == "alt.wav" || std::regex_match(name, std::regex("twg[0-9A-F]+\\.tmp")))
          << name;
  }
  // Nothing asserts these counts, since timing decides which outcome each kill sees; they are only
  // printed.
  std::printf("kills: %d left the old file, %d the new one\n", sawOld, sawNew);
}

} // namespace
