#include "PulseAudioEngine.h"

#include "Effects.h"
#include "EncoderFinisher.h"
#include "EncoderPipe.h"
#include "PulseChannels_p.h"
#include "PulseHandles_p.h"
#include "base/WavHeader.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace tw::audio {

namespace {

// How long the first question to the server waits for the connection before
// going on without it.
constexpr std::chrono::milliseconds kConnectTimeout{5000};
// Room between the recording thread and the encoder's writer: 2 MiB, about
// 12 s of 16-bit stereo at 44.1 kHz, plus the pipe behind it (up to 256 KiB).
// The queue only has to absorb a stall of the encoder: `lame` encodes this
// format at well over 20 times real time on one core, so it falls behind
// only while it is not scheduled at all or waits for the disk holding its
// MP3 file - fractions of a second even on a loaded machine, a few seconds
// in a bad case.  An encoder stalled for longer than the queue lasts is
// given up (its MP3 is not offered), and the WAV file, written by the
// recording thread itself, never depends on it.  The whole queue is touched
// when the encoder starts, so the program does not grow while it records.
constexpr size_t kEncoderQueueBytes = 2u << 20;
// Flag bits of a sync type; the rest is the type.
constexpr uint32_t kSyncFlagBits = 0xFF000000u;

// "16.1.0" -> {16, 1, 0}; missing parts are 0.
std::array<int, 3> ParseVersion(const char *text) {
  std::array<int, 3> v{0, 0, 0};
  if (text)
    std::sscanf(text, "%d.%d.%d", &v[0], &v[1], &v[2]);
  return v;
}

// The folder of the running program, where a bundled encoder is looked for.
std::string ProgramFolder() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

DeviceInfo MakeInfo(const PulseDevice &d, bool isDefault) {
  DeviceInfo info;
  info.name = d.description;
  info.driver = d.name;
  if (d.present)
    info.flags |= BASS_DEVICE_ENABLED;
  if (d.present && isDefault)
    info.flags |= BASS_DEVICE_DEFAULT;
  if (d.monitor)
    info.flags |= BASS_DEVICE_LOOPBACK;
  if (d.initialised)
    info.flags |= BASS_DEVICE_INIT;
  return info;
}

} // namespace

std::unique_ptr<AudioEngine> CreateAudioEngine() { return std::make_unique<PulseAudioEngine>(); }

PulseAudioEngine::Retired::~Retired() {
  // Outside the lock: stopping an encoder waits for its program to finish,
  // unless someone is to be told of its end instead.
  for (StoppingEncoder &encoder : encoders) {
    if (!encoder.pipe)
      continue;
    if (engine && encoder.notify) {
      engine->FinishInBackground(std::move(encoder));
      continue;
    }
    const bool ok = encoder.pipe->Stop();
    if (engine)
      engine->RememberEncoderResult(encoder.handle, ok);
  }
}

void PulseAudioEngine::FinishInBackground(StoppingEncoder encoder) {
  finisher_->Finish(std::move(encoder.pipe), [handle = encoder.handle,
                                              notify = std::move(encoder.notify),
                                              user = encoder.notifyUser](bool fileComplete) {
    notify(handle, fileComplete ? BASS_ENCODE_NOTIFY_FREE : BASS_ENCODE_NOTIFY_ENCODER, user);
  });
}

void PulseAudioEngine::RememberEncoderResult(HENCODE handle, bool ok) {
  MainloopLock lock(connection_.Mainloop());
  // Only the latest few are ever asked for.
  constexpr size_t kKept = 16;
  if (finishedEncoders_.size() >= kKept)
    finishedEncoders_.erase(finishedEncoders_.begin());
  finishedEncoders_[handle] = ok;
}

PulseAudioEngine::PulseAudioEngine()
    : connection_(*this), catalogue_(connection_), finisher_(std::make_unique<EncoderFinisher>()) {
  // (The encoder pipe ignores SIGPIPE itself before it starts a program:
  // base/BrokenPipe.h.)  The connection is made while the program goes on;
  // the first question to the server waits for it.
  connection_.Open(kConnectTimeout);
}

PulseAudioEngine::~PulseAudioEngine() {
  {
    Retired retired(nullptr);
    {
      MainloopLock lock(connection_.Mainloop());
      deviceChangeProc_ = nullptr;
      std::vector<HCHANNEL> handles;
      for (const auto &[handle, channel] : channels_)
        handles.push_back(handle);
      for (HCHANNEL handle : handles)
        RetireChannel(handle, retired);
      for (auto &[handle, entry] : encoders_)
        retired.encoders.push_back(StoppingEncoder{handle, std::move(entry.pipe), {}, 0});
      encoders_.clear();
    }
  }
  connection_.Close();
}

