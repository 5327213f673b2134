// The Orca driver against real processes and a real speech-dispatcher: the
// launcher (test-speech-server.sh) starts a private server whose voice writes
// every spoken text into the file $TW_SPEECH_LOG.  "Orca" is a copy of sleep
// named orca, which is all the driver looks for.

#include "access/ScreenReaderDriverOrca.h"
#include "access/TolkSRD.h"

#include "SpeechServers.h"
#include "TestSupport.h"

#include <libspeechd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tw::access {
namespace {

namespace fs = std::filesystem;
using tw::test::CanConnect;
using tw::test::Child;
using tw::test::Env;
using tw::test::MakeFakeProgram;
using tw::test::ScopedEnv;
using tw::test::SlowSpeechServer;
using tw::test::SpeechServer;
using namespace std::chrono_literals;
using tw::test::TempFolder;
using tw::test::WaitUntil;

// Another Orca of this user may run on the test machine (or in a parallel
// test); then "not running" cannot be checked.
bool SomeOrcaRuns() {
  return tw::test::Run({"pgrep", "-x", "-u", std::to_string(getuid()), "orca"}).exitCode == 0;
}

std::vector<std::string> Lines(const char *fileVariable) {
  std::vector<std::string> lines;
  std::ifstream in(Env(fileVariable));
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

bool WasSpoken(const std::string &text) {
  for (const auto &line : Lines("TW_SPEECH_LOG"))
    if (line == text)
      return true;
  return false;
}

// The language the text was spoken in ("" if it was not spoken).
std::string LanguageOf(const std::string &text) {
  for (const auto &line : Lines("TW_SPEECH_LANGUAGE_LOG")) {
    const auto space = line.find(' ');
    if (space != std::string::npos && line.substr(space + 1) == text)
      return line.substr(0, space);
  }
  return "";
}

bool WaitSpoken(const std::string &text) {
  return WaitUntil([&] { return WasSpoken(text); });
}

// A speech server that has stopped answering.  NeverAccepts: connections
// wait in the listen queue forever.  AnswersGreetingOnly: the greeting and
// the language are acknowledged, every later request stays unanswered.
class DeadSpeechServer {
public:
  enum class Kind { NeverAccepts, AnswersGreetingOnly };

  DeadSpeechServer(const fs::path &socketPath, Kind kind) {
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bound_ = bind(listener_, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
             listen(listener_, 8) == 0;
    if (bound_ && kind == Kind::AnswersGreetingOnly)
      thread_ = std::thread([this] { Serve(); });
  }
  ~DeadSpeechServer() {
    stop_ = true;
    if (thread_.joinable())
      thread_.join();
    for (int fd : clients_)
      close(fd);
    close(listener_);
  }
  bool Bound() const { return bound_; }

private:
  void Serve() {
    std::vector<std::string> pending;
    while (!stop_) {
      std::vector<pollfd> fds{{listener_, POLLIN, 0}};
      for (int fd : clients_)
        fds.push_back({fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), 20) <= 0)
        continue;
      if (fds[0].revents & POLLIN) {
        clients_.push_back(accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC));
        pending.emplace_back();
      }
      for (std::size_t i = 1; i < fds.size(); ++i) {
        if (!(fds[i].revents & POLLIN))
          continue;
        char buf[512];
        const ssize_t n = read(fds[i].fd, buf, sizeof buf);
        if (n <= 0)
          continue;
        std::string &text = pending[i - 1];
        text.append(buf, static_cast<std::size_t>(n));
        for (std::size_t end; (end = text.find("\r\n")) != std::string::npos;) {
          std::string line = text.substr(0, end);
          text.erase(0, end + 2);
          for (auto &ch : line)
            ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
          const char *reply =
              line.find("CLIENT_NAME") != std::string::npos ? "208 OK CLIENT NAME SET\r\n"
              : line.find("LANGUAGE") != std::string::npos  ? "201 OK LANGUAGE SET\r\n"
                                                            : nullptr;
          if (reply)
            (void)!write(fds[i].fd, reply, std::strlen(reply));
        }
      }
    }
  }

  int listener_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::vector<int> clients_;
  std::thread thread_;
};

// Another client of the speech server, as Orca is one.
class OtherClient {
public:
  OtherClient() {
    char *error = nullptr;
    connection_ = spd_open2("Orca", "main", nullptr, SPD_MODE_SINGLE, nullptr, 0, &error);
    std::free(error);
  }
  ~OtherClient() {
    if (connection_)
      spd_close(connection_);
  }
  bool Say(const std::string &text) {
    return connection_ && spd_say(connection_, SPD_MESSAGE, text.c_str()) >= 0;
  }

private:
  SPDConnection *connection_ = nullptr;
};

class OrcaDriver : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(Env("TW_SPEECH_LOG").empty() || Env("TW_SPEECH_LANGUAGE_LOG").empty())
        << "run through scripts/test-speech-server.sh (the private speech server)";
    ASSERT_FALSE(Env("SPEECHD_ADDRESS").empty());
  }

  TempFolder folder_;
};

