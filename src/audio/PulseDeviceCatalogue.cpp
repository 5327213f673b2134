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

std::string Text(const char *s) { return s ? std::string(s) : std::string(); }

float AverageVolume(const pa_cvolume &volume) {
  if (!pa_cvolume_valid(&volume))
    return 1.0f;
  return static_cast<float>(pa_cvolume_avg(&volume)) / static_cast<float>(PA_VOLUME_NORM);
}

PulseDevice FromSource(const pa_source_info &info) {
  PulseDevice d;
  d.name = Text(info.name);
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

PulseDevice FromSink(const pa_sink_info &info) {
  PulseDevice d;
  d.name = Text(info.name);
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

struct SuccessRequest {
  explicit SuccessRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  bool ok = false;
};

struct ServerRequest {
  explicit ServerRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  std::string defaultSource;
  std::string defaultSink;
  bool ok = false;
};

} // namespace

// C callbacks: a negative end-of-list flag reports an error (for a request
// by name: no such device).
struct PulseCatalogueCallbacks {
  // One list entry (or its end) of a source or sink query.
  template <typename Info, PulseDevice (*From)(const Info &)>
  static void Device(pa_context *, const Info *info, int eol, void *request) {
    auto *r = static_cast<DeviceRequest *>(request);
    if (eol) {
      r->ok = eol > 0;
      r->connection->Signal();
      return;
    }
    if (info)
      r->devices.push_back(From(*info));
  }
  static constexpr auto Source = Device<pa_source_info, FromSource>;
  static constexpr auto Sink = Device<pa_sink_info, FromSink>;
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
  connection_.WaitFor(
      [&] { return !serverOp.Running() && !sourcesOp.Running() && !sinksOp.Running(); },
      kQueryTimeout);
  if (!server.ok || !sources.ok || !sinks.ok) {
    dirty_ = true; // keep what we had; the next question tries again
    return;
  }
  defaultSource_ = server.defaultSource;
  defaultSink_ = server.defaultSink;
  Merge(sources_, std::move(sources.devices));
  Merge(sinks_, std::move(sinks.devices));
}

bool PulseDeviceCatalogue::AnySinkPresent() const {
  return std::any_of(sinks_.begin(), sinks_.end(), [](const PulseDevice &d) { return d.present; });
}

int PulseDeviceCatalogue::QuerySource(const std::string &name) {
  if (!connection_.IsReady())
    return -1;
  DeviceRequest request{&connection_};
  PaOperation op(pa_context_get_source_info_by_name(connection_.Context(), name.c_str(),
                                                    PulseCatalogueCallbacks::Source, &request));
  if (!op)
    return -1;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!op.Done() || !request.ok || request.devices.empty()) {
    // Only a clear "no such source" says it is gone; a timeout says nothing.
    if (op.Done())
      MarkAbsent(sources_, name);
    return -1;
  }
  return Upsert(sources_, std::move(request.devices.front()));
}

bool PulseDeviceCatalogue::QuerySinkExists(const std::string &name) {
  if (!connection_.IsReady())
    return false;
  std::string sink = name;
  if (sink.empty()) {
    ServerRequest server{&connection_};
    PaOperation op(pa_context_get_server_info(connection_.Context(),
                                              PulseCatalogueCallbacks::Server, &server));
    if (!op)
      return false;
    connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
    if (!server.ok || server.defaultSink.empty())
      return false;
    sink = server.defaultSink;
  }
  DeviceRequest request{&connection_};
  PaOperation op(pa_context_get_sink_info_by_name(connection_.Context(), sink.c_str(),
                                                  PulseCatalogueCallbacks::Sink, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!op.Done() || !request.ok || request.devices.empty()) {
    if (op.Done())
      MarkAbsent(sinks_, sink);
    return false;
  }
  Upsert(sinks_, std::move(request.devices.front()));
  return true;
}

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

bool PulseDeviceCatalogue::SetSourcePort(const std::string &source, const std::string &port) {
  if (!connection_.IsReady())
    return false;
  SuccessRequest request{&connection_};
  PaOperation op(pa_context_set_source_port_by_name(connection_.Context(), source.c_str(),
                                                    port.c_str(), PulseCatalogueCallbacks::Success,
                                                    &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!request.ok)
    return false;
  for (auto &d : sources_)
    if (d.name == source)
      d.activePort = port;
  return true;
}

bool PulseDeviceCatalogue::SetSourceVolume(const std::string &source, uint8_t channels,
                                           float volume) {
  if (!connection_.IsReady())
    return false;
  pa_cvolume cv;
  const auto level = static_cast<pa_volume_t>(std::lround(volume * PA_VOLUME_NORM));
  if (!pa_cvolume_set(&cv, channels ? channels : 2, level))
    return false;
  SuccessRequest request{&connection_};
  PaOperation op(pa_context_set_source_volume_by_name(connection_.Context(), source.c_str(), &cv,
                                                      PulseCatalogueCallbacks::Success, &request));
  if (!op)
    return false;
  connection_.WaitFor([&] { return !op.Running(); }, kQueryTimeout);
  if (!request.ok)
    return false;
  for (auto &d : sources_)
    if (d.name == source)
      d.volume = static_cast<float>(level) / static_cast<float>(PA_VOLUME_NORM);
  return true;
}

int PulseDeviceCatalogue::SourceIndex(const std::string &name) const {
  for (size_t i = 0; i < sources_.size(); ++i)
    if (sources_[i].name == name)
      return static_cast<int>(i);
  return -1;
}

int PulseDeviceCatalogue::Upsert(std::vector<PulseDevice> &list, PulseDevice &&seen) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name == seen.name) {
      seen.initialised = list[i].initialised;
      list[i] = std::move(seen);
      return static_cast<int>(i);
    }
  }
  list.push_back(std::move(seen));
  return static_cast<int>(list.size() - 1);
}

void PulseDeviceCatalogue::Merge(std::vector<PulseDevice> &list, std::vector<PulseDevice> &&seen) {
  for (auto &d : list)
    d.present = false;
  for (auto &d : seen)
    Upsert(list, std::move(d));
}

void PulseDeviceCatalogue::MarkAbsent(std::vector<PulseDevice> &list, const std::string &name) {
  for (auto &d : list)
    if (d.name == name)
      d.present = false;
}

} // namespace tw::audio
