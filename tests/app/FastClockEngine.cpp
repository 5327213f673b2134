/*
 * Wraps the real engine so that positions of recording channels are scaled by factor and time
 * limits are reached quickly. RecordStart remembers the handles of recordings, ChannelStop forgets
 * them, and ChannelGetPosition scales only for handles still remembered. Error values and
 * positions of any other channel pass through unchanged.
 */
#include "FastClockEngine.h"

#include "ForwardingEngine.h"

#include <set>

namespace tw::test {
namespace {

using namespace tw::audio;

class FastClockEngine final : public ForwardingEngine {
public:
  FastClockEngine(std::unique_ptr<AudioEngine> real, double factor)
      : ForwardingEngine(std::move(real)), factor_(factor) {}

  HRECORD RecordStart(uint32_t f, uint32_t c, uint32_t fl, RecordProc p, uint32_t u) override {
    const HRECORD handle = ForwardingEngine::RecordStart(f, c, fl, std::move(p), u);
    if (handle)
      recordings_.insert(handle);
    return handle;
  }
  bool ChannelStop(HCHANNEL h) override {
    recordings_.erase(h);
    return ForwardingEngine::ChannelStop(h);
  }
  QWORD ChannelGetPosition(HCHANNEL h, uint32_t m) override {
    const QWORD position = ForwardingEngine::ChannelGetPosition(h, m);
    if (position == kQwordError || !recordings_.count(h))
      return position;
    // The mask rounds down to a multiple of four bytes; for example, a position of 10 with factor
    // 1.5 gives 15 and is returned as 12.
    return static_cast<QWORD>(static_cast<double>(position) * factor_) & ~QWORD(3);
  }

private:
  double factor_;
  std::set<HCHANNEL> recordings_;
};

} // namespace

std::unique_ptr<AudioEngine> MakeFastClockEngine(double factor) {
  return std::make_unique<FastClockEngine>(CreateAudioEngine(), factor);
}

} // namespace tw::test