TEST_F(OrcaDriver, IsActiveOnlyWhileAnOrcaProcessOfThisUserRuns) {
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false);
  const bool otherOrca = SomeOrcaRuns();
  if (!otherOrca) {
    EXPECT_FALSE(driver.IsActive());
  }

  Child orca({MakeFakeProgram(folder_, "orca").string(), "300"});
  ASSERT_TRUE(orca.Started());
  EXPECT_TRUE(WaitUntil([&] { return driver.IsActive(); }));
  EXPECT_TRUE(driver.IsActive()) << "asked again";

  // Ended but not yet reaped by its parent: no longer a screen reader.
  orca.Kill();
  if (!otherOrca) {
    EXPECT_TRUE(WaitUntil([&] { return !driver.IsActive(); }));
  }
  orca.Reap();
  if (!otherOrca) {
    EXPECT_FALSE(driver.IsActive());
  }
}

TEST_F(OrcaDriver, OnlyTheExactProcessNameCounts) {
  // A name of this test's own, so other processes cannot interfere.
  const std::string name = "twsr" + std::to_string(getpid() % 100000);
  TOrcaDriverOptions options;
  options.ProcessName = name;
  struct Case {
    std::string Program;
    bool Active;
  };
  const Case cases[] = {{name, true},
                        {name + "x", false},
                        {"x" + name, false},
                        {"TWSR" + name.substr(4), false},
                        {name.substr(0, name.size() - 1), false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.Program);
    TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);
    Child program({MakeFakeProgram(folder_, c.Program).string(), "300"});
    ASSERT_TRUE(program.Started());
    // The process is there once its own name shows in /proc.
    ASSERT_TRUE(WaitUntil([&] { return tw::test::Run({"pgrep", "-x", c.Program}).exitCode == 0; }));
    EXPECT_EQ(driver.IsActive(), c.Active);
  }
}

TEST_F(OrcaDriver, AnOrcaOfAnotherUserDoesNotCount) {
  if (geteuid() != 0)
    GTEST_SKIP() << "starting a process as another user needs root";
  const std::string name = "twsr" + std::to_string(getpid() % 100000);
  TOrcaDriverOptions options;
  options.ProcessName = name;
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);
  fs::permissions(folder_.path(), fs::perms::others_exec | fs::perms::group_exec,
                  fs::perm_options::add);
  const uid_t nobody = 65534;
  Child other({MakeFakeProgram(folder_, name).string(), "300"}, nobody);
  ASSERT_TRUE(WaitUntil([&] {
    return tw::test::Run({"pgrep", "-x", "-u", std::to_string(nobody), name}).exitCode == 0;
  }));
  EXPECT_FALSE(driver.IsActive());
}