// ---------------------------------------------------------------------------
// Helpers

bool PulseAudioEngine::Succeed() {
  error_ = BASS_OK;
  return true;
}

bool PulseAudioEngine::Fail(int code) {
  error_ = code;
  return false;
}

HCHANNEL PulseAudioEngine::NewHandle() {
  // Never handed out twice in a run, never 0.
  if (++lastHandle_ == 0)
    ++lastHandle_;
  return lastHandle_;
}

PulseChannel *PulseAudioEngine::FindChannel(HCHANNEL handle) {
  auto it = channels_.find(handle);
  return it == channels_.end() ? nullptr : it->second.get();
}

PulseRecording *PulseAudioEngine::FindRecording(HCHANNEL handle) {
  return dynamic_cast<PulseRecording *>(FindChannel(handle));
}

PulseFileStream *PulseAudioEngine::FindStream(HCHANNEL handle) {
  return dynamic_cast<PulseFileStream *>(FindChannel(handle));
}

bool PulseAudioEngine::IsOutputInitialised(int device) {
  if (device == 0)
    return noOutputInitialised_;
  if (device == 1)
    return standardInitialised_;
  const auto &sinks = catalogue_.Sinks();
  return device >= 2 && static_cast<size_t>(device - 2) < sinks.size() &&
         sinks[static_cast<size_t>(device - 2)].initialised;
}

void PulseAudioEngine::SetOutputInitialised(int device, bool initialised) {
  if (device == 0)
    noOutputInitialised_ = initialised;
  else if (device == 1)
    standardInitialised_ = initialised;
  else if (device >= 2 && static_cast<size_t>(device - 2) < catalogue_.Sinks().size())
    catalogue_.Sinks()[static_cast<size_t>(device - 2)].initialised = initialised;
}

void PulseAudioEngine::RetireChannel(HCHANNEL handle, Retired &retired) {
  auto it = channels_.find(handle);
  if (it == channels_.end())
    return;
  // Release the server stream now, under the lock: afterwards no callback of
  // the channel can run, and destroying it later touches no server object.
  if (auto *recording = dynamic_cast<PulseRecording *>(it->second.get()))
    recording->Disconnect();
  else if (auto *stream = dynamic_cast<PulseFileStream *>(it->second.get()))
    stream->Stop();
  for (auto e = encoders_.begin(); e != encoders_.end();) {
    if (e->second.channel != handle) {
      ++e;
    } else if (e->second.autoFree) {
      if (e->second.notify)
        stoppedWithNotify_.insert(e->first);
      retired.encoders.push_back(StoppingEncoder{
          e->first, std::move(e->second.pipe), std::move(e->second.notify), e->second.notifyUser});
      e = encoders_.erase(e);
    } else {
      e->second.channel = 0; // stays until Encode_Stop
      ++e;
    }
  }
  retired.channels.push_back(std::move(it->second));
  channels_.erase(it);
}

template <typename Channel>
void PulseAudioEngine::RetireDeviceChannels(int device, Retired &retired) {
  std::vector<HCHANNEL> handles;
  for (const auto &[handle, channel] : channels_)
    if (dynamic_cast<Channel *>(channel.get()) && channel->Device() == device)
      handles.push_back(handle);
  for (HCHANNEL handle : handles)
    RetireChannel(handle, retired);
}

void PulseAudioEngine::NotifyDeviceChange() {
  if (deviceChangeProc_)
    deviceChangeProc_();
}

void PulseAudioEngine::OnContextReady(bool devicesMayHaveChanged) {
  catalogue_.MarkDirty();
  if (devicesMayHaveChanged)
    NotifyDeviceChange();
}

void PulseAudioEngine::OnContextLost() {
  catalogue_.MarkAllAbsent();
  NotifyDeviceChange();
}

void PulseAudioEngine::OnServerEvent(unsigned eventType, uint32_t index) {
  const unsigned facility = eventType & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  if (facility != PA_SUBSCRIPTION_EVENT_SINK && facility != PA_SUBSCRIPTION_EVENT_SOURCE &&
      facility != PA_SUBSCRIPTION_EVENT_SERVER)
    return;
  catalogue_.MarkDirty();
  const unsigned type = eventType & PA_SUBSCRIPTION_EVENT_TYPE_MASK;
  // PipeWire leaves a stream whose device went away connected to nothing,
  // without failing or moving it: the device's removal is all there is to
  // see.  (PulseAudio fails the stream first; a second report is ignored.)
  if (type == PA_SUBSCRIPTION_EVENT_REMOVE && facility != PA_SUBSCRIPTION_EVENT_SERVER)
    for (const auto &[handle, channel] : channels_)
      channel->OnDeviceRemoved(facility == PA_SUBSCRIPTION_EVENT_SOURCE, index);
  // A device coming or going, or the server's defaults: the lists may have
  // changed.  A device's own changes (streams starting and stopping on it,
  // its volume) are no reason to re-read them.
  if (facility == PA_SUBSCRIPTION_EVENT_SERVER || type != PA_SUBSCRIPTION_EVENT_CHANGE)
    NotifyDeviceChange();
}

