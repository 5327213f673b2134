// The warnings of a running recording heard through a real speech server,
// which tells when each text has ended: a warning stopped by the user's key
// is said again once the user has paused; one the voice spoke to its end is
// given, whatever key comes after it.  The server's voice takes a
// second for each sentence (the server hands a text over sentence by
// sentence) and writes "start SENTENCE" when it begins one and "SENTENCE"
// when it has spoken it whole, so the log shows which texts were cut.

#include "LevelsTestSupport.h"
#include "SpeechServers.h"

#include "access/ScreenReaderDriverOrca.h"

#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>

namespace tw::test {
namespace {

// Much less than the 80 ms a character that a slow voice would need, so a
// guess at the end from the text's length would still count the warning as
// being spoken when the voice has finished it.
constexpr int kVoiceSeconds = 1;

// The real driver, counting the texts the server reported spoken to their
// end before it passes the report on to the window.
class CountingOrcaDriver : public access::TScreenReaderDriverOrca {
public:
  explicit CountingOrcaDriver(std::shared_ptr<std::atomic<int>> spoken)
      : TScreenReaderDriverOrca(QStringLiteral("Orca"), true, false, Options()),
        spoken_(std::move(spoken)) {}
  void SetSpeechEndReport(access::TSpeechEndReport report) override {
    TScreenReaderDriverOrca::SetSpeechEndReport(
        [spoken = spoken_, report](std::uint64_t id, access::TSpeechEnd how) {
          report(id, how);
          if (how == access::TSpeechEnd::Spoken)
            ++*spoken;
        });
  }

private:
  static access::TOrcaDriverOptions Options() {
    access::TOrcaDriverOptions options;
    options.ConnectWait = 10s; // a busy machine must not make a connection look failed
    return options;
  }
  std::shared_ptr<std::atomic<int>> spoken_;
};

// Lines of the slow voice's log equal to `line`.
int Count(const SlowSpeechServer &server, const std::string &line) {
  std::istringstream log(server.Dump());
  int count = 0;
  for (std::string l; std::getline(log, l);)
    count += l == line;
  return count;
}

TEST_F(LevelsTest, AWarningStoppedByAKeyIsSaidAgainOneSpokenToItsEndIsNot) {
  SlowSpeechServer server(temp_->path() / "speech", kVoiceSeconds);
  ASSERT_TRUE(server.Ready());
  ScopedEnv address("SPEECHD_ADDRESS", server.Address());
  // The driver speaks while a screen reader of this user runs.
  Child orca({MakeFakeProgram(*temp_, "orca").string(), "300"});
  ASSERT_TRUE(orca.Started());
  auto spokenWhole = std::make_shared<std::atomic<int>>(0);
  screenReaderDriver_ = [spokenWhole] { return std::make_unique<CountingOrcaDriver>(spokenWhole); };
  MakeForm();
  ASSERT_NO_FATAL_FAILURE(ChooseSource(*quiet));
  PressKey(kStrgA);
  // Begun with its first sentence, spoken whole with its last.
  const std::string warning = kSilenceWarning.toStdString();
  const std::string begun = "start " + warning.substr(0, warning.find(". ") + 1);
  const std::string whole = warning.substr(warning.find(". ") + 2);
  ASSERT_NE(begun, "start " + warning) << "two sentences";
  ASSERT_TRUE(ProcessUntil([&] { return Count(server, begun) == 1; }, 30s)) << server.Dump();

  // Stopped by a key while spoken: said again after the pause.
  QElapsedTimer sinceKey;
  PressKey({Qt::Key_Shift});
  sinceKey.start();
  ASSERT_TRUE(ProcessUntil([&] { return Count(server, begun) == 2; }, 15s)) << "said again\n"
                                                                            << server.Dump();
  EXPECT_GE(sinceKey.elapsed(), 950) << "after the pause, not at the key";
  EXPECT_EQ(Count(server, whole), 0) << "the first was stopped, not spoken whole";

  // Spoken to its end this time ("Aufnahme gestartet" was the first text
  // spoken whole), and the window told so; a key after that makes nothing
  // due again, however soon it comes (an estimate of a slow voice's time
  // would still count the warning as being spoken).
  ASSERT_TRUE(ProcessUntil([&] { return Count(server, whole) == 1 && *spokenWhole == 2; }, 20s))
      << server.Dump();
  QCoreApplication::processEvents(); // the report posted to the window
  PressKey({Qt::Key_Shift});
  ProcessFor(2500ms); // past the pause after which a warning due is said
  EXPECT_EQ(Count(server, begun), 2) << server.Dump();
  PressKey(kStrgA);
}

} // namespace
} // namespace tw::test