TEST_F(OrcaDriver, TheFacadeSpeaksGermanTextsWhileOrcaRuns) {
  TTolkSRD tolk;
  tolk.Load();
  Child orca({MakeFakeProgram(folder_, "orca").string(), "300"});
  ASSERT_TRUE(WaitUntil([&] { return !tolk.DetectScreenReader().isEmpty(); }));
  EXPECT_EQ(tolk.DetectScreenReader(), QStringLiteral("Orca"));
  EXPECT_TRUE(tolk.HasSpeech());
  EXPECT_FALSE(tolk.HasBraille());
  // The first call connects, and on a busy machine that may take longer than
  // the driver waits; silencing nothing is a harmless way to get connected.
  ASSERT_TRUE(WaitUntil([&] { return tolk.Silence(); }));

  // Each text once the one before is spoken to its end: a newer text
  // replaces one still waiting or spoken, and the output module writes the
  // language file just after the text file.  The server's default is
  // English; the program asks for German.
  for (const std::string text : {"Aufnahmegeräte", "Prüfung äöü"}) {
    EXPECT_TRUE(tolk.Output(QString::fromUtf8(text.c_str()), false)) << text;
    EXPECT_TRUE(WaitSpoken(text)) << text;
    EXPECT_TRUE(WaitUntil([&] { return !LanguageOf(text).empty(); })) << text;
    EXPECT_EQ(LanguageOf(text), "de") << text;
  }

  // Interrupting first still speaks the new text.
  EXPECT_TRUE(tolk.Output(QString::fromUtf8("Wiedergabe läuft"), true));
  EXPECT_TRUE(WaitSpoken("Wiedergabe läuft"));

  // Orca shows the focused control on the braille display itself.
  EXPECT_FALSE(tolk.Braille(QStringLiteral("Aufnahme")));
  EXPECT_FALSE(tolk.IsSpeaking());
  EXPECT_TRUE(tolk.Silence());
}

TEST_F(OrcaDriver, NothingIsSpokenWhileNoOrcaRuns) {
  if (SomeOrcaRuns())
    GTEST_SKIP() << "an Orca of this user is running";
  TTolkSRD tolk;
  tolk.Load();
  EXPECT_EQ(tolk.DetectScreenReader(), QString());
  EXPECT_FALSE(tolk.Output(QString::fromUtf8("Niemand hört zu"), false));
  EXPECT_FALSE(tolk.Silence());

  Child orca({MakeFakeProgram(folder_, "orca").string(), "300"});
  ASSERT_TRUE(WaitUntil([&] { return !tolk.DetectScreenReader().isEmpty(); }));
  ASSERT_TRUE(WaitUntil([&] { return tolk.Silence(); })); // connected
  EXPECT_TRUE(tolk.Output(QString::fromUtf8("Orca läuft"), false));
  // Speech is spoken in order: once the later text is there, the earlier one
  // would be too.
  ASSERT_TRUE(WaitSpoken("Orca läuft"));
  EXPECT_FALSE(WasSpoken("Niemand hört zu"));
}

TEST_F(OrcaDriver, FollowsTheSpeechServerAsItGoesAndComesBack) {
  const fs::path socketPath = folder_ / "speechd.sock";
  ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + socketPath.string());
  TOrcaDriverOptions options;
  options.RetryDelay = 0ms;  // try again on every call
  options.ConnectWait = 10s; // a busy machine must not make a connection look failed
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);

  // No server: nothing to speak to, and none is started for us.
  EXPECT_FALSE(driver.Speak(QString::fromUtf8("Kein Server"), false));
  EXPECT_FALSE(driver.Output(QString::fromUtf8("Kein Server"), false));
  EXPECT_FALSE(CanConnect(socketPath));

  fs::create_directories(folder_ / "first");
  auto server = std::make_unique<SpeechServer>(socketPath, folder_ / "first");
  ASSERT_TRUE(server->Ready());
  EXPECT_TRUE(driver.Output(QString::fromUtf8("Erster Server"), false));
  EXPECT_TRUE(WaitSpoken("Erster Server"));

  // Restarted between two calls: the next text finds the old connection
  // broken, gets a new one and still arrives (and the broken socket must not
  // end the program with SIGPIPE).
  server.reset();
  fs::create_directories(folder_ / "second");
  server = std::make_unique<SpeechServer>(socketPath, folder_ / "second");
  ASSERT_TRUE(server->Ready());
  EXPECT_TRUE(driver.Speak(QString::fromUtf8("Nach dem Neustart"), false));
  EXPECT_TRUE(WaitSpoken("Nach dem Neustart"));

  // Gone: false, then back again.
  server.reset();
  EXPECT_FALSE(driver.Speak(QString::fromUtf8("Server fort"), false));
  fs::create_directories(folder_ / "third");
  server = std::make_unique<SpeechServer>(socketPath, folder_ / "third");
  ASSERT_TRUE(server->Ready());
  EXPECT_TRUE(driver.Speak(QString::fromUtf8("Wieder da"), true));
  EXPECT_TRUE(WaitSpoken("Wieder da"));
  EXPECT_FALSE(WasSpoken("Server fort"));
}

