#include "PulseChannels_p.h"

#include "PulseConnection.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tw::audio {

namespace {

// How long a connecting stream may take before we give up on the server.
constexpr std::chrono::milliseconds kStreamTimeout{5000};
// Capture fragments of about a quarter of a second.  A recording needs no
// lower latency, and each fragment is a wake-up of this process and of the
// server: on a busy machine that wake-up, not the bytes, is most of what a
// recording costs.  The level meter shows the peak of each fragment, so it
// still changes four times a second, about as often as syllables come, and
// lags the voice by at most that quarter second.
constexpr pa_usec_t kRecordFragmentUs = 250 * PA_USEC_PER_MSEC;
// The first fragment is short, so the recording's first sound reaches the
// file soon after the key press; the stream then asks for the long ones.
constexpr pa_usec_t kFirstRecordFragmentUs = 10 * PA_USEC_PER_MSEC;
// Playback buffer: positions are good to about this much, and a seek or a
// volume change is heard after at most this long.
constexpr pa_usec_t kPlaybackBufferUs = 100 * PA_USEC_PER_MSEC;
// The recording buffer handed to the RecordProc; larger fragments are passed
// on in pieces of this size (about 370 ms: one piece per long fragment).
constexpr size_t kRecordBufferFrames = 16384;
// Smaller fragments (a source that sets its own pace may send 5 ms pieces)
// are collected until this much is there and delivered together: somewhat
// below the fragment size, so fragments of about that size go on at once.
constexpr pa_usec_t kRecordDeliverUs = 200 * PA_USEC_PER_MSEC;

struct SuccessRequest {
  explicit SuccessRequest(PulseConnection *c) : connection(c) {}
  PulseConnection *connection;
  bool ok = false;
};

bool Finished(pa_stream_state_t state) {
  return state != PA_STREAM_UNCONNECTED && state != PA_STREAM_CREATING;
}

pa_sample_spec SampleSpec(uint32_t rate, uint16_t channels) {
  pa_sample_spec spec{};
  spec.format = PA_SAMPLE_S16LE;
  spec.rate = rate;
  spec.channels = static_cast<uint8_t>(channels);
  return spec;
}

// Buffer sizes left to the server ((uint32_t)-1 everywhere).
pa_buffer_attr ServerChosenBuffers() {
  pa_buffer_attr attr{};
  attr.maxlength = attr.tlength = attr.prebuf = attr.minreq = attr.fragsize =
      static_cast<uint32_t>(-1);
  return attr;
}

// A new 16-bit stream named `name` in `stream`; BASS_OK or the error.
// `target`: the index of the device the stream is for, given as the stream's
// target object (PipeWire's name for it) rather than as the device's name.
int NewStream(pa_context *context, const char *name, const pa_sample_spec &spec,
              PaStreamHandle &stream, const char *target = nullptr) {
  pa_channel_map map;
  if (!pa_sample_spec_valid(&spec) ||
      !pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_DEFAULT))
    return BASS_ERROR_FORMAT;
  PaProplist props;
  props.Set(PA_PROP_MEDIA_ROLE, "production");
  if (target)
    props.Set("target.object", target);
  stream.reset(pa_stream_new_with_proplist(context, name, &spec, &map, props.get()));
  return stream ? BASS_OK : BASS_ERROR_MEM;
}

} // namespace

// C callbacks: cast the user pointer, let the member do the work.
struct PulseChannelCallbacks {
  static void RecordState(pa_stream *, void *self) {
    static_cast<PulseRecording *>(self)->OnState();
  }
  static void RecordMoved(pa_stream *, void *self) {
    static_cast<PulseRecording *>(self)->OnMoved();
  }
  static void PlaybackMoved(pa_stream *, void *self) {
    static_cast<PulseFileStream *>(self)->OnMoved();
  }
  static void Readable(pa_stream *, size_t bytes, void *self) {
    static_cast<PulseRecording *>(self)->OnReadable(bytes);
  }
  static void PlaybackState(pa_stream *, void *self) {
    static_cast<PulseFileStream *>(self)->OnState();
  }
  static void Writable(pa_stream *, size_t bytes, void *self) {
    static_cast<PulseFileStream *>(self)->OnWritable(bytes);
  }
  static void Drained(pa_stream *, int success, void *self) {
    static_cast<PulseFileStream *>(self)->OnDrained(success != 0);
  }
  static void Success(pa_stream *, int success, void *request) {
    auto *r = static_cast<SuccessRequest *>(request);
    r->ok = success != 0;
    r->connection->Signal();
  }
};

