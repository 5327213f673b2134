// The program itself, started twice and closed through the single-instance
// channel: real processes of build/tonwiege on a private X server with
// openbox (scripts/test-x-server.sh) and the private sound server.

#include "settings/InstanceMutex.h"
#include "settings/VkRegistry.h"
#include "util/ProgramInfo.h"
#include "util/WindowSearch.h"

#include "TestSupport.h"
#include "XTestWindows.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using util::TWindowHandle;

QString Program() { return qEnvironmentVariable("TW_BINARY_DIR") + QStringLiteral("/tonwiege"); }

// The running processes of the program file in this test's session (its
// private runtime folder); other tests may run the program at the same time.
int ProgramProcesses() {
  const QString program = QFileInfo(Program()).canonicalFilePath();
  const QByteArray session = "XDG_RUNTIME_DIR=" + qgetenv("XDG_RUNTIME_DIR");
  int count = 0;
  for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
    bool isPid = false;
    const int pid = entry.toInt(&isPid);
    // A zombie has no program file any more.
    if (!isPid || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != program)
      continue;
    QFile environment(QStringLiteral("/proc/%1/environ").arg(pid));
    if (environment.open(QIODevice::ReadOnly) &&
        environment.readAll().split('\0').contains(session))
      ++count;
  }
  return count;
}

bool BecomesActive(TWindowHandle window) {
  return WaitUntil([window] { return util::ActiveWindow() == window; }, 30s);
}

// The first instance, ended with the test whatever happens.
class RunningProgram {
public:
  RunningProgram() : pid_(SpawnQuiet(Program(), {})) {}
  ~RunningProgram() {
    if (pid_ > 0)
      EndProcess(pid_);
    if (window_ != 0)
      WaitUntilWindowGone(window_);
  }
  RunningProgram(const RunningProgram &) = delete;
  RunningProgram &operator=(const RunningProgram &) = delete;

  // Waits until its main window is on the screen.
  TWindowHandle WaitForWindow() {
    WaitUntil(
        [this] {
          window_ = util::FindWindowByCaption(util::ProgramTitle());
          return window_ != 0 && IsViewable(window_);
        },
        20s);
    return window_;
  }
  // Waits until it has ended; its exit status, or -1.
  int WaitForExit(std::chrono::milliseconds timeout) {
    int status = 0;
    if (!WaitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, timeout))
      return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  pid_t Pid() const { return pid_; }

private:
  pid_t pid_;
  TWindowHandle window_ = 0;
};

class ProgramInstanceTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "run through test-x-server.sh";
    ASSERT_TRUE(QFileInfo(Program()).isExecutable());
  }
  static QString KeyFolder() { return settings::GetRegistryKeyFolder(util::ProgramName()); }
};

TEST_F(ProgramInstanceTest, SecondStartLeavesOneProcessAndActivatesTheFirstWindow) {
  RunningProgram first;
  ASSERT_GT(first.Pid(), 0);
  const TWindowHandle window = first.WaitForWindow();
  ASSERT_NE(window, 0u);
  // The user works in another window meanwhile.
  TTestWindow other(QStringLiteral("Anderes Fenster"));
  const TWindowHandle otherHandle = other.WaitForHandle();
  ASSERT_NE(otherHandle, 0u);
  // The call waits less than a loaded window manager may take.
  util::ForceForegroundWindow(otherHandle);
  ASSERT_TRUE(BecomesActive(otherHandle));

  const CommandResult second = test::Run({Program().toStdString()});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(::kill(first.Pid(), 0), 0) << "the first instance must still run";
  EXPECT_EQ(ProgramProcesses(), 1);
  EXPECT_TRUE(BecomesActive(window)) << "the first window comes to the front";
  // The command has been consumed; nothing is left for a later start.
  EXPECT_TRUE(WaitUntil([] { return !QFileInfo::exists(KeyFolder()); }));
}