// ---------------------------------------------------------------------------
// Library

uint32_t PulseAudioEngine::GetVersion() {
  Succeed();
  const auto running = ParseVersion(pa_get_library_version());
  const auto built = ParseVersion(pa_get_headers_version());
  if (running < built)
    return 0;
  return (BASSVERSION << 16) | (uint32_t(running[0] & 0xFF) << 8) | uint32_t(running[1] & 0xFF);
}

int PulseAudioEngine::ErrorGetCode() { return error_; }

bool PulseAudioEngine::SetConfig(uint32_t option, uint32_t value) {
  // Output device 1 always follows the server's default sink, so the
  // option that asks for that is accepted as it is.
  if (option == BASS_CONFIG_DEV_DEFAULT && value <= 1)
    return Succeed();
  return Fail(BASS_ERROR_ILLPARAM);
}

void PulseAudioEngine::SetDeviceChangeProc(DeviceChangeProc proc) {
  MainloopLock lock(connection_.Mainloop());
  deviceChangeProc_ = std::move(proc);
}

// ---------------------------------------------------------------------------
// Output devices

bool PulseAudioEngine::Init(int device, uint32_t, uint32_t) {
  MainloopLock lock(connection_.Mainloop());
  if (device == -1)
    device = 1;
  if (device < 0)
    return Fail(BASS_ERROR_DEVICE);
  if (device == 0) {
    if (noOutputInitialised_)
      return Fail(BASS_ERROR_ALREADY);
    noOutputInitialised_ = true;
    outputDevice_ = 0;
    return Succeed();
  }
  catalogue_.RefreshIfDirty();
  if (device >= 2 && static_cast<size_t>(device - 2) >= catalogue_.Sinks().size())
    return Fail(BASS_ERROR_DEVICE);
  if (IsOutputInitialised(device))
    return Fail(BASS_ERROR_ALREADY);
  // Ask the server now: the cached list may lag behind a device just gone.
  if (!catalogue_.QuerySinkExists(device == 1 ? -1 : device - 2))
    return Fail(BASS_ERROR_DEVICE);
  SetOutputInitialised(device, true);
  outputDevice_ = device;
  return Succeed();
}

bool PulseAudioEngine::SetDevice(uint32_t device) {
  MainloopLock lock(connection_.Mainloop());
  const int number = static_cast<int>(device);
  if (number < 0 || (number >= 2 && static_cast<size_t>(number - 2) >= catalogue_.Sinks().size()))
    return Fail(BASS_ERROR_DEVICE);
  if (!IsOutputInitialised(number))
    return Fail(BASS_ERROR_INIT);
  outputDevice_ = number;
  return Succeed();
}

bool PulseAudioEngine::Free() {
  Retired retired(this); // declared before the lock: finished after it is released
  MainloopLock lock(connection_.Mainloop());
  if (outputDevice_ < 0)
    return Fail(BASS_ERROR_INIT);
  RetireDeviceChannels<PulseFileStream>(outputDevice_, retired);
  SetOutputInitialised(outputDevice_, false);
  outputDevice_ = -1;
  return Succeed();
}

bool PulseAudioEngine::Stop() {
  MainloopLock lock(connection_.Mainloop());
  if (outputDevice_ < 0)
    return Fail(BASS_ERROR_INIT);
  for (const auto &[handle, channel] : channels_)
    if (auto *stream = dynamic_cast<PulseFileStream *>(channel.get());
        stream && stream->Device() == outputDevice_)
      stream->Stop();
  return Succeed();
}