// ---------------------------------------------------------------------------
// PulseChannel

PulseChannel::PulseChannel(PulseConnection &connection, HCHANNEL handle, int device, uint32_t rate,
                           uint16_t channels)
    : connection_(connection), handle_(handle), device_(device), rate_(rate), channels_(channels) {}

void PulseChannel::AddSync(PulseSync sync) { syncs_.push_back(std::move(sync)); }

bool PulseChannel::RemoveSync(HSYNC sync) {
  auto it = std::find_if(syncs_.begin(), syncs_.end(),
                         [sync](const PulseSync &s) { return s.handle == sync; });
  if (it == syncs_.end())
    return false;
  syncs_.erase(it);
  return true;
}

void PulseChannel::AddEffect(PulseEffect effect) {
  auto it = std::find_if(effects_.begin(), effects_.end(),
                         [&](const PulseEffect &e) { return e.priority < effect.priority; });
  effects_.insert(it, std::move(effect));
}

std::unique_ptr<AudioEffect> PulseChannel::TakeEffect(HFX fx) {
  auto it = std::find_if(effects_.begin(), effects_.end(),
                         [fx](const PulseEffect &e) { return e.handle == fx; });
  if (it == effects_.end())
    return nullptr;
  std::unique_ptr<AudioEffect> effect = std::move(it->effect);
  effects_.erase(it);
  return effect;
}

void PulseChannel::FireSyncs(uint32_t type, uint32_t data) {
  // Sync procs only post events and never call back into the engine, so the
  // list cannot change under this loop.
  for (size_t i = 0; i < syncs_.size();) {
    if (syncs_[i].type != type) {
      ++i;
      continue;
    }
    if (syncs_[i].proc)
      syncs_[i].proc(syncs_[i].handle, handle_, data, syncs_[i].user);
    if (syncs_[i].oneTime)
      syncs_.erase(syncs_.begin() + static_cast<std::ptrdiff_t>(i));
    else
      ++i;
  }
}

void PulseChannel::ApplyEffects(void *data, size_t bytes) noexcept {
  if (effects_.empty() || channels_ != 2)
    return;
  const size_t frames = bytes / 4;
  for (PulseEffect &e : effects_)
    e.effect->Process(static_cast<int16_t *>(data), frames);
}

// ---------------------------------------------------------------------------
// PulseRecording

PulseRecording::PulseRecording(PulseConnection &connection, HRECORD handle, int device,
                               uint32_t rate, uint16_t channels, RecordProc proc, uint32_t user)
    : PulseChannel(connection, handle, device, rate, channels), proc_(std::move(proc)), user_(user),
      buffer_(kRecordBufferFrames * BlockAlign()),
      deliverBytes_(std::min<size_t>(
          buffer_.size(),
          static_cast<size_t>(uint64_t(rate) * kRecordDeliverUs / PA_USEC_PER_SEC) * BlockAlign())),
      level_(rate, channels) {}

PulseRecording::~PulseRecording() { Disconnect(); }