TEST_F(OrcaDriver, ASpeechServerThatStopsAnsweringDoesNotHoldUpTheCaller) {
  // Without bounds these calls would wait forever and the test would time out.
  for (auto kind :
       {DeadSpeechServer::Kind::NeverAccepts, DeadSpeechServer::Kind::AnswersGreetingOnly}) {
    SCOPED_TRACE(kind == DeadSpeechServer::Kind::NeverAccepts ? "never accepts"
                                                              : "answers the greeting only");
    const fs::path socketPath =
        folder_ / (kind == DeadSpeechServer::Kind::NeverAccepts ? "a.sock" : "b.sock");
    ScopedEnv address("SPEECHD_ADDRESS", "unix_socket:" + socketPath.string());
    DeadSpeechServer dead(socketPath, kind);
    ASSERT_TRUE(dead.Bound());
    TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false);
    EXPECT_FALSE(driver.Speak(QString::fromUtf8("Hört jemand?"), false));
    EXPECT_FALSE(driver.Speak(QString::fromUtf8("Immer noch?"), true));
    EXPECT_FALSE(driver.Silence());
  }
}

TEST_F(OrcaDriver, ANewerTextReplacesTheProgramsOlderOneAndLeavesOrcasAlone) {
  SlowSpeechServer server(folder_ / "slow");
  ASSERT_TRUE(server.Ready());
  ScopedEnv address("SPEECHD_ADDRESS", server.Address());
  TOrcaDriverOptions options;
  options.ConnectWait = 10s; // a busy machine must not make a connection look failed
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);

  // A text being spoken gives way to the next one.  (Each text is sent once
  // the one before has begun: the test voice cannot be stopped in the
  // moment it is being handed a text.)
  ASSERT_TRUE(driver.Speak(QStringLiteral("eins"), false));
  ASSERT_TRUE(server.WaitFor("start eins"));
  ASSERT_TRUE(driver.Speak(QStringLiteral("zwei"), false));
  ASSERT_TRUE(server.WaitFor("start zwei")) << server.Dump();
  EXPECT_FALSE(server.Has("eins"));
  ASSERT_TRUE(server.WaitFor("zwei"));

  // Orca's text (another client, with the same priority) is not cut off by
  // the program's: the program's texts wait their turn, and a waiting one
  // gives way to the next as well.
  OtherClient orca;
  ASSERT_TRUE(orca.Say("Orca spricht"));
  ASSERT_TRUE(server.WaitFor("start Orca spricht"));
  ASSERT_TRUE(driver.Speak(QStringLiteral("drei"), false));
  ASSERT_TRUE(driver.Speak(QStringLiteral("vier"), false));
  ASSERT_TRUE(server.WaitFor("vier")) << server.Dump();
  EXPECT_TRUE(server.Has("Orca spricht"));
  EXPECT_FALSE(server.Has("start drei"));

  // Silence drops a waiting text of the program, and Orca's goes on.
  ASSERT_TRUE(orca.Say("Orca wieder"));
  ASSERT_TRUE(server.WaitFor("start Orca wieder"));
  ASSERT_TRUE(driver.Speak(QStringLiteral("fünf"), false));
  EXPECT_TRUE(driver.Silence());
  ASSERT_TRUE(orca.Say("Orca zuletzt"));
  ASSERT_TRUE(server.WaitFor("start Orca zuletzt")) << server.Dump();
  EXPECT_TRUE(server.Has("Orca wieder"));
  EXPECT_FALSE(server.Has("start fünf"));
}

TEST_F(OrcaDriver, SilenceStopsTheProgramsTextBeingSpoken) {
  SlowSpeechServer server(folder_ / "slow");
  ASSERT_TRUE(server.Ready());
  ScopedEnv address("SPEECHD_ADDRESS", server.Address());
  TOrcaDriverOptions options;
  options.ConnectWait = 10s;
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);
  ASSERT_TRUE(driver.Speak(QStringLiteral("lang"), false));
  ASSERT_TRUE(server.WaitFor("start lang"));
  EXPECT_TRUE(driver.Silence());
  // What comes next starts only once the voice is free: then "lang" was
  // either stopped or done.
  OtherClient orca;
  ASSERT_TRUE(orca.Say("danach"));
  ASSERT_TRUE(server.WaitFor("start danach"));
  EXPECT_FALSE(server.Has("lang"));
}