bool PulseAudioEngine::GetDeviceInfo(uint32_t device, DeviceInfo &info) {
  MainloopLock lock(connection_.Mainloop());
  catalogue_.RefreshIfDirty();
  if (device == 0)
    return Fail(BASS_ERROR_DEVICE); // "no output" is never listed
  if (device == 1) {
    info = DeviceInfo{};
    info.name = "Standard";
    info.driver = "default";
    if (catalogue_.AnySinkPresent())
      info.flags |= BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT;
    if (standardInitialised_)
      info.flags |= BASS_DEVICE_INIT;
    return Succeed();
  }
  const size_t index = device - 2;
  if (index >= catalogue_.Sinks().size())
    return Fail(BASS_ERROR_DEVICE);
  const PulseDevice &d = catalogue_.Sinks()[index];
  info = MakeInfo(d, d.name == catalogue_.DefaultSink());
  return Succeed();
}

// ---------------------------------------------------------------------------
// Recording devices

bool PulseAudioEngine::RecordGetDeviceInfo(uint32_t device, DeviceInfo &info) {
  MainloopLock lock(connection_.Mainloop());
  catalogue_.RefreshIfDirty();
  if (device >= catalogue_.Sources().size())
    return Fail(BASS_ERROR_DEVICE);
  const PulseDevice &d = catalogue_.Sources()[device];
  info = MakeInfo(d, d.name == catalogue_.DefaultSource());
  return Succeed();
}

int PulseAudioEngine::RecordGetDevice() {
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0) {
    Fail(BASS_ERROR_INIT);
    return -1;
  }
  Succeed();
  return recordDevice_;
}

bool PulseAudioEngine::RecordInit(int device) {
  MainloopLock lock(connection_.Mainloop());
  catalogue_.RefreshIfDirty();
  if (device == -1) {
    const std::string name = catalogue_.QueryDefaultSource();
    if (name.empty())
      return Fail(BASS_ERROR_DEVICE);
    device = catalogue_.SourceIndex(name);
    if (device < 0) { // newer than the list
      catalogue_.MarkDirty();
      catalogue_.RefreshIfDirty();
      device = catalogue_.SourceIndex(name);
    }
  }
  if (device < 0 || static_cast<size_t>(device) >= catalogue_.Sources().size())
    return Fail(BASS_ERROR_DEVICE);
  const auto place = static_cast<size_t>(device);
  if (catalogue_.Sources()[place].initialised)
    return Fail(BASS_ERROR_ALREADY);
  // Ask the server now: the cached list may lag behind a device just gone.
  if (!catalogue_.QuerySource(place))
    return Fail(BASS_ERROR_DEVICE);
  catalogue_.Sources()[place].initialised = true;
  recordDevice_ = device;
  return Succeed();
}

bool PulseAudioEngine::RecordSetDevice(uint32_t device) {
  MainloopLock lock(connection_.Mainloop());
  if (device >= catalogue_.Sources().size())
    return Fail(BASS_ERROR_DEVICE);
  if (!catalogue_.Sources()[device].initialised)
    return Fail(BASS_ERROR_INIT);
  recordDevice_ = static_cast<int>(device);
  return Succeed();
}

bool PulseAudioEngine::RecordFree() {
  Retired retired(this); // declared before the lock: finished after it is released
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0)
    return Fail(BASS_ERROR_INIT);
  RetireDeviceChannels<PulseRecording>(recordDevice_, retired);
  catalogue_.Sources()[static_cast<size_t>(recordDevice_)].initialised = false;
  recordDevice_ = -1;
  return Succeed();
}

std::optional<std::string> PulseAudioEngine::RecordGetInputName(int input) {
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0) {
    Fail(BASS_ERROR_INIT);
    return std::nullopt;
  }
  catalogue_.RefreshIfDirty();
  const PulseDevice &d = catalogue_.Sources()[static_cast<size_t>(recordDevice_)];
  // A source without ports (virtual devices) has one input: itself.
  if (d.ports.empty() && input == 0) {
    Succeed();
    return d.description;
  }
  if (input < 0 || static_cast<size_t>(input) >= d.ports.size()) {
    Fail(BASS_ERROR_ILLPARAM);
    return std::nullopt;
  }
  Succeed();
  return d.ports[static_cast<size_t>(input)].description;
}

