// The program itself, killed or told to end in the middle of a recording,
// and what the next start finds.
//
// The recording must be made by the real program in a process of its own:
// only then does SIGKILL leave what a crash or a power cut leaves, and only
// then does SIGTERM go through the program's own signal handling and its own
// end.  The program takes no options and has no test hooks, so it is started
// as a user starts it, on an X server of this test's own (Xvfb, display
// chosen by the server), and the recording is started the way a user starts
// it: Strg+A typed with xdotool into its focused window.  The next start is
// the window of this test process on the same temporary folder, where the
// message-box seam answers the questions.

#include "AppTestSupport.h"
#include "util/SaveDialog.h"

#include <QString>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace tw::test {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using util::MsgResult;

constexpr uint64_t kBytesPerSecond = 176400;

fs::path Path(const QString &file) { return file.toStdString(); }

uint64_t SizeOf(const fs::path &file) {
  std::error_code ec;
  const auto size = fs::file_size(file, ec);
  return ec ? 0 : size;
}

// A child process started from an argument vector with a few variables of
// the environment changed; killed and reaped when it is still there at the
// end of its owner.
class Process {
public:
  Process(const std::vector<std::string> &argv,
          const std::vector<std::pair<std::string, std::string>> &environment,
          const posix_spawn_file_actions_t *actions = nullptr) {
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e) {
      const std::string entry = *e;
      bool replaced = false;
      for (const auto &[name, value] : environment)
        replaced = replaced || entry.rfind(name + "=", 0) == 0;
      if (!replaced)
        env.push_back(entry);
    }
    for (const auto &[name, value] : environment)
      env.push_back(name + "=" + value);
    std::vector<char *> envp, args;
    for (auto &e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    for (const auto &a : argv)
      args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    if (posix_spawnp(&pid_, args[0], actions, nullptr, args.data(), envp.data()) != 0)
      pid_ = -1;
  }
  ~Process() {
    if (pid_ > 0 && !reaped_) {
      ::kill(pid_, SIGKILL);
      Wait(10s);
    }
  }
  Process(const Process &) = delete;
  Process &operator=(const Process &) = delete;

  pid_t Pid() const { return pid_; }
  // Waits up to `timeout` for the process to end; true once it has.
  bool Wait(std::chrono::milliseconds timeout) {
    return WaitUntil(
        [&] {
          if (reaped_)
            return true;
          const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
          reaped_ = r == pid_ || (r < 0 && errno == ECHILD);
          return reaped_;
        },
        timeout);
  }
  int Status() const { return status_; }

private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
};

// An X server of this test's own; it picks a free display itself.
class XServer {
public:
  XServer() {
    int fds[2];
    if (::pipe(fds) != 0)
      return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    server_ = std::make_unique<Process>(
        std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                 "1280x1024x24", "-nolisten", "tcp"},
        std::vector<std::pair<std::string, std::string>>{}, &actions);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string number;
    char c;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
      number += c;
    ::close(fds[0]);
    if (!number.empty())
      display_ = ":" + number;
  }
  ~XServer() {
    if (server_ && server_->Pid() > 0) {
      ::kill(server_->Pid(), SIGTERM);
      server_->Wait(10s);
    }
  }
  const std::string &Display() const { return display_; }

private:
  std::unique_ptr<Process> server_;
  std::string display_;
};

class ProgramEndTest : public FormTest {
protected:
  static void SetUpTestSuite() { x_ = new XServer(); }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }

  void SetUp() override {
    FormTest::SetUp();
    ASSERT_FALSE(x_->Display().empty()) << "Xvfb did not start";
    // Ja to the found recording opens the save dialog: the user closes it
    // with Escape, and the recording stays the window's current one.
    util::SetSaveDialogHandler([](util::TSaveDialog &) { return false; });
  }
  void TearDown() override {
    util::SetSaveDialogHandler(nullptr);
    FormTest::TearDown();
  }

  // The program as the user starts it, its settings folder (and so its
  // temporary recording folder) in this test's folder.
  std::unique_ptr<Process> StartProgram() {
    const char *binaryDir = std::getenv("TW_BINARY_DIR");
    if (!binaryDir)
      return nullptr;
    // The window of a program an earlier test ended goes with its
    // connection; the search below must not find it.
    if (!WaitUntil([&] { return VisibleWindows().empty(); }, 30s)) {
      ADD_FAILURE() << "an earlier program's window is still shown";
      return nullptr;
    }
    return std::make_unique<Process>(std::vector<std::string>{std::string(binaryDir) + "/tonwiege"},
                                     std::vector<std::pair<std::string, std::string>>{
                                         {"DISPLAY", x_->Display()},
                                         {"QT_QPA_PLATFORM", "xcb"},
                                         {"XDG_CONFIG_HOME", temp_->path().string()}});
  }

  CommandResult XdoTool(const std::vector<std::string> &args) {
    std::vector<std::string> argv{"env", "DISPLAY=" + x_->Display(), "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return test::Run(argv);
  }

  // The program's windows that are on the screen (mapped), one id a line.
  std::string VisibleWindows() {
    return XdoTool({"search", "--onlyvisible", "--name", "Tonwiege V1.21"}).out;
  }

  // Starts a recording with Strg+A in the program's window, as a user does
  // once the window is on the screen and has the keyboard; true once its
  // temporary WAV file holds `seconds` of sound.
  //
  // There is no window manager here: the window has the keyboard only once
  // it is told so, and it can be told so only once it is mapped (setting the
  // focus on a window that is not viewable yet is refused with BadMatch).
  // Its name is set before it is mapped, so a plain search can find it
  // early.  The window is filled (devices opened, record action enabled)
  // before the program reads its first event, so a key that reaches the
  // focused window is handled after that.
  bool RecordInProgram(double seconds) {
    std::string window;
    if (!WaitUntil(
            [&] {
              window = VisibleWindows();
              return !window.empty();
            },
            60s)) {
      ADD_FAILURE() << "the program's window was not shown within a minute";
      return false;
    }
    window = window.substr(0, window.find('\n'));
    if (!WaitUntil(
            [&] {
              XdoTool({"windowfocus", window});
              const std::string focus = XdoTool({"getwindowfocus", "-f"}).out;
              return focus.substr(0, focus.find('\n')) == window;
            },
            30s)) {
      ADD_FAILURE() << "the program's window did not get the keyboard focus";
      return false;
    }
    const fs::path wav = Path(paths_.TempWavFile);
    if (XdoTool({"key", "--clearmodifiers", "ctrl+a"}).exitCode != 0) {
      ADD_FAILURE() << "xdotool could not type Strg+A";
      return false;
    }
    return WaitUntil([&] { return SizeOf(wav) >= 44 + seconds * kBytesPerSecond; }, 60s);
  }

  static XServer *x_;
};

