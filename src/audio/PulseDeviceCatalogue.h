#pragma once
// The engine's view of the server's sources and sinks.  A device gets its
// place in the list the first time it is seen and keeps it for the whole run:
// a device that goes away stays listed as absent, and one of its name that
// comes back takes the old place again.
//
// PulseAudio's device names are unique; PipeWire's need not be (two devices
// of one kind may both be called "alsa_input.usb-..."), so a place belongs to
// the server's name together with its index, and the server is asked about
// such a device by its index (see Address).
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

inline constexpr uint32_t kNoServerIndex = UINT32_MAX; // PA_INVALID_INDEX

struct PulseDevice {
  std::string name;                      // the server's name: the key that keeps the place
  uint32_t serverIndex = kNoServerIndex; // the server's index while present
  std::string description;               // what the user sees
  bool present = false;                  // the server has it now
  bool monitor = false;                  // the monitor of a sink (recording side only)
  bool initialised = false;              // opened by the engine (kept across reloads)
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

  // How the server is to be asked about the device at `place`: its name,
  // or, when another listed device has the same name, its index as a
  // decimal number (both servers take that wherever a device name goes).
  static std::string Address(const std::vector<PulseDevice> &list, size_t place);
  // Whether Address gives the index rather than the name.
  static bool AddressIsIndex(const std::vector<PulseDevice> &list, size_t place);

  // Asks the server about the source at `place` now and brings its entry up
  // to date.  False when the server does not have it (the entry is then
  // marked absent) or cannot be asked.
  bool QuerySource(size_t place);
  // Asks the server whether the sink at `place` exists now; -1 asks for the
  // server's default sink.
  bool QuerySinkExists(int place);
  // Asks the server for its default source's name; empty when there is none.
  std::string QueryDefaultSource();

  // Makes `port` the active port of the source at `place`; waits for the
  // server's answer.
  bool SetSourcePort(size_t place, const std::string &port);
  // Sets every channel of the source at `place` to `volume` (1.0 = 100 %).
  bool SetSourceVolume(size_t place, uint8_t channels, float volume);

  // Place of the named source (a present one before an absent one), -1 when
  // it was never seen.
  int SourceIndex(const std::string &name) const;

private:
  static void Merge(std::vector<PulseDevice> &list, std::vector<PulseDevice> &&seen);
  // The server's answer about the device at `place`: it replaces the entry
  // (which stays opened if it was).
  static void Update(PulseDevice &entry, PulseDevice &&seen);

  PulseConnection &connection_;
  std::vector<PulseDevice> sources_;
  std::vector<PulseDevice> sinks_;
  std::string defaultSource_;
  std::string defaultSink_;
  bool dirty_ = true;
};

} // namespace tw::audio