bool PulseAudioEngine::RecordSetInput(int input, uint32_t flags, float volume) {
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0)
    return Fail(BASS_ERROR_INIT);
  const auto place = static_cast<size_t>(recordDevice_);
  // Switching a port on makes it the active one; a port cannot be switched
  // off on its own (another one has to be made active), so OFF is accepted
  // and changes nothing.  Only a change asks the server first: switching
  // every input off in turn (as a device is chosen, and at each recording's
  // start) would otherwise cost a round trip each.
  const bool changes = (flags & BASS_INPUT_ON) || volume >= 0.0f;
  if (changes && !catalogue_.QuerySource(place))
    return Fail(BASS_ERROR_DEVICE);
  const PulseDevice d = catalogue_.Sources()[place];
  const size_t inputs = std::max<size_t>(1, d.ports.size());
  if (input < 0 || static_cast<size_t>(input) >= inputs)
    return Fail(BASS_ERROR_ILLPARAM);
  if ((flags & BASS_INPUT_ON) && !d.ports.empty()) {
    const std::string &port = d.ports[static_cast<size_t>(input)].name;
    if (port != d.activePort && !catalogue_.SetSourcePort(place, port))
      return Fail(BASS_ERROR_UNKNOWN);
  }
  if (volume >= 0.0f && !catalogue_.SetSourceVolume(place, d.channels, std::min(volume, 1.0f)))
    return Fail(BASS_ERROR_UNKNOWN);
  return Succeed();
}

uint32_t PulseAudioEngine::RecordGetInput(int input, float *volume) {
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0) {
    Fail(BASS_ERROR_INIT);
    return kInputError;
  }
  const auto place = static_cast<size_t>(recordDevice_);
  if (!catalogue_.QuerySource(place)) {
    Fail(BASS_ERROR_DEVICE);
    return kInputError;
  }
  const PulseDevice &d = catalogue_.Sources()[place];
  const size_t inputs = std::max<size_t>(1, d.ports.size());
  if (input < 0 || static_cast<size_t>(input) >= inputs) {
    Fail(BASS_ERROR_ILLPARAM);
    return kInputError;
  }
  uint32_t result = 0;
  if (!d.ports.empty()) {
    const PulsePort &port = d.ports[static_cast<size_t>(input)];
    result = port.inputType;
    if (port.name != d.activePort)
      result |= BASS_INPUT_OFF;
  }
  if (volume)
    *volume = std::min(d.volume, 1.0f);
  Succeed();
  return result;
}

HRECORD PulseAudioEngine::RecordStart(uint32_t freq, uint32_t chans, uint32_t flags,
                                      RecordProc proc, uint32_t user) {
  MainloopLock lock(connection_.Mainloop());
  if (recordDevice_ < 0) {
    Fail(BASS_ERROR_INIT);
    return 0;
  }
  if (freq == 0)
    freq = 44100;
  if (chans == 0 || chans > PA_CHANNELS_MAX || freq > PA_RATE_MAX) {
    Fail(BASS_ERROR_FORMAT);
    return 0;
  }
  const std::string source =
      PulseDeviceCatalogue::Address(catalogue_.Sources(), static_cast<size_t>(recordDevice_));
  const HRECORD handle = NewHandle();
  auto recording =
      std::make_unique<PulseRecording>(connection_, handle, recordDevice_, freq,
                                       static_cast<uint16_t>(chans), std::move(proc), user);
  const int rc = recording->Connect(source, (flags & BASS_RECORD_PAUSE) != 0);
  if (rc != BASS_OK) {
    Fail(rc);
    return 0;
  }
  channels_.emplace(handle, std::move(recording));
  Succeed();
  return handle;
}

// ---------------------------------------------------------------------------
// Channels

bool PulseAudioEngine::ChannelPlay(HCHANNEL handle, bool restart) {
  MainloopLock lock(connection_.Mainloop());
  if (auto *recording = FindRecording(handle)) {
    const int rc = recording->Start();
    return rc == BASS_OK ? Succeed() : Fail(rc);
  }
  auto *stream = FindStream(handle);
  if (!stream)
    return Fail(BASS_ERROR_HANDLE);
  const int device = stream->Device();
  if (device == 0)
    return Fail(BASS_ERROR_NOTAVAIL); // "no output" plays nothing
  std::string sink;                   // device 1: the server's default sink
  bool byIndex = false;
  if (device >= 2) {
    // PipeWire accepts a stream for a sink that is gone and plays it
    // nowhere; PulseAudio refuses it.  Either way the device is gone.
    // Refused only on the server's answer, not when it is merely slow.
    const auto place = static_cast<size_t>(device - 2);
    if (place >= catalogue_.Sinks().size() ||
        (!catalogue_.QuerySinkExists(device - 2) && !catalogue_.Sinks()[place].present))
      return Fail(BASS_ERROR_START);
    sink = PulseDeviceCatalogue::Address(catalogue_.Sinks(), place);
    byIndex = PulseDeviceCatalogue::AddressIsIndex(catalogue_.Sinks(), place);
  }
  const int rc = stream->Play(sink.empty() ? nullptr : sink.c_str(), restart, byIndex);
  return rc == BASS_OK ? Succeed() : Fail(rc);
}

