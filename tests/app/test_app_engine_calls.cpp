// The order in which the window makes and releases the engine's handles:
// a failed start undoes what it set up, a stop stops the channel before its
// encoder and effects, and the end of the window releases every handle
// before the engine.

#include "AppTestSupport.h"
#include "CallLogEngine.h"

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;
using Log = std::vector<std::string>;

// Runs the window on an engine that logs each call into calls_, so the tests can compare the exact
// order of calls.
class EngineCallsTest : public FormTest {
protected:
  app::TForm1_TW &MakeLoggedForm() {
    // The log is cleared after building, so setup calls do not show up in the first comparison.
    auto &form = MakeForm(true, MakeCallLogEngine(calls_));
    calls_->log.clear();
    return form;
  }
  // The calls since the last look.
  Log AllCalls() { return std::exchange(calls_->log, {}); }
  // The same without the engine's device calls, which reading the device
  // lists makes too.
  Log Calls() {
    // Takes and clears the whole log, then removes the device calls from the copy.
    Log calls = AllCalls();
    std::erase_if(calls, [](const std::string &call) {
      return call == "RecordFree" || call == "Stop" || call == "Free";
    });
    return calls;
  }

  // Shared with the logging engine, so the tests can still read the log after form_.reset().
  std::shared_ptr<EngineCalls> calls_ = std::make_shared<EngineCalls>();
};

TEST_F(EngineCallsTest, FailedRecordingStartUndoesWhatItSetUp) {
  // Each case names the call to fail, every call expected up to and including the undo steps, and
  // the message the user must see.
  struct Case {
    const char *failing;
    Log expected;
    const char *message;
  };
  const Case cases[] = {
      {"RecordStart", {"RecordStart"}, "Aufnahme konnte nicht gestartet werden!"},
      {"ChannelSetSync R",
       {"RecordStart", "ChannelSetSync R", "ChannelStop R"},
       "Die Überwachung des Aufnahmegeräts konnte nicht gestartet werden!"},
      {"Encode_Start R",
       {"RecordStart", "ChannelSetSync R", "Encode_Start R", "ChannelStop R"},
       "Der Konverter konnte nicht gestartet werden!"},
      {"ChannelPlay R",
       {"RecordStart", "ChannelSetSync R", "Encode_Start R", "ChannelSetFX R", "ChannelSetFX R",
        "ChannelPlay R", "Encode_Stop", "ChannelStop R"},
       "Aufnahme konnte nicht gestartet werden!"},
  };
  auto &form = MakeLoggedForm();
  // The echo is switched on with F5, and F6 is pressed as well, before recording. The two
  // ChannelSetFX calls in the expected logs follow these two presses.
  PressKey(kF5);
  PressKey(kF6);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.failing);
    // One failure is armed before each start. Afterwards the window must be idle with no record
    // channel and no echo handle, whichever step failed.
    calls_->Fail(c.failing);
    PressKey(kStrgA);
    EXPECT_EQ(Calls(), c.expected);
    EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
    EXPECT_EQ(form.RecordChannel(), 0u);
    EXPECT_EQ(form.EchoHandle(), 0u);
    // The last message shown must be the one for this case's failing step.
    ASSERT_FALSE(shown_.empty());
    EXPECT_EQ(shown_.back().text, QString::fromUtf8(c.message));
  }
}

TEST_F(EngineCallsTest, StopStopsTheChannelThenItsEncoderThenTakesOffItsEffects) {
  auto &form = MakeLoggedForm();
  PressKey(kF5);
  PressKey(kF6);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(Calls(), (Log{"RecordStart", "ChannelSetSync R", "Encode_Start R", "ChannelSetFX R",
                          "ChannelSetFX R", "ChannelPlay R"}));
  PressKey(kF5); // echo off on the live channel
  EXPECT_EQ(Calls(), Log{"ChannelRemoveFX R"});
  ProcessFor(300ms);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  // The file's header is completed between the channel's stop and the new
  // playback stream.
  EXPECT_EQ(Calls(),
            (Log{"ChannelStop R", "Encode_Stop", "ChannelRemoveFX R", "StreamCreateFile"}));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(EngineCallsTest, PlaybackSetsItsSyncsAndTakesThemOffAgain) {
  struct Case {
    const char *failing;
    int occurrence;
    Log expected;
  };
  // Failing the second sync takes off only the first one; failing playback takes off both.
  const Case cases[] = {
      {"ChannelSetSync S", 1, {"ChannelSetSync S"}},
      {"ChannelSetSync S", 2, {"ChannelSetSync S", "ChannelSetSync S", "ChannelRemoveSync S"}},
      {"ChannelPlay S",
       1,
       {"ChannelSetSync S", "ChannelSetSync S", "ChannelPlay S", "ChannelRemoveSync S",
        "ChannelRemoveSync S"}},
  };
  auto &form = MakeLoggedForm();
  FakeRecording(5);
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.failing << " #" << c.occurrence);
    // Discards earlier calls, so each case compares only its own.
    Calls();
    calls_->Fail(c.failing, c.occurrence);
    PressKey(kStrgW);
    EXPECT_EQ(Calls(), c.expected);
    EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  }
  // One message is shown per failed start.
  EXPECT_EQ(shown_.size(), std::size(cases));

  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  // After the failures, a normal start sets both syncs and plays. Stopping takes both off before
  // it stops the stream.
  EXPECT_EQ(Calls(), (Log{"ChannelSetSync S", "ChannelSetSync S", "ChannelPlay S"}));
  PressKey(kStrgW);
  EXPECT_EQ(Calls(), (Log{"ChannelRemoveSync S", "ChannelRemoveSync S", "ChannelStop S"}));
}

TEST_F(EngineCallsTest, EndOfTheWindowReleasesTheHandlesBeforeTheEngine) {
  {
    SCOPED_TRACE("while recording with echo");
    auto &form = MakeLoggedForm();
    PressKey(kF5);
    PressKey(kStrgA);
    ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
    AllCalls();
    // Resetting form_ destroys the window directly, with no close, so the destructor alone must
    // release the handles.
    form_.reset(); // destroyed without being closed first
    // Read with AllCalls, because the last three are the device calls that Calls would drop. The
    // channel, its encoder and the recording device go before the engine's own Stop and Free.
    EXPECT_EQ(AllCalls(), (Log{"ChannelStop R", "Encode_Stop", "RecordFree", "Stop", "Free"}));
  }
  {
    SCOPED_TRACE("while playing");
    auto &form = MakeLoggedForm();
    FakeRecording(5);
    PressKey(kStrgW);
    ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
    AllCalls();
    form_.reset();
    // Playback frees its stream first, then the same release sequence follows.
    EXPECT_EQ(AllCalls(), (Log{"StreamFree S", "RecordFree", "Stop", "Free"}));
  }
}

} // namespace
} // namespace tw::test