int PulseRecording::Connect(const std::string &source, bool paused) {
  if (!connection_.IsReady())
    return BASS_ERROR_DEVICE;
  const pa_sample_spec spec = SampleSpec(Rate(), Channels());
  if (const int error = NewStream(connection_.Context(), "Aufnahme", spec, stream_))
    return error;
  source_ = source;
  pa_stream_set_state_callback(stream_.get(), PulseChannelCallbacks::RecordState, this);
  pa_stream_set_moved_callback(stream_.get(), PulseChannelCallbacks::RecordMoved, this);
  pa_stream_set_read_callback(stream_.get(), PulseChannelCallbacks::Readable, this);

  pa_buffer_attr attr = ServerChosenBuffers();
  attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kFirstRecordFragmentUs, &spec));
  longFragments_ = false;
  // DONT_MOVE: a vanished source must fail the stream (and so report the
  // device failure) instead of silently recording from another one.
  auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_DONT_MOVE | PA_STREAM_ADJUST_LATENCY |
                                              (paused ? PA_STREAM_START_CORKED : 0));
  capturing_ = true;
  if (pa_stream_connect_record(stream_.get(), source.c_str(), &attr, flags) < 0) {
    stream_.reset();
    return BASS_ERROR_DEVICE;
  }
  connection_.WaitFor([this] { return Finished(stream_.State()); }, kStreamTimeout);
  if (stream_.State() != PA_STREAM_READY) {
    stream_.reset();
    return BASS_ERROR_DEVICE;
  }
  return BASS_OK;
}

int PulseRecording::Start() {
  if (!stream_ || failed_ || stream_.State() != PA_STREAM_READY)
    return BASS_ERROR_START;
  capturing_ = true;
  if (!pa_stream_is_corked(stream_.get()))
    return BASS_OK;
  SuccessRequest request{&connection_};
  PaOperation op(pa_stream_cork(stream_.get(), 0, PulseChannelCallbacks::Success, &request));
  if (!op)
    return BASS_ERROR_START;
  connection_.WaitFor([&] { return !op.Running(); }, kStreamTimeout);
  return request.ok ? BASS_OK : BASS_ERROR_START;
}

void PulseRecording::Disconnect() {
  if (stream_ && capturing_)
    Deliver();
  capturing_ = false;
  collectedBytes_ = 0;
  stream_.reset();
}

void PulseRecording::AttachEncoder(std::shared_ptr<EncoderPipe> encoder) {
  encoders_.push_back(std::move(encoder));
}

void PulseRecording::DetachEncoder(const EncoderPipe *encoder) {
  encoders_.erase(std::remove_if(encoders_.begin(), encoders_.end(),
                                 [encoder](const auto &e) { return e.get() == encoder; }),
                  encoders_.end());
}

void PulseRecording::OnState() {
  switch (stream_.State()) {
  case PA_STREAM_READY:
    ready_ = true;
    break;
  case PA_STREAM_FAILED:
  case PA_STREAM_TERMINATED:
    // An unloaded source kills the stream (PA_ERR_KILLED); a lost server
    // fails it.  Either way the device is gone for this recording.
    Fail();
    break;
  default:
    break;
  }
  connection_.Signal();
}