bool PulseAudioEngine::ChannelStop(HCHANNEL handle) {
  Retired retired(this); // declared before the lock: finished after it is released
  MainloopLock lock(connection_.Mainloop());
  if (FindRecording(handle)) {
    RetireChannel(handle, retired);
    return Succeed();
  }
  auto *stream = FindStream(handle);
  if (!stream)
    return Fail(BASS_ERROR_HANDLE);
  stream->Stop();
  return Succeed();
}

HSYNC PulseAudioEngine::ChannelSetSync(HCHANNEL handle, uint32_t type, QWORD, SyncProc proc,
                                       uint32_t user) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return 0;
  }
  const uint32_t kind = type & ~kSyncFlagBits;
  if (kind != BASS_SYNC_END && kind != BASS_SYNC_DEV_FAIL) {
    Fail(BASS_ERROR_ILLPARAM);
    return 0;
  }
  PulseSync sync;
  sync.handle = NewHandle();
  sync.type = kind;
  sync.oneTime = (type & BASS_SYNC_ONETIME) != 0;
  sync.proc = std::move(proc);
  sync.user = user;
  const HSYNC result = sync.handle;
  channel->AddSync(std::move(sync));
  Succeed();
  return result;
}

bool PulseAudioEngine::ChannelRemoveSync(HCHANNEL handle, HSYNC sync) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel || !channel->RemoveSync(sync))
    return Fail(BASS_ERROR_HANDLE);
  return Succeed();
}

HFX PulseAudioEngine::ChannelSetFX(HCHANNEL handle, uint32_t type, int priority) {
  // The effect (with its delay lines) is made before taking the lock and, if
  // it is not used after all, destroyed after releasing it: the audio thread
  // never waits for an allocation.
  std::unique_ptr<AudioEffect> effect;
  uint32_t rate = 0;
  {
    MainloopLock lock(connection_.Mainloop());
    PulseChannel *channel = FindChannel(handle);
    if (!channel) {
      Fail(BASS_ERROR_HANDLE);
      return 0;
    }
    if (channel->Channels() != 2) {
      Fail(BASS_ERROR_FORMAT);
      return 0;
    }
    rate = channel->Rate();
  }
  if (type == BASS_FX_DX8_ECHO)
    effect = CreateEchoEffect(rate);
  else if (type == BASS_FX_DX8_REVERB)
    effect = CreateReverbEffect(rate);
  else {
    Fail(BASS_ERROR_ILLPARAM);
    return 0;
  }
  if (!effect) {
    Fail(BASS_ERROR_MEM);
    return 0;
  }
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return 0;
  }
  PulseEffect slot;
  slot.handle = NewHandle();
  slot.priority = priority;
  slot.effect = std::move(effect);
  const HFX fx = slot.handle;
  channel->AddEffect(std::move(slot));
  Succeed();
  return fx;
}

bool PulseAudioEngine::ChannelRemoveFX(HCHANNEL handle, HFX fx) {
  std::unique_ptr<AudioEffect> removed; // destroyed after the lock is released
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel)
    return Fail(BASS_ERROR_HANDLE);
  removed = channel->TakeEffect(fx);
  return removed ? Succeed() : Fail(BASS_ERROR_HANDLE);
}

bool PulseAudioEngine::ChannelSetAttribute(HCHANNEL handle, uint32_t attrib, float value) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel)
    return Fail(BASS_ERROR_HANDLE);
  auto *stream = dynamic_cast<PulseFileStream *>(channel);
  if (attrib != BASS_ATTRIB_VOL || !stream || !std::isfinite(value))
    return Fail(BASS_ERROR_ILLPARAM);
  stream->SetVolume(value);
  return Succeed();
}

QWORD PulseAudioEngine::ChannelGetLength(HCHANNEL handle, uint32_t mode) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return kQwordError;
  }
  auto *stream = dynamic_cast<PulseFileStream *>(channel);
  if (mode != BASS_POS_BYTE || !stream) {
    Fail(BASS_ERROR_NOTAVAIL); // a recording has no length
    return kQwordError;
  }
  Succeed();
  return stream->Length();
}

QWORD PulseAudioEngine::ChannelGetPosition(HCHANNEL handle, uint32_t mode) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return kQwordError;
  }
  if (mode != BASS_POS_BYTE) {
    Fail(BASS_ERROR_NOTAVAIL);
    return kQwordError;
  }
  Succeed();
  if (auto *recording = dynamic_cast<PulseRecording *>(channel))
    return recording->Position();
  return static_cast<PulseFileStream *>(channel)->Position();
}

