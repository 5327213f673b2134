#pragma once
// A recording device that plays a known signal in real time, for tests that
// run against the private sound server (tw_add_test(... SOUND_SERVER)).
//
//   tw::test::SignalSource tone("tw_tone", {"synth", "sine", "440", "vol", "-12dB"});
//   ASSERT_TRUE(tone.ok()) << tone.error();
//   ... record from the device whose driver is "tw_tone" ...
//
// The signal is 16-bit stereo 44.1 kHz made by `sox -n` with the given
// effect arguments (see scripts/test-signal-source.sh), played into a null
// sink `NAME_sink` whose monitor is remapped as the source NAME.  The
// destructor stops the signal and unloads both devices.  Qt-free; needs only
// TestSupport (Run) and the TW_SOURCE_DIR that CTest sets.

#include "TestSupport.h"

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace tw::test {

class SignalSource {
public:
  SignalSource(const std::string &name, const std::vector<std::string> &soxEffect) : name_(name) {
    std::vector<std::string> argv = {Script(), "start", name};
    argv.insert(argv.end(), soxEffect.begin(), soxEffect.end());
    const CommandResult result = Run(argv);
    std::string state = result.out;
    while (!state.empty() && (state.back() == '\n' || state.back() == '\r'))
      state.pop_back();
    if (result.exitCode == 0 && !state.empty())
      state_ = std::move(state);
    else
      error_ = "test-signal-source.sh start " + name + " failed (exit " +
               std::to_string(result.exitCode) + ")";
  }
  ~SignalSource() { Stop(); }
  SignalSource(const SignalSource &) = delete;
  SignalSource &operator=(const SignalSource &) = delete;

  bool ok() const { return !state_.empty(); }
  const std::string &error() const { return error_; }
  // The source's server name (a recording device's driver).
  const std::string &name() const { return name_; }
  // The null sink the signal plays into (a playback device's driver).
  std::string sinkName() const { return name_ + "_sink"; }

  // Stops the signal and removes both devices (also done by the destructor).
  void Stop() {
    if (!state_.empty())
      Run({Script(), "stop", state_});
    state_.clear();
  }

private:
  static std::string Script() {
    const char *dir = std::getenv("TW_SOURCE_DIR");
    return std::string(dir && *dir ? dir : ".") + "/scripts/test-signal-source.sh";
  }

  std::string name_;
  std::string state_;
  std::string error_;
};

} // namespace tw::test
