#pragma once
// Small helpers shared by the tests.  No Qt here, so engine and file tests
// stay free of it.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tw::test {

// A fresh folder below $TMPDIR, removed with everything in it.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder &) = delete;
  TempFolder &operator=(const TempFolder &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

private:
  std::filesystem::path path_;
};

// Sets an environment variable for one scope and restores it afterwards.
class ScopedEnv {
public:
  ScopedEnv(const char *name, const std::string &value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv &) = delete;
  ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
  const char *name_;
  std::optional<std::string> old_;
};

// Writes a /bin/sh script with `body`; executable unless told otherwise.
void WriteScript(const std::filesystem::path &file, const std::string &body,
                 bool executable = true);

struct CommandResult {
  int exitCode = -1; // -1 when it could not be started or was killed
  std::string out;   // standard output
};

// Runs argv (looked up on PATH, no shell), waits for it, returns its output.
CommandResult Run(const std::vector<std::string> &argv);
// pactl with the given arguments against the test sound server; the
// command's output (for load-module: the module number).
CommandResult Pactl(const std::vector<std::string> &args);

// Makes `name` the server's default "sink" or "source" and waits until the
// server reports it so (PipeWire applies it through its session manager a
// moment after pactl returns; seconds on a loaded machine).
bool SetServerDefault(const std::string &kind, const std::string &name);
// Whether the test sound server is PipeWire's PulseAudio server
// (scripts/test-pipewire-server.sh) rather than PulseAudio itself.
bool SoundServerIsPipeWire();
// Whether the server is PipeWire of this version or newer.
bool SoundServerIsPipeWireAtLeast(int major, int minor);

// Loads a server module; returns its index ("" on failure).
std::string LoadModule(const std::vector<std::string> &args);
bool UnloadModule(const std::string &index);

// Running child processes of this process whose command name is `comm`.
std::vector<int> ChildrenNamed(const std::string &comm);
// The state letter of process `pid` as /proc shows it ('T' stopped by a
// signal, 'Z' a zombie, ...); 0 when there is no such process.
char ProcessState(int pid);

// Polls `cond` every 10 ms until it holds or `timeout` passes.  The default
// is generous: a loaded machine may be many times slower than a quiet one.
bool WaitUntil(const std::function<bool()> &cond,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

struct WavData {
  bool ok = false;
  uint16_t formatTag = 0, channels = 0, bitsPerSample = 0, blockAlign = 0;
  uint32_t sampleRate = 0, byteRate = 0;
  uint32_t riffSize = 0, dataSize = 0; // as written in the header
  uint64_t dataOffset = 0, fileSize = 0;
  std::vector<int16_t> samples; // interleaved, 16-bit files only
};
// Reads a RIFF/WAVE file: header fields and the data chunk's samples
// (up to the file's end when the header's size is larger).
WavData ReadWav(const std::filesystem::path &file);

// Energy of `freq` in channel `channel` of interleaved stereo samples,
// normalised to 0..1 (a full-scale sine of that frequency gives about 0.5).
double ToneLevel(const std::vector<int16_t> &samples, size_t firstFrame, size_t frames, int channel,
                 double freq, double sampleRate = 44100.0);
// Root mean square of all samples in [firstFrame, firstFrame + frames).
double Rms(const std::vector<int16_t> &samples, size_t firstFrame, size_t frames);

// A 44-byte PCM WAV header for `dataBytes` of 16-bit stereo 44.1 kHz data.
std::vector<uint8_t> MakeWavHeader(uint32_t dataBytes, uint16_t channels = 2,
                                   uint32_t sampleRate = 44100, uint16_t bits = 16);
// Writes a 16-bit stereo sine WAV of `seconds` at `freq` and `amplitude`.
void WriteSineWav(const std::filesystem::path &file, double seconds, double freq = 440.0,
                  double amplitude = 8000.0, uint32_t sampleRate = 44100);
// The same tone at 44.1 kHz after `silenceSeconds` of silence.
void WriteSineWavAfterSilence(const std::filesystem::path &file, double silenceSeconds,
                              double seconds, double freq = 440.0, double amplitude = 8000.0);

} // namespace tw::test