// The ends of texts as a driver reports them, kept for the test: id, how,
// and the thread that reported.
class EndLog {
public:
  TSpeechEndReport Report() {
    return [this](std::uint64_t id, TSpeechEnd how) {
      std::lock_guard lock(mutex_);
      ends_.push_back({id, how, std::this_thread::get_id()});
    };
  }
  std::optional<TSpeechEnd> EndOf(std::uint64_t id) const {
    std::lock_guard lock(mutex_);
    for (const auto &end : ends_)
      if (end.Id == id)
        return end.How;
    return std::nullopt;
  }
  bool AnyOnThread(std::thread::id thread) const {
    std::lock_guard lock(mutex_);
    return std::any_of(ends_.begin(), ends_.end(),
                       [&](const End &end) { return end.Thread == thread; });
  }
  bool Empty() const {
    std::lock_guard lock(mutex_);
    return ends_.empty();
  }

private:
  struct End {
    std::uint64_t Id;
    TSpeechEnd How;
    std::thread::id Thread;
  };
  mutable std::mutex mutex_;
  std::vector<End> ends_;
};

const char *Said(TSpeechEnd how) { return how == TSpeechEnd::Spoken ? "spoken" : "cancelled"; }

TEST_F(OrcaDriver, ReportsHowEachTextEndedByItsId) {
  SlowSpeechServer server(folder_ / "slow");
  ASSERT_TRUE(server.Ready());
  ScopedEnv address("SPEECHD_ADDRESS", server.Address());
  TOrcaDriverOptions options;
  options.ConnectWait = 10s; // a busy machine must not make a connection look failed
  TScreenReaderDriverOrca driver(QStringLiteral("Orca"), true, false, options);
  EndLog ends;
  driver.SetSpeechEndReport(ends.Report());
  OtherClient orca;

  // Each case speaks its text, ends it the way it names (or lets it be
  // spoken), and the text's end is reported so, by the id Speak gave it.
  struct Case {
    const char *What;
    std::string Text;
    std::function<void()> During; // once the text is being spoken
    bool WhileWaiting;            // Orca's text holds the voice first
    TSpeechEnd Expected;
  };
  const Case cases[] = {
      {"spoken to its end", "eins", nullptr, false, TSpeechEnd::Spoken},
      {"stopped by Silence while spoken", "zwei", [&] { EXPECT_TRUE(driver.Silence()); }, false,
       TSpeechEnd::Cancelled},
      {"replaced by a newer text while spoken", "drei",
       [&] { EXPECT_TRUE(driver.Speak(QStringLiteral("danach"), false)); }, false,
       TSpeechEnd::Cancelled},
      {"stopped by Silence while waiting", "vier", [&] { EXPECT_TRUE(driver.Silence()); }, true,
       TSpeechEnd::Cancelled},
  };
  std::vector<std::uint64_t> ids;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.What);
    const std::string orcaText = std::string("Orca vor ") + c.Text;
    if (c.WhileWaiting) {
      ASSERT_TRUE(orca.Say(orcaText));
      ASSERT_TRUE(server.WaitFor("start " + orcaText));
    }
    ASSERT_TRUE(driver.Speak(QString::fromStdString(c.Text), false));
    const std::uint64_t id = driver.LastSpeechId();
    EXPECT_NE(id, 0u);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), id), 0) << "a new id for each text";
    ids.push_back(id);
    if (!c.WhileWaiting)
      ASSERT_TRUE(server.WaitFor("start " + c.Text)) << server.Dump();
    if (c.During)
      c.During();
    ASSERT_TRUE(WaitUntil([&] { return ends.EndOf(id).has_value(); })) << server.Dump();
    EXPECT_STREQ(Said(*ends.EndOf(id)), Said(c.Expected)) << server.Dump();
    // What the voice did agrees: a text reported spoken was spoken whole.
    if (c.Expected == TSpeechEnd::Spoken)
      EXPECT_TRUE(server.Has(c.Text));
    // The voice is free again before the next case.
    ASSERT_TRUE(orca.Say("frei nach " + c.Text));
    ASSERT_TRUE(server.WaitFor("frei nach " + c.Text)) << server.Dump();
    if (c.Expected == TSpeechEnd::Cancelled)
      EXPECT_FALSE(server.Has(c.Text)) << "reported stopped, but spoken whole";
  }
  // Reported from speech-dispatcher's thread, never the caller's.
  EXPECT_FALSE(ends.AnyOnThread(std::this_thread::get_id()));
  // A text not handed over has no id.
  EXPECT_FALSE(driver.Speak(QString(), false));
  EXPECT_EQ(driver.LastSpeechId(), 0u);
}