XServer *ProgramEndTest::x_ = nullptr;

TEST_F(ProgramEndTest, KilledRecordingIsOfferedAtTheNextStart) {
  auto program = StartProgram();
  ASSERT_TRUE(program && program->Pid() > 0);
  ASSERT_TRUE(RecordInProgram(5.0)) << "the recording did not run for 5 seconds";
  ASSERT_EQ(::kill(program->Pid(), SIGKILL), 0);
  ASSERT_TRUE(program->Wait(10s));
  const fs::path wav = Path(paths_.TempWavFile);
  const uint64_t leftBytes = SizeOf(wav);

  // As left behind: a valid WAV file whose header was refreshed while
  // recording, so that it holds at least 3 seconds of the tone.
  const CommandResult soxi = test::Run({"soxi", "-D", wav.string()});
  ASSERT_EQ(soxi.exitCode, 0) << "soxi cannot read the file";
  EXPECT_GE(std::stod(soxi.out), 3.0);
  const WavData left = ReadWav(wav);
  ASSERT_TRUE(left.ok);
  const size_t frames = 3 * 44100;
  ASSERT_GE(left.samples.size() / 2, frames);
  for (int channel = 0; channel < 2; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_GT(ToneLevel(left.samples, 0, frames, channel, 440), 0.05);
    EXPECT_LT(ToneLevel(left.samples, 0, frames, channel, 1000), 0.01);
  }

  // The next start offers all of it.
  Answer(MsgResult::Yes);
  auto &form = MakeForm();
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Eine nicht gespeicherte Aufnahme vom ")))
      << shown_[0].text.toStdString();
  EXPECT_TRUE(form.Modified());
  EXPECT_EQ(SizeOf(wav), 44 + (leftBytes - 44) / 4 * 4);
  const WavData repaired = ReadWav(wav);
  EXPECT_EQ(repaired.dataSize, repaired.fileSize - 44);
  EXPECT_GE(repaired.dataSize, 5 * kBytesPerSecond);
  Answer(MsgResult::No); // not saved at the end: deleted
  CloseForm();
}

TEST_F(ProgramEndTest, TerminatedRecordingEndsCompleteAndStaysForTheNextStart) {
  auto program = StartProgram();
  ASSERT_TRUE(program && program->Pid() > 0);
  ASSERT_TRUE(RecordInProgram(2.0)) << "the recording did not run";
  ASSERT_EQ(::kill(program->Pid(), SIGTERM), 0);
  ASSERT_TRUE(program->Wait(30s)) << "the program did not end";
  EXPECT_TRUE(WIFEXITED(program->Status()) && WEXITSTATUS(program->Status()) == 0)
      << "status " << program->Status();

  // Both files complete: the WAV exact to the frames written, the MP3
  // decoding to the same length within one frame.
  const fs::path wav = Path(paths_.TempWavFile);
  const fs::path mp3 = Path(paths_.TempMp3File);
  ASSERT_TRUE(fs::exists(wav) && fs::exists(mp3));
  EXPECT_EQ(test::Run({"soxi", "-t", wav.string()}).out, "wav\n");
  const WavData recorded = ReadWav(wav);
  ASSERT_TRUE(recorded.ok);
  EXPECT_EQ(recorded.riffSize, recorded.fileSize - 8);
  EXPECT_EQ(recorded.dataSize, recorded.fileSize - 44);
  EXPECT_EQ(recorded.dataSize % 4, 0u);
  EXPECT_GE(recorded.dataSize, 2 * kBytesPerSecond);
  const fs::path decoded = temp_->path() / "decoded.wav";
  ASSERT_EQ(test::Run({"lame", "--quiet", "--decode", mp3.string(), decoded.string()}).exitCode, 0);
  const WavData back = ReadWav(decoded);
  ASSERT_TRUE(back.ok);
  const auto frames = static_cast<int64_t>(recorded.dataSize / 4);
  const auto decodedFrames = static_cast<int64_t>(back.samples.size() / 2);
  EXPECT_LE(std::abs(frames - decodedFrames), 1152) << frames << " vs " << decodedFrames;

  // The next start offers it; Nein twice deletes it.
  Answer(MsgResult::No);
  Answer(MsgResult::No);
  auto &form = MakeForm();
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_TRUE(shown_[0].text.startsWith(QStringLiteral("Eine nicht gespeicherte Aufnahme vom ")));
  EXPECT_FALSE(form.Modified());
  EXPECT_EQ(SizeOf(wav), 0u);
  EXPECT_FALSE(fs::exists(mp3));
}

} // namespace
} // namespace tw::test