TEST_F(ProgramInstanceTest, SecondStartFromAnotherRuntimeFolderReachesTheFirstWindow) {
  // Another login shell, or a desktop that sets no runtime folder: the
  // second start sees its own runtime folder, yet the recordings' folder
  // is the same, so it must find the running instance's channel.
  RunningProgram first;
  const TWindowHandle window = first.WaitForWindow();
  ASSERT_NE(window, 0u);
  TTestWindow other(QStringLiteral("Anderes Fenster"));
  const TWindowHandle otherHandle = other.WaitForHandle();
  ASSERT_NE(otherHandle, 0u);

  TempFolder otherRuntime;
  TempFolder otherTemp;
  ASSERT_EQ(::chmod(otherRuntime.path().c_str(), 0700), 0);
  ASSERT_EQ(::chmod(otherTemp.path().c_str(), 0700), 0);
  const std::string tempFallback =
      (otherTemp.path() / ("tonwiege-" + std::to_string(::getuid()))).string();
  const struct {
    const char *name;
    std::vector<std::string> env;
    std::string strandedRuntime; // where a lost command would be left
  } cases[] = {
      {"XDG_RUNTIME_DIR unset",
       {"env", "-u", "XDG_RUNTIME_DIR", "TMPDIR=" + otherTemp.path().string()},
       tempFallback},
      {"another runtime folder",
       {"env", "XDG_RUNTIME_DIR=" + otherRuntime.path().string()},
       otherRuntime.path().string()},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    util::ForceForegroundWindow(otherHandle);
    ASSERT_TRUE(BecomesActive(otherHandle));
    std::vector<std::string> argv = c.env;
    argv.push_back(Program().toStdString());
    const CommandResult second = test::Run(argv);
    EXPECT_EQ(second.exitCode, 0);
    EXPECT_EQ(::kill(first.Pid(), 0), 0) << "the first instance must still run";
    EXPECT_TRUE(BecomesActive(window)) << "the first window comes to the front";
    EXPECT_TRUE(WaitUntil([] { return !QFileInfo::exists(KeyFolder()); }));
    EXPECT_FALSE(
        QFileInfo::exists(QString::fromStdString(c.strandedRuntime) + QStringLiteral("/Tonwiege")))
        << "no command is left behind where nobody listens";
  }
}

TEST_F(ProgramInstanceTest, SecondStartBringsAMinimisedMaximisedWindowBackMaximised) {
  // A fresh start opens maximised; the user puts it on the task bar.
  RunningProgram first;
  const TWindowHandle window = first.WaitForWindow();
  ASSERT_NE(window, 0u);
  Iconify(window);
  ASSERT_TRUE(WaitUntil([window] { return IsIconic(window); }, 10s));

  const CommandResult second = test::Run({Program().toStdString()});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_TRUE(BecomesActive(window));
  EXPECT_FALSE(IsIconic(window));

  // What the window was is what the settings keep at the end.
  ASSERT_TRUE(settings::WriteRegistrySettings(util::ProgramName(), settings::CloseSettings({})));
  ASSERT_EQ(first.WaitForExit(20s), 0);
  QFile ini(qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Tonwiege/Tonwiege.ini"));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(ini.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("WindowState=2"))) << text.toStdString();
}

TEST_F(ProgramInstanceTest, CloseValueWrittenByHandClosesTheProgram) {
  RunningProgram program;
  ASSERT_NE(program.WaitForWindow(), 0u);
  // Nothing recorded: the close asks nothing.
  ASSERT_TRUE(settings::WriteRegistrySettings(util::ProgramName(), settings::CloseSettings({})));
  EXPECT_EQ(program.WaitForExit(10s), 0);
  EXPECT_FALSE(QFileInfo::exists(KeyFolder())) << "the key goes with its last value";
}

TEST_F(ProgramInstanceTest, SecondStartWithoutARunningWindowWritesNothing) {
  // Another instance holds the lock but has no window yet (it is still
  // starting): the second start ends and hands nothing on.
  settings::TInstanceMutex lock;
  ASSERT_EQ(lock.Create(util::ProgramTitle()), settings::TInstanceMutex::Result::Created);
  const CommandResult second = test::Run({Program().toStdString()});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(util::FindWindowByCaption(util::ProgramTitle()), 0u);
  EXPECT_FALSE(QFileInfo::exists(KeyFolder()));
}

} // namespace
} // namespace tw::test
