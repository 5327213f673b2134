#pragma once
// The engine's view of the server's sources and sinks.  A device gets its
// place in the list the first time it is seen and keeps it for the whole run,
// keyed by the server's device name: a device that goes away stays listed as
// absent and takes its old place again when it comes back.
//
// The lists are a cache: a server event marks them dirty and the next
// question reloads them from the server.  Every call needs the mainloop lock;
// the ones that ask the server wait for the answer (bounded) and so must not
// run on the mainloop thread.

#include <cstdint>
#include <string>
#include <vector>

namespace tw::audio {

class PulseConnection;

struct PulsePort {
  std::string name;        // the server's port name
  std::string description; // what the user sees
  uint32_t inputType = 0;  // BASS_INPUT_TYPE_*
};

struct PulseDevice {
  std::string name;         // the server's name: the key that keeps the place
  std::string description;  // what the user sees
  bool present = false;     // the server has it now
  bool monitor = false;     // the monitor of a sink (recording side only)
  bool initialised = false; // opened by the engine (kept across reloads)
  std::vector<PulsePort> ports;
  std::string activePort;
  float volume = 1.0f;  // average volume, 1.0 = 100 % as mixers show it
  uint8_t channels = 0; // channels of the volume
};

class PulseDeviceCatalogue {
public:
  explicit PulseDeviceCatalogue(PulseConnection &connection) : connection_(connection) {}

  void MarkDirty() { dirty_ = true; }
  // The server is gone: nothing is present, and there is nobody to ask.
  void MarkAllAbsent();
  // Reloads both lists and the defaults when an event said they changed.
  void RefreshIfDirty();

  std::vector<PulseDevice> &Sources() { return sources_; }
  std::vector<PulseDevice> &Sinks() { return sinks_; }
  const std::string &DefaultSource() const { return defaultSource_; }
  const std::string &DefaultSink() const { return defaultSink_; }
  bool AnySinkPresent() const;

  // Asks the server about one source now and updates (or adds) its entry.
  // Returns the entry's place, or -1 when the server does not have it or
  // cannot be asked (its entry, if any, is then marked absent).
  int QuerySource(const std::string &name);
  // Asks the server whether a sink exists now; an empty name asks for the
  // server's default sink.
  bool QuerySinkExists(const std::string &name);
  // Asks the server for its default source's name; empty when there is none.
  std::string QueryDefaultSource();

  // Makes `port` the source's active port; waits for the server's answer.
  bool SetSourcePort(const std::string &source, const std::string &port);
  // Sets every channel of the source to `volume` (1.0 = 100 %).
  bool SetSourceVolume(const std::string &source, uint8_t channels, float volume);

  // Place of the named source, -1 when it was never seen.
  int SourceIndex(const std::string &name) const;

private:
  static int Upsert(std::vector<PulseDevice> &list, PulseDevice &&seen);
  static void Merge(std::vector<PulseDevice> &list, std::vector<PulseDevice> &&seen);
  void MarkAbsent(std::vector<PulseDevice> &list, const std::string &name);

  PulseConnection &connection_;
  std::vector<PulseDevice> sources_;
  std::vector<PulseDevice> sinks_;
  std::string defaultSource_;
  std::string defaultSink_;
  bool dirty_ = true;
};

} // namespace tw::audio