// The facade passes the ends on to its own thread, and none after it is gone.
TEST_F(OrcaDriver, TheFacadeHandsTheEndsOnToItsOwnThread) {
  SlowSpeechServer server(folder_ / "slow");
  ASSERT_TRUE(server.Ready());
  ScopedEnv address("SPEECHD_ADDRESS", server.Address());
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  auto makeFacade = [] {
    return std::make_unique<TTolkSRD>([](TScreenReaderSlot slot) {
      TOrcaDriverOptions options;
      options.ConnectWait = 10s;
      return slot == TScreenReaderSlot::Orca ? std::make_unique<TScreenReaderDriverOrca>(
                                                   QStringLiteral("Orca"), true, false, options)
                                             : nullptr;
    });
  };
  Child orcaProcess({MakeFakeProgram(folder_, "orca").string(), "300"});
  auto tolk = makeFacade();
  tolk->Load();
  std::vector<std::pair<std::uint64_t, TSpeechEnd>> ends;
  bool offThread = false;
  tolk->SetSpeechEndHandler([&](std::uint64_t id, TSpeechEnd how) {
    offThread = offThread || QThread::currentThread() != app.thread();
    ends.emplace_back(id, how);
  });
  ASSERT_TRUE(WaitUntil([&] { return !tolk->DetectScreenReader().isEmpty(); }));
  ASSERT_TRUE(tolk->Output(QStringLiteral("kurz"), false));
  const std::uint64_t id = tolk->LastSpeechId();
  EXPECT_NE(id, 0u);
  auto processUntil = [&](const std::function<bool()> &done) {
    return WaitUntil([&] {
      QCoreApplication::processEvents();
      return done();
    });
  };
  ASSERT_TRUE(processUntil([&] { return !ends.empty(); })) << server.Dump();
  EXPECT_EQ(ends.front(), std::make_pair(id, TSpeechEnd::Spoken));
  EXPECT_FALSE(offThread);
  // A failed text has no id.
  EXPECT_FALSE(tolk->Output(QString(), false));
  EXPECT_EQ(tolk->LastSpeechId(), 0u);

  // Gone while its text is spoken: the text's end reaches nobody.
  ASSERT_TRUE(tolk->Output(QStringLiteral("lang"), false));
  ASSERT_TRUE(server.WaitFor("start lang"));
  tolk.reset();
  OtherClient orca;
  ASSERT_TRUE(orca.Say("nach dem Ende"));
  ASSERT_TRUE(processUntil([&] { return server.Has("nach dem Ende"); })) << server.Dump();
  EXPECT_EQ(ends.size(), 1u);
}

TEST(OrcaPlatform, LinuxHasOnlyTheOrcaDriver) {
  EXPECT_EQ(CreatePlatformScreenReaderDriver(TScreenReaderSlot::Jaws), nullptr);
  EXPECT_EQ(CreatePlatformScreenReaderDriver(TScreenReaderSlot::Nvda), nullptr);
  const auto orca = CreatePlatformScreenReaderDriver(TScreenReaderSlot::Orca);
  ASSERT_NE(orca, nullptr);
  EXPECT_EQ(orca->Name(), QStringLiteral("Orca"));
  EXPECT_TRUE(orca->HasSpeech());
  EXPECT_FALSE(orca->HasBraille());
  EXPECT_FALSE(orca->Braille(QStringLiteral("Aufnahme")));
  EXPECT_FALSE(orca->IsSpeaking());
}

} // namespace
} // namespace tw::access
