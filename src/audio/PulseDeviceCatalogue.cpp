/*
 * Keeps the lists of the server's sources and sinks, where each device holds a stable place that
 * later calls use to name it. Each query fills a request struct through C callbacks on the
 * mainloop thread; the callback calls Signal and the asking thread waits in WaitFor, bounded by
 * kQueryTimeout, with the lock held. RefreshIfDirty asks for everything at once and merges the
 * answer, so a device that went keeps its place marked absent and takes it back when it returns.
 * Single queries and the port and volume setters address a device by name, or by server index when
 * a namesake exists.
 */
#include "PulseDeviceCatalogue.h"

#include "PulseConnection.h"
#include "PulseHandles_p.h"
#include "PulsePortTypes.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <pulse/pulseaudio.h>

namespace tw::audio {

namespace {

// The server answers a list request in a few milliseconds; this bound only
// matters when it hangs.
constexpr std::chrono::milliseconds kQueryTimeout{5000};

// A null C string becomes an empty one.
std::string Text(const char *s) { return s ? std::string(s) : std::string(); }

// An invalid volume counts as unity (1.0); otherwise the channel average over PA_VOLUME_NORM, e.g.
// an average of 32768 gives 0.5.
float AverageVolume(const pa_cvolume &volume) {
  if (!pa_cvolume_valid(&volume))
    return 1.0f;
  return static_cast<float>(pa_cvolume_avg(&volume)) / static_cast<float>(PA_VOLUME_NORM);
}

// The description falls back to the name when missing or empty; a source that monitors a sink is
// flagged; null port pointers are skipped; the channel count is taken from the volume.
PulseDevice FromSource(const pa_source_info &info) {
  PulseDevice d;
  d.name = Text(info.name);
  d.serverIndex = info.index;
  d.description = info.description && *info.description ? info.description : d.name;
  d.present = true;
  d.monitor = info.monitor_of_sink != PA_INVALID_INDEX;
  for (uint32_t i = 0; i < info.n_ports; ++i) {
    const pa_source_port_info *port = info.ports[i];
    if (!port)
      continue;
    PulsePort p;
    p.name = Text(port->name);
    p.description = port->description && *port->description ? port->description : p.name;
    p.inputType = InputTypeForPort(port->type, p.name);
    d.ports.push_back(std::move(p));
  }
  if (info.active_port)
    d.activePort = Text(info.active_port->name);
  d.volume = AverageVolume(info.volume);
  d.channels = info.volume.channels;
  return d;
}

// Like FromSource, but without ports or a monitor flag.
PulseDevice FromSink(const pa_sink_info &info) {
  PulseDevice d;
  d.name = Text(info.name);
  d.serverIndex = info.index;
  d.description = info.description && *info.description ? info.description : d.name;
  d.present = true;
  d.volume = AverageVolume(info.volume);
  d.channels = info.volume.channels;
  return d;
}

// What an info request collects while it runs.
struct DeviceRequest {
  explicit DeviceRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  std::vector<PulseDevice> devices;
  bool ok = false; // the server ended the answer without an error
};

// `ok` mirrors the server's success flag.
struct SuccessRequest {
  explicit SuccessRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  bool ok = false;
};

// `ok` is set only when server info actually arrived.
struct ServerRequest {
  explicit ServerRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  std::string defaultSource;
  std::string defaultSink;
  bool ok = false;
};

// Whether another entry of the list has the name of the one at `place`.
bool HasNamesake(const std::vector<PulseDevice> &list, size_t place) {
  // Compares names only, so an absent entry's name still counts as a namesake.
  for (size_t i = 0; i < list.size(); ++i)
    if (i != place && list[i].name == list[place].name)
      return true;
  return false;
}

// Whether the server is to be asked about the entry at `place` by its index
// rather than by its name.  An absent entry keeps the index it had, so a
// question about it by index finds nothing instead of its namesake.
bool ByIndex(const std::vector<PulseDevice> &list, size_t place) {
  // E.g. entries [a index 3, a index 7, b index 5]: places 0 and 1 go by index, place 2 by the
  // name "b".
  return list[place].serverIndex != kNoServerIndex && HasNamesake(list, place);
}

} // namespace

// C callbacks: a negative end-of-list flag reports an error (for a request
// by name: no such device).
struct PulseCatalogueCallbacks {
  // One list entry (or its end) of a source or sink query.
  template <typename Info, PulseDevice (*From)(const Info &)>
  static void Device(pa_context *, const Info *info, int eol, void *request) {
    // The callback runs once per entry and once more with `eol` set; it signals only at the end,
    // so the waiter wakes once per list.
    auto *r = static_cast<DeviceRequest *>(request);
    if (eol) {
      r->ok = eol > 0;
      r->connection->Signal();
      return;
    }
    if (info)
      r->devices.push_back(From(*info));
  }
  // Instantiations passed to libpulse as the source and sink list callbacks.
  static constexpr auto Source = Device<pa_source_info, FromSource>;
  static constexpr auto Sink = Device<pa_sink_info, FromSink>;
  // A null `info` leaves `ok` false but still signals, so the waiter does not sit out the full
  // timeout.
  static void Server(pa_context *, const pa_server_info *info, void *request) {
    auto *r = static_cast<ServerRequest *>(request);
    if (info) {
      r->defaultSource = Text(info->default_source_name);
      r->defaultSink = Text(info->default_sink_name);
      r->ok = true;
    }
    r->connection->Signal();
  }
  static void Success(pa_context *, int success, void *request) {
    auto *r = static_cast<SuccessRequest *>(request);
    r->ok = success != 0;
    r->connection->Signal();
  }
};

// Places are kept and only presence is cleared; with `dirty_` false, no refresh runs until
// something marks the lists dirty again.
void PulseDeviceCatalogue::MarkAllAbsent() {
  for (auto &d : sources_)
    d.present = false;
  for (auto &d : sinks_)
    d.present = false;
  defaultSource_.clear();
  defaultSink_.clear();
  dirty_ = false;
}

void PulseDeviceCatalogue::RefreshIfDirty() {
  if (!dirty_ || !connection_.IsReady())
    return;
  // Cleared before asking: an event that arrives while the answers are on
  // their way marks the lists dirty again.
  dirty_ = false;
  pa_context *context = connection_.Context();
  ServerRequest server{&connection_};
  DeviceRequest sources{&connection_};
  DeviceRequest sinks{&connection_};
  // All three requests go out together and are waited for once.
  PaOperation serverOp(
      pa_context_get_server_info(context, PulseCatalogueCallbacks::Server, &server));
  PaOperation sourcesOp(
      pa_context_get_source_info_list(context, PulseCatalogueCallbacks::Source, &sources));
  PaOperation sinksOp(
      pa_context_get_sink_info_list(context, PulseCatalogueCallbacks::Sink, &sinks));
  if (!serverOp || !sourcesOp || !sinksOp) {
    dirty_ = true;
    return;
  }
  // The wait's result is not used; each request's `ok` decides.
  connection_.WaitFor(
      [&] { return !serverOp.Running() && !sourcesOp.Running() && !sinksOp.Running(); },
      kQueryTimeout);
  if (!server.ok || !sources.ok || !sinks.ok) {
    dirty_ = true; // keep what we had; the next question tries again
    return;
  }
  // Only a complete answer replaces the defaults and merges the lists.
  defaultSource_ = server.defaultSource;
  defaultSink_ = server.defaultSink;
  Merge(sources_, std::move(sources.devices));
  Merge(sinks_, std::move(sinks.devices));
}

bool PulseDeviceCatalogue::AnySinkPresent() const {
  return std::any_of(sinks_.begin(), sinks_.end(), [](const PulseDevice &d) { return d.present; });
}

// Out of range gives an empty string; an index is given as decimal text.
std::string PulseDeviceCatalogue::Address(const std::vector<PulseDevice> &list, size_t place) {
  if (place >= list.size())
    return {};
  return ByIndex(list, place) ? std::to_string(list[place].serverIndex) : list[place].name;
}

bool PulseDeviceCatalogue::AddressIsIndex(const std::vector<PulseDevice> &list, size_t place) {
  return place < list.size() && ByIndex(list, place);
}

// On success the entry at `place` is replaced by the server's view; it is marked absent only when
// the query completed without finding it.
bool PulseDeviceCatalogue::QuerySource(size_t place) {
  if (!connection_.IsReady() || place >= sources_.size())
    return false;
  PulseDevice &entry = sources_[place];
  DeviceRequest request{&connection_};
  pa_context *context = connection_.Context();
  PaOperation op(ByIndex(sources_, place)
                     ? pa_context_get_source_info_by_index(
                           context, entry.serverIndex, PulseCatalogueCallbacks::Source, &request)
                     : pa_context_get_source_info_by_name(
                           context, entry.name.c_str(), PulseCatalogueCallbacks::Source, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!op.Done() || !request.ok || request.devices.empty()) {
    // Only a clear "no such source" says it is gone; a timeout says nothing.
    if (op.Done())
      entry.present = false;
    return false;
  }
  // The fresh data replaces the entry while keeping its `initialised` flag.
  Update(entry, std::move(request.devices.front()));
  return true;
}

// A negative `place` stands for the server's default sink: its name is fetched first and asked for
// by name, and nothing in the list changes. For `place` >= 0 the entry is updated or, on a
// completed miss, marked absent.
bool PulseDeviceCatalogue::QuerySinkExists(int place) {
  if (!connection_.IsReady() || place >= static_cast<int>(sinks_.size()))
    return false;
  pa_context *context = connection_.Context();
  std::string name;
  if (place < 0) {
    ServerRequest server{&connection_};
    PaOperation op(pa_context_get_server_info(context, PulseCatalogueCallbacks::Server, &server));
    if (!op)
      return false;
    connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
    if (!server.ok || server.defaultSink.empty())
      return false;
    name = server.defaultSink;
  }
  // For a negative `place` this value is huge but is only used when `place` >= 0.
  const auto at = static_cast<size_t>(place);
  DeviceRequest request{&connection_};
  PaOperation op(place >= 0 && ByIndex(sinks_, at)
                     ? pa_context_get_sink_info_by_index(context, sinks_[at].serverIndex,
                                                         PulseCatalogueCallbacks::Sink, &request)
                     : pa_context_get_sink_info_by_name(
                           context, place < 0 ? name.c_str() : sinks_[at].name.c_str(),
                           PulseCatalogueCallbacks::Sink, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  const bool found = op.Done() && request.ok && !request.devices.empty();
  if (place >= 0) {
    if (found)
      Update(sinks_[at], std::move(request.devices.front()));
    else if (op.Done())
      sinks_[at].present = false;
  }
  return found;
}

// Empty when the server is not ready, the request could not start or no answer came.
std::string PulseDeviceCatalogue::QueryDefaultSource() {
  if (!connection_.IsReady())
    return {};
  ServerRequest server{&connection_};
  PaOperation op(
      pa_context_get_server_info(connection_.Context(), PulseCatalogueCallbacks::Server, &server));
  if (!op)
    return {};
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  return server.ok ? server.defaultSource : std::string();
}

// The cached active port changes only after the server confirms.
bool PulseDeviceCatalogue::SetSourcePort(size_t place, const std::string &port) {
  if (!connection_.IsReady() || place >= sources_.size())
    return false;
  PulseDevice &entry = sources_[place];
  SuccessRequest request{&connection_};
  pa_context *context = connection_.Context();
  PaOperation op(
      ByIndex(sources_, place)
          ? pa_context_set_source_port_by_index(context, entry.serverIndex, port.c_str(),
                                                PulseCatalogueCallbacks::Success, &request)
          : pa_context_set_source_port_by_name(context, entry.name.c_str(), port.c_str(),
                                               PulseCatalogueCallbacks::Success, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!request.ok)
    return false;
  entry.activePort = port;
  return true;
}

// `channels` 0 means stereo. The level is rounded, e.g. 0.5 gives 32768 when PA_VOLUME_NORM is
// 65536; pa_cvolume_set fails for a channel count it cannot hold.
bool PulseDeviceCatalogue::SetSourceVolume(size_t place, uint8_t channels, float volume) {
  if (!connection_.IsReady() || place >= sources_.size())
    return false;
  pa_cvolume cv;
  const auto level = static_cast<pa_volume_t>(std::lround(volume * PA_VOLUME_NORM));
  if (!pa_cvolume_set(&cv, channels ? channels : 2, level))
    return false;
  PulseDevice &entry = sources_[place];
  SuccessRequest request{&connection_};
  pa_context *context = connection_.Context();
  PaOperation op(
      ByIndex(sources_, place)
          ? pa_context_set_source_volume_by_index(context, entry.serverIndex, &cv,
                                                  PulseCatalogueCallbacks::Success, &request)
          : pa_context_set_source_volume_by_name(context, entry.name.c_str(), &cv,
                                                 PulseCatalogueCallbacks::Success, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!request.ok)
    return false;
  // The cache keeps the rounded level sent, not the `volume` asked for.
  entry.volume = static_cast<float>(level) / static_cast<float>(PA_VOLUME_NORM);
  return true;
}

// Prefers the first present entry with the name, else the first absent one, else -1; e.g. [x
// absent, x present] gives 1.
int PulseDeviceCatalogue::SourceIndex(const std::string &name) const {
  int absent = -1;
  for (size_t i = 0; i < sources_.size(); ++i) {
    if (sources_[i].name != name)
      continue;
    if (sources_[i].present)
      return static_cast<int>(i);
    if (absent < 0)
      absent = static_cast<int>(i);
  }
  return absent;
}

// `initialised` is state of ours that the server's data does not carry.
void PulseDeviceCatalogue::Update(PulseDevice &entry, PulseDevice &&seen) {
  seen.initialised = entry.initialised;
  entry = std::move(seen);
}

// Two passes over `seen`. E.g. list [a index 3, b index 5], seen [a index 8, b index 5, c index
// 9]: pass one matches b to place 1, while a (new index) and c go to `arrived`. Pass two puts a at
// place 0, the free place of its name, and appends c at place 2. Unseen entries stay absent in
// their places.
void PulseDeviceCatalogue::Merge(std::vector<PulseDevice> &list, std::vector<PulseDevice> &&seen) {
  for (auto &d : list)
    d.present = false;
  // Marks places already filled in this merge, so two namesakes never land on one place.
  std::vector<bool> taken(list.size(), false);
  // A device still there keeps its place: same name, same index.
  std::vector<PulseDevice *> arrived;
  for (auto &d : seen) {
    size_t i = 0;
    while (i < list.size() &&
           (taken[i] || list[i].name != d.name || list[i].serverIndex != d.serverIndex))
      ++i;
    if (i < list.size()) {
      Update(list[i], std::move(d));
      taken[i] = true;
    } else {
      // The pointer into `seen` stays valid because `seen` is never resized here.
      arrived.push_back(&d);
    }
  }
  // A device new to the server takes the first free place of its name (it
  // came back, or its namesake went while it came), else a new place.
  for (PulseDevice *d : arrived) {
    size_t i = 0;
    while (i < list.size() && (taken[i] || list[i].name != d->name))
      ++i;
    if (i < list.size()) {
      Update(list[i], std::move(*d));
      taken[i] = true;
    } else {
      // `taken` grows with the list so later namesakes skip the new place.
      list.push_back(std::move(*d));
      taken.push_back(true);
    }
  }
}

} // namespace tw::audio
