/*
 * Wraps the real engine to log the calls that make or release handles and to make chosen calls
 * fail. Each override first asks Fails, which appends the call to the shared EngineCalls log and
 * checks the failing rules. A call that fails returns 0 or false without reaching the real engine.
 * Because the log is shared, the test can still read it after the window has destroyed the engine.
 */
#include "CallLogEngine.h"

#include "ForwardingEngine.h"

#include <set>

namespace tw::test {
namespace {

using namespace tw::audio;

class CallLogEngine final : public ForwardingEngine {
public:
  explicit CallLogEngine(std::shared_ptr<EngineCalls> calls)
      : ForwardingEngine(CreateAudioEngine()), calls_(std::move(calls)) {}

  HRECORD RecordStart(uint32_t f, uint32_t c, uint32_t fl, RecordProc p, uint32_t u) override {
    if (Fails("RecordStart"))
      return 0;
    // Only nonzero handles are remembered, so later calls on them are tagged R or S.
    const HRECORD handle = ForwardingEngine::RecordStart(f, c, fl, std::move(p), u);
    if (handle)
      recordings_.insert(handle);
    return handle;
  }
  HSTREAM StreamCreateFile(bool mem, const std::string &f, QWORD o, QWORD l, uint32_t fl) override {
    if (Fails("StreamCreateFile"))
      return 0;
    const HSTREAM handle = ForwardingEngine::StreamCreateFile(mem, f, o, l, fl);
    if (handle)
      streams_.insert(handle);
    return handle;
  }
  bool StreamFree(HSTREAM h) override {
    // Short-circuit evaluation: when Fails answers true, the real StreamFree is never called.
    return !Fails("StreamFree", h) && ForwardingEngine::StreamFree(h);
  }
  bool ChannelPlay(HCHANNEL h, bool r) override {
    return !Fails("ChannelPlay", h) && ForwardingEngine::ChannelPlay(h, r);
  }
  bool ChannelStop(HCHANNEL h) override {
    return !Fails("ChannelStop", h) && ForwardingEngine::ChannelStop(h);
  }
  HSYNC ChannelSetSync(HCHANNEL h, uint32_t t, QWORD p, SyncProc proc, uint32_t u) override {
    return Fails("ChannelSetSync", h)
               ? 0
               : ForwardingEngine::ChannelSetSync(h, t, p, std::move(proc), u);
  }
  bool ChannelRemoveSync(HCHANNEL h, HSYNC s) override {
    return !Fails("ChannelRemoveSync", h) && ForwardingEngine::ChannelRemoveSync(h, s);
  }
  HFX ChannelSetFX(HCHANNEL h, uint32_t t, int p) override {
    return Fails("ChannelSetFX", h) ? 0 : ForwardingEngine::ChannelSetFX(h, t, p);
  }
  bool ChannelRemoveFX(HCHANNEL h, HFX fx) override {
    return !Fails("ChannelRemoveFX", h) && ForwardingEngine::ChannelRemoveFX(h, fx);
  }
  HENCODE Encode_Start(HCHANNEL h, const std::vector<std::string> &a, uint32_t f) override {
    return Fails("Encode_Start", h) ? 0 : ForwardingEngine::Encode_Start(h, a, f);
  }
  bool Encode_Stop(HENCODE h) override {
    return !Fails("Encode_Stop") && ForwardingEngine::Encode_Stop(h);
  }
  bool RecordFree() override { return !Fails("RecordFree") && ForwardingEngine::RecordFree(); }
  bool Stop() override { return !Fails("Stop") && ForwardingEngine::Stop(); }
  bool Free() override { return !Fails("Free") && ForwardingEngine::Free(); }

private:
  // Writes the call down; true when the test wants it to fail.
  bool Fails(const std::string &name, HCHANNEL channel = 0) {
    std::string entry = name;
    // The default channel 0 is never in either set, since only nonzero handles are added, so calls
    // without a channel are logged by bare name.
    if (recordings_.count(channel))
      entry += " R";
    else if (streams_.count(channel))
      entry += " S";
    calls_->log.push_back(entry);
    auto rule = calls_->failing.find(entry);
    // The count is decremented on each matching call; after Fail("ChannelPlay S", 2), the first
    // such call takes the count to 1 and passes, and the second takes it to 0, removes the rule
    // and fails. Calls after that pass again.
    if (rule == calls_->failing.end() || --rule->second > 0)
      return false;
    calls_->failing.erase(rule);
    return true;
  }

  std::shared_ptr<EngineCalls> calls_;
  std::set<HCHANNEL> recordings_, streams_;
};

} // namespace

std::unique_ptr<AudioEngine> MakeCallLogEngine(std::shared_ptr<EngineCalls> calls) {
  return std::make_unique<CallLogEngine>(std::move(calls));
}

} // namespace tw::test