bool PulseAudioEngine::RecordSetLimit(HRECORD handle, QWORD bytes) {
  MainloopLock lock(connection_.Mainloop());
  auto *recording = dynamic_cast<PulseRecording *>(FindChannel(handle));
  if (!recording)
    return Fail(BASS_ERROR_HANDLE);
  recording->SetLimit(bytes);
  return Succeed();
}

bool PulseAudioEngine::ChannelSetPosition(HCHANNEL handle, QWORD pos, uint32_t mode) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel)
    return Fail(BASS_ERROR_HANDLE);
  auto *stream = dynamic_cast<PulseFileStream *>(channel);
  if (mode != BASS_POS_BYTE || !stream)
    return Fail(BASS_ERROR_NOTAVAIL);
  const int rc = stream->SetPosition(pos);
  return rc == BASS_OK ? Succeed() : Fail(rc);
}

double PulseAudioEngine::ChannelBytes2Seconds(HCHANNEL handle, QWORD pos) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return -1.0;
  }
  Succeed();
  return static_cast<double>(pos) / static_cast<double>(channel->BytesPerSecond());
}

QWORD PulseAudioEngine::ChannelSeconds2Bytes(HCHANNEL handle, double pos) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel) {
    Fail(BASS_ERROR_HANDLE);
    return kQwordError;
  }
  // Far beyond any recording, and small enough for the byte count to fit.
  constexpr double kMaxSeconds = 1e13;
  if (!std::isfinite(pos) || pos < 0 || pos > kMaxSeconds) {
    Fail(BASS_ERROR_ILLPARAM);
    return kQwordError;
  }
  Succeed();
  const auto frames = static_cast<QWORD>(std::floor(pos * channel->Rate()));
  return frames * channel->BlockAlign();
}

bool PulseAudioEngine::ChannelGetLevelEx(HCHANNEL handle, float *levels, float length,
                                         uint32_t flags) {
  MainloopLock lock(connection_.Mainloop());
  PulseChannel *channel = FindChannel(handle);
  if (!channel)
    return Fail(BASS_ERROR_HANDLE);
  auto *recording = dynamic_cast<PulseRecording *>(channel);
  if (!recording)
    return Fail(BASS_ERROR_NOTAVAIL);
  constexpr uint32_t kKnownFlags = BASS_LEVEL_MONO | BASS_LEVEL_STEREO | BASS_LEVEL_RMS;
  if (!levels || !(length > 0.0f) || length > 1.0f || (flags & ~kKnownFlags) ||
      (flags & BASS_LEVEL_MONO && flags & BASS_LEVEL_STEREO))
    return Fail(BASS_ERROR_ILLPARAM);
  // The meter is lock-free; the lock above only guards the channel list.
  const LevelMeter::Reading reading = recording->Level().Read(length);
  const auto &values = (flags & BASS_LEVEL_RMS) ? reading.rms : reading.peak;
  const size_t channels = std::min<size_t>(recording->Channels(), LevelMeter::kMaxChannels);
  if (flags & BASS_LEVEL_MONO) {
    levels[0] = *std::max_element(values.begin(), values.begin() + channels);
  } else if (flags & BASS_LEVEL_STEREO) {
    levels[0] = levels[1] = 0.0f;
    for (size_t ch = 0; ch < channels; ++ch)
      levels[ch % 2] = std::max(levels[ch % 2], values[ch]);
    if (channels == 1)
      levels[1] = levels[0];
  } else {
    // More channels than the meter keeps apart: the rest read like its last.
    for (size_t ch = 0; ch < recording->Channels(); ++ch)
      levels[ch] = values[std::min(ch, channels - 1)];
  }
  return Succeed();
}

// ---------------------------------------------------------------------------
// File streams

HSTREAM PulseAudioEngine::StreamCreateFile(bool mem, const std::string &file, QWORD offset,
                                           QWORD length, uint32_t) {
  if (mem || offset != 0 || length != 0) {
    Fail(BASS_ERROR_ILLPARAM);
    return 0;
  }
  {
    MainloopLock lock(connection_.Mainloop());
    if (outputDevice_ < 0) {
      Fail(BASS_ERROR_INIT);
      return 0;
    }
  }
  // The file is read and parsed without the lock: the audio thread need not
  // wait for the disk.
  auto reader = std::make_unique<WavFileReader>();
  if (const int rc = reader->Open(file); rc != BASS_OK) {
    Fail(rc);
    return 0;
  }
  MainloopLock lock(connection_.Mainloop());
  if (outputDevice_ < 0) {
    Fail(BASS_ERROR_INIT);
    return 0;
  }
  const HSTREAM handle = NewHandle();
  channels_.emplace(handle, std::make_unique<PulseFileStream>(connection_, handle, outputDevice_,
                                                              std::move(reader)));
  Succeed();
  return handle;
}