void PulseRecording::OnMoved() {
  // Some servers (PipeWire's) move even a stream that asked not to be moved
  // when its source disappears: recording on from another device unnoticed
  // would lose what the user meant to record.
  const char *now = stream_ ? pa_stream_get_device_name(stream_.get()) : nullptr;
  if (now && source_ != now) {
    Fail();
    // Nothing of the other device is wanted.
    PaOperation corked(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
  }
}

void PulseRecording::OnDeviceRemoved(bool source, uint32_t index) {
  if (!source || !stream_ || stream_.State() != PA_STREAM_READY ||
      pa_stream_get_device_index(stream_.get()) != index)
    return;
  Fail();
  // Should the server bring the stream to another source later, nothing of
  // that one is wanted.
  PaOperation corked(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
}

void PulseRecording::Fail() {
  if (!ready_ || failed_)
    return;
  // What arrived before the failure is still recorded.
  if (capturing_)
    Deliver();
  failed_ = true;
  capturing_ = false;
  FireSyncs(BASS_SYNC_DEV_FAIL, 0);
}

void PulseRecording::OnReadable(size_t readableBytes) {
  pa_stream *stream = stream_.get();
  // Only what the server said is there is taken: each call into the
  // library costs (it checks for a fork with a system call), and a last
  // peek would find nothing.
  while (stream && readableBytes > 0) {
    const void *data = nullptr;
    size_t bytes = 0;
    if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
      break; // nothing (more) queued
    readableBytes -= std::min(bytes, readableBytes);
    // data == nullptr with bytes > 0 is a hole in the capture: pass on
    // silence of its length so the timing of the recording stays true.
    if (capturing_)
      Collect(data, bytes);
    pa_stream_drop(stream);
  }
}

void PulseRecording::Collect(const void *data, size_t bytes) {
  const auto *in = static_cast<const uint8_t *>(data);
  // A long fragment that needs no effect goes on straight from the server's
  // memory: one copy of every byte less.  (In pieces of at most the
  // buffer's size, as the buffer would hand them on.)
  while (in && capturing_ && longFragments_ && collectedBytes_ == 0 && !ChangesData() &&
         bytes >= deliverBytes_) {
    const size_t whole = std::min(bytes - bytes % BlockAlign(), buffer_.size());
    const size_t taken = HandOn(nullptr, in, whole);
    if (taken == 0)
      break;
    in += taken;
    bytes -= taken;
  }
  while (bytes > 0 && capturing_) {
    const size_t n = std::min(bytes, buffer_.size() - collectedBytes_);
    if (in)
      std::memcpy(buffer_.data() + collectedBytes_, in, n);
    else
      std::memset(buffer_.data() + collectedBytes_, 0, n);
    collectedBytes_ += n;
    bytes -= n;
    if (in)
      in += n;
    // The first fragment goes on as it comes.
    if (collectedBytes_ >= (longFragments_ ? deliverBytes_ : BlockAlign()))
      Deliver();
  }
}

void PulseRecording::SetLimit(uint64_t bytes) {
  limitBytes_ = bytes - bytes % BlockAlign();
  if (limitBytes_ > 0 && deliveredBytes_ >= limitBytes_ && capturing_)
    StopCapture();
}

void PulseRecording::StopCapture() {
  capturing_ = false;
  collectedBytes_ = 0;
  if (stream_)
    PaOperation corked(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
}

void PulseRecording::Deliver() {
  if (!capturing_)
    return;
  const size_t whole = collectedBytes_ - collectedBytes_ % BlockAlign();
  const size_t n = HandOn(buffer_.data(), buffer_.data(), whole);
  if (!capturing_ || n == 0)
    return; // (a stopped capture has dropped what it collected)
  // A split frame (the server sends whole frames, but nothing is lost if
  // not) moves to the front.
  collectedBytes_ -= n;
  if (collectedBytes_ > 0)
    std::memmove(buffer_.data(), buffer_.data() + n, collectedBytes_);
}

size_t PulseRecording::HandOn(uint8_t *own, const uint8_t *data, size_t bytes) {
  size_t n = bytes;
  // With a cap, the buffer that reaches it is cut there, however much the
  // server handed over at once: the recording ends on its byte.
  const bool reachesLimit = limitBytes_ > 0 && deliveredBytes_ + n >= limitBytes_;
  if (reachesLimit)
    n = static_cast<size_t>(limitBytes_ - std::min(deliveredBytes_, limitBytes_));
  if (n == 0 && !reachesLimit)
    return 0;
  bool goOn = !reachesLimit;
  if (n > 0) {
    if (own)
      ApplyEffects(own, n);
    level_.Measure(reinterpret_cast<const int16_t *>(data), n / BlockAlign());
    if (proc_ && !proc_(Handle(), data, static_cast<uint32_t>(n), user_))
      goOn = false;
    deliveredBytes_ += n;
    for (const auto &encoder : encoders_)
      encoder->Push(data, n);
    if (!longFragments_ && goOn && stream_) {
      // The first sound is on its way: from now on long fragments.  Nothing
      // is lost in the change; the server keeps what it holds.
      longFragments_ = true;
      const pa_sample_spec spec = SampleSpec(Rate(), Channels());
      pa_buffer_attr attr = ServerChosenBuffers();
      attr.fragsize = static_cast<uint32_t>(pa_usec_to_bytes(kRecordFragmentUs, &spec));
      PaOperation changed(pa_stream_set_buffer_attr(stream_.get(), &attr, nullptr, nullptr));
    }
  }
  if (!goOn)
    StopCapture();
  return n;
}

// ---------------------------------------------------------------------------
// PulseFileStream

PulseFileStream::PulseFileStream(PulseConnection &connection, HSTREAM handle, int device,
                                 std::unique_ptr<WavFileReader> reader)
    : PulseChannel(connection, handle, device, reader->SampleRate(), reader->Channels()),
      reader_(std::move(reader)) {}

PulseFileStream::~PulseFileStream() { Release(); }

int PulseFileStream::Play(const char *sink, bool restart, bool sinkIsIndex) {
  if (playing_ && stream_.State() == PA_STREAM_READY)
    return restart ? SetPosition(0) : BASS_OK;
  Release();
  if (!connection_.IsReady())
    return BASS_ERROR_DEVICE;
  uint64_t start = restart ? 0 : stoppedPos_;
  if (start >= Length())
    start = 0; // a stream that has ended starts over

  // Two sinks may share a name (PipeWire allows it; PulseAudio's names are
  // unique).  PipeWire's PulseAudio server turns an index given as the sink's
  // name back into that name, and its session manager then plays on either
  // namesake; an index given as the stream's target object it keeps.
  const bool byIndex = sink && sinkIsIndex;
  const pa_sample_spec spec = SampleSpec(Rate(), Channels());
  if (const int error =
          NewStream(connection_.Context(), "Wiedergabe", spec, stream_, byIndex ? sink : nullptr))
    return error;
  sink_ = sink ? sink : "";
  sinkIndex_ = byIndex ? static_cast<uint32_t>(std::strtoul(sink, nullptr, 10)) : PA_INVALID_INDEX;
  pa_stream_set_state_callback(stream_.get(), PulseChannelCallbacks::PlaybackState, this);
  pa_stream_set_moved_callback(stream_.get(), PulseChannelCallbacks::PlaybackMoved, this);
  pa_stream_set_write_callback(stream_.get(), PulseChannelCallbacks::Writable, this);

  pa_buffer_attr attr = ServerChosenBuffers();
  attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kPlaybackBufferUs, &spec));
  // A chosen sink: DONT_MOVE, so when it goes away the stream fails (device
  // failure) rather than wandering to another output.  "Standard" (no sink
  // named) follows the server's default, so the server may move it.
  auto flags = static_cast<pa_stream_flags_t>(
      PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE);
  if (sink)
    flags = static_cast<pa_stream_flags_t>(flags | PA_STREAM_DONT_MOVE);
  writePos_ = runStart_ = start;
  playing_ = true;
  if (pa_stream_connect_playback(stream_.get(), byIndex ? nullptr : sink, &attr, flags, nullptr,
                                 nullptr) < 0) {
    playing_ = false;
    Release();
    return BASS_ERROR_DEVICE;
  }
  connection_.WaitFor([this] { return Finished(stream_.State()); }, kStreamTimeout);
  if (stream_.State() != PA_STREAM_READY) {
    playing_ = false;
    stoppedPos_ = start;
    Release();
    return BASS_ERROR_START;
  }
  return BASS_OK;
}

void PulseFileStream::Stop() {
  if (playing_) {
    stoppedPos_ = Position();
    playing_ = false;
  }
  Release();
}

uint64_t PulseFileStream::Position() const {
  if (!playing_)
    return stoppedPos_;
  pa_usec_t latencyUs = 0;
  int negative = 0;
  // No timing information yet (just started or just seeked): nothing of the
  // current run has been heard.
  if (!stream_ || pa_stream_get_latency(stream_.get(), &latencyUs, &negative) < 0)
    return runStart_;
  const pa_sample_spec spec = SampleSpec(Rate(), Channels());
  const uint64_t queued = negative ? 0 : pa_usec_to_bytes(latencyUs, &spec);
  uint64_t pos = writePos_ > queued ? writePos_ - queued : 0;
  pos = std::clamp<uint64_t>(pos, runStart_, Length());
  return pos - pos % BlockAlign();
}

int PulseFileStream::SetPosition(uint64_t bytes) {
  if (bytes > Length())
    return BASS_ERROR_POSITION;
  bytes -= bytes % BlockAlign();
  if (!playing_) {
    stoppedPos_ = bytes;
    return BASS_OK;
  }
  // Drop what the server still holds and go on from the new place; the
  // server asks for a fresh buffer after the flush.
  drain_.reset();
  draining_ = false;
  writePos_ = runStart_ = bytes;
  PaOperation flushed(pa_stream_flush(stream_.get(), nullptr, nullptr));
  if (writePos_ >= Length())
    StartDrain(); // nothing left to write: end as soon as the sink is empty
  return BASS_OK;
}

void PulseFileStream::SetVolume(float volume) { volume_ = std::clamp(volume, 0.0f, 1.0f); }

void PulseFileStream::Release() {
  drain_.reset();
  stream_.reset();
  draining_ = false;
  ready_ = false;
}

void PulseFileStream::OnState() {
  switch (stream_.State()) {
  case PA_STREAM_READY:
    ready_ = true;
    break;
  case PA_STREAM_FAILED:
  case PA_STREAM_TERMINATED:
    Fail();
    break;
  default:
    break;
  }
  connection_.Signal();
}

void PulseFileStream::OnMoved() {
  // "Standard" follows the server's default and may move; a chosen sink
  // that the server moved away from is gone.
  const char *now = stream_ ? pa_stream_get_device_name(stream_.get()) : nullptr;
  const bool elsewhere = sinkIndex_ != PA_INVALID_INDEX
                             ? pa_stream_get_device_index(stream_.get()) != sinkIndex_
                             : sink_ != now;
  if (!sink_.empty() && now && elsewhere) {
    Fail();
    // The rest of the queue is not played on the other device.
    PaOperation corked(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
  }
}

void PulseFileStream::OnDeviceRemoved(bool source, uint32_t index) {
  if (source || sink_.empty() || !stream_ || stream_.State() != PA_STREAM_READY ||
      pa_stream_get_device_index(stream_.get()) != index)
    return;
  Fail();
  PaOperation corked(pa_stream_cork(stream_.get(), 1, nullptr, nullptr));
}

void PulseFileStream::Fail() {
  if (ready_ && playing_) {
    stoppedPos_ = std::min(writePos_, Length());
    playing_ = false;
    draining_ = false;
    FireSyncs(BASS_SYNC_DEV_FAIL, 0);
  }
}

void PulseFileStream::OnWritable(size_t bytes) {
  pa_stream *stream = stream_.get();
  if (!stream || !playing_ || draining_)
    return;
  const uint32_t block = BlockAlign();
  while (bytes >= block && writePos_ < Length()) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(bytes, Length() - writePos_));
    void *buffer = nullptr;
    size_t bufferBytes = n;
    if (pa_stream_begin_write(stream, &buffer, &bufferBytes) < 0 || !buffer)
      return;
    n = std::min(n, bufferBytes);
    n -= n % block;
    if (n == 0) {
      pa_stream_cancel_write(stream);
      return;
    }
    const size_t got = reader_->Read(writePos_, buffer, n);
    if (got < n) // the file shrank under us: play silence to the old length
      std::memset(static_cast<uint8_t *>(buffer) + got, 0, n - got);
    ApplyEffects(buffer, n);
    ApplyVolume(buffer, n);
    if (pa_stream_write(stream, buffer, n, nullptr, 0, PA_SEEK_RELATIVE) < 0)
      return;
    writePos_ += n;
    bytes -= n;
  }
  if (writePos_ >= Length())
    StartDrain();
}

void PulseFileStream::StartDrain() {
  if (draining_)
    return;
  draining_ = true;
  drain_.reset(pa_stream_drain(stream_.get(), PulseChannelCallbacks::Drained, this));
}

void PulseFileStream::OnDrained(bool success) {
  // A drain cut short by a seek reports failure or never reports at all.
  if (!success || !draining_)
    return;
  draining_ = false;
  playing_ = false;
  stoppedPos_ = Length();
  // The server stream stays connected (silent) until the next Play or Stop;
  // releasing it from inside its own callback is not worth the risk.
  FireSyncs(BASS_SYNC_END, 0);
}

void PulseFileStream::ApplyVolume(void *data, size_t bytes) const noexcept {
  if (volume_ >= 1.0f)
    return;
  auto *samples = static_cast<int16_t *>(data);
  const size_t count = bytes / 2;
  for (size_t i = 0; i < count; ++i)
    samples[i] = static_cast<int16_t>(std::lrint(samples[i] * volume_));
}

} // namespace tw::audio