bool PulseAudioEngine::StreamFree(HSTREAM handle) {
  Retired retired(this); // declared before the lock: finished after it is released
  MainloopLock lock(connection_.Mainloop());
  if (!FindStream(handle))
    return Fail(BASS_ERROR_HANDLE);
  RetireChannel(handle, retired);
  return Succeed();
}

// ---------------------------------------------------------------------------
// Encoder

HENCODE PulseAudioEngine::Encode_Start(HCHANNEL handle, const std::vector<std::string> &argv,
                                       uint32_t flags) {
  uint32_t rate = 0;
  uint16_t channels = 0;
  {
    MainloopLock lock(connection_.Mainloop());
    PulseRecording *recording = FindRecording(handle);
    if (!recording) {
      Fail(BASS_ERROR_HANDLE);
      return 0;
    }
    rate = recording->Rate();
    channels = recording->Channels();
  }
  if (argv.empty() || argv.front().empty()) {
    Fail(BASS_ERROR_ILLPARAM);
    return 0;
  }
  // Starting the program takes a moment: done without the lock.
  std::shared_ptr<EncoderPipe> pipe = EncoderPipe::Start(argv, ProgramFolder(), kEncoderQueueBytes);
  if (!pipe) {
    Fail(BASS_ERROR_FILEOPEN);
    return 0;
  }
  // The header goes in before the channel can push any PCM.  Its sizes say
  // 0 bytes: the encoder reads the pipe to its end and does not need them.
  const auto header = base::MakeWavHeader(base::PcmFormat{channels, rate, 16}, 0);
  pipe->Push(header.data(), header.size());
  {
    MainloopLock lock(connection_.Mainloop());
    if (PulseRecording *recording = FindRecording(handle)) {
      const HENCODE encoder = NewHandle();
      encoders_[encoder] =
          EncoderEntry{pipe, handle, (flags & BASS_ENCODE_AUTOFREE) != 0, nullptr, 0};
      recording->AttachEncoder(pipe);
      Succeed();
      return encoder;
    }
  }
  pipe->Stop(); // the channel went away meanwhile
  Fail(BASS_ERROR_HANDLE);
  return 0;
}

uint32_t PulseAudioEngine::Encode_IsActive(HENCODE handle) {
  std::shared_ptr<EncoderPipe> pipe;
  {
    MainloopLock lock(connection_.Mainloop());
    auto it = encoders_.find(handle);
    if (it == encoders_.end()) {
      Fail(BASS_ERROR_HANDLE);
      return 0;
    }
    pipe = it->second.pipe;
  }
  Succeed();
  return pipe->IsActive() ? 1u : 0u;
}

bool PulseAudioEngine::Encode_Stop(HENCODE handle) {
  std::shared_ptr<EncoderPipe> pipe;
  StoppingEncoder stopping;
  {
    MainloopLock lock(connection_.Mainloop());
    auto it = encoders_.find(handle);
    if (it == encoders_.end()) {
      // Freed with its channel, and its end told to its notify procedure.
      if (stoppedWithNotify_.erase(handle) != 0)
        return Succeed();
      // Freed with its channel: tell once how it finished its file.
      auto finished = finishedEncoders_.find(handle);
      if (finished == finishedEncoders_.end())
        return Fail(BASS_ERROR_HANDLE);
      const bool ok = finished->second;
      finishedEncoders_.erase(finished);
      return ok ? Succeed() : Fail(BASS_ERROR_UNKNOWN);
    }
    pipe = std::move(it->second.pipe);
    if (PulseRecording *recording = FindRecording(it->second.channel))
      recording->DetachEncoder(pipe.get());
    stopping = StoppingEncoder{handle, pipe, std::move(it->second.notify), it->second.notifyUser};
    encoders_.erase(it);
  }
  if (stopping.notify) {
    FinishInBackground(std::move(stopping));
    return Succeed();
  }
  // Without the lock: this waits for the encoder to finish its file.
  return pipe->Stop() ? Succeed() : Fail(BASS_ERROR_UNKNOWN);
}

bool PulseAudioEngine::Encode_SetNotify(HENCODE handle, EncodeNotifyProc proc, uint32_t user) {
  MainloopLock lock(connection_.Mainloop());
  auto it = encoders_.find(handle);
  if (it == encoders_.end())
    return Fail(BASS_ERROR_HANDLE);
  it->second.notify = std::move(proc);
  it->second.notifyUser = user;
  return Succeed();
}

} // namespace tw::audio
