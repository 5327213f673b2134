#pragma once
// Move-only owners of the engine's handles.  Each keeps the engine that gave
// it its handle and gives the handle back through that engine, once, in
// reset() or its destructor:
//
//   TRecordChannelHandle  ChannelStop (which frees a recording channel)
//   TStreamHandle         StreamFree
//   TEncoderHandle        Encode_Stop; reset() tells whether the encoder
//                         finished its file
//   TSyncHandle           ChannelRemoveSync on the channel it was set on
//   TFxHandle             ChannelRemoveFX on the channel it was set on
//
// A sync or an effect belongs to a channel and goes with it: its owner
// refers to the channel's owner, and once that has let the channel go the
// sync or effect reads as 0 and nothing is removed.  So: declare the owners
// of a channel's syncs and effects after the channel's owner (they are
// destroyed first, and taken off a channel that still runs), declare every
// owner after the engine, and do not move a channel's owner while syncs or
// effects refer to it.
//
// Start, CreateFromFile and Set first release what the owner holds, then ask
// the engine for a new handle; they return false when it gave none.

#include "audio/AudioEngine.h"

#include <string>
#include <utility>
#include <vector>

namespace tw::audio {

namespace detail {

// The engine and one of its handles; a move leaves the source empty.
struct THeldHandle {
  AudioEngine *engine = nullptr;
  uint32_t handle = 0;

  THeldHandle() = default;
  THeldHandle(const THeldHandle &) = delete;
  THeldHandle &operator=(const THeldHandle &) = delete;
  THeldHandle(THeldHandle &&other) noexcept
      : engine(other.engine), handle(std::exchange(other.handle, 0)) {}
  THeldHandle &operator=(THeldHandle &&other) noexcept {
    engine = other.engine;
    handle = std::exchange(other.handle, 0);
    return *this;
  }
  // Gives the handle up: the owner holds nothing afterwards.
  uint32_t Take() { return std::exchange(handle, 0); }
};

} // namespace detail

// What syncs and effects are set on: a recording channel or a file stream.
class TChannelHandle {
public:
  TChannelHandle(const TChannelHandle &) = delete;
  TChannelHandle &operator=(const TChannelHandle &) = delete;

  HCHANNEL get() const { return FHeld.handle; }
  explicit operator bool() const { return FHeld.handle != 0; }
  AudioEngine *Engine() const { return FHeld.engine; }

protected:
  TChannelHandle() = default;
  TChannelHandle(TChannelHandle &&) noexcept = default;
  TChannelHandle &operator=(TChannelHandle &&) noexcept = default;
  ~TChannelHandle() = default;

  detail::THeldHandle FHeld;
};

// A recording channel.
class TRecordChannelHandle final : public TChannelHandle {
public:
  TRecordChannelHandle() = default;
  TRecordChannelHandle(TRecordChannelHandle &&other) noexcept
      : TChannelHandle(std::move(other)), FStopped(std::exchange(other.FStopped, false)) {}
  TRecordChannelHandle &operator=(TRecordChannelHandle &&other) noexcept {
    if (this != &other) {
      reset();
      TChannelHandle::operator=(std::move(other));
      FStopped = std::exchange(other.FStopped, false);
    }
    return *this;
  }
  ~TRecordChannelHandle() { reset(); }

  // RecordStart on the engine's current recording device.
  bool Start(AudioEngine &engine, uint32_t freq, uint32_t chans, uint32_t flags, RecordProc proc,
             uint32_t user) {
    reset();
    FHeld.engine = &engine;
    FHeld.handle = engine.RecordStart(freq, chans, flags, std::move(proc), user);
    return FHeld.handle != 0;
  }

  // Stops the channel, which frees it: no RecordProc or sync of it runs once
  // this returns.  The handle stays until reset(), so that effects can still
  // be taken off the channel they were set on.
  bool Stop() {
    if (FHeld.handle == 0 || FStopped)
      return false;
    FStopped = true;
    return FHeld.engine->ChannelStop(FHeld.handle);
  }

  // Stops the channel unless Stop() did; its syncs and effects go with it.
  void reset() {
    const bool stopped = std::exchange(FStopped, false);
    const HRECORD handle = FHeld.Take();
    if (handle != 0 && !stopped)
      FHeld.engine->ChannelStop(handle);
  }

private:
  bool FStopped = false;
};

// A file stream for playback.
class TStreamHandle final : public TChannelHandle {
public:
  TStreamHandle() = default;
  TStreamHandle(TStreamHandle &&other) noexcept = default;
  TStreamHandle &operator=(TStreamHandle &&other) noexcept {
    if (this != &other) {
      reset();
      TChannelHandle::operator=(std::move(other));
    }
    return *this;
  }
  ~TStreamHandle() { reset(); }

  // StreamCreateFile on a whole file (`file` is UTF-8).
  bool CreateFromFile(AudioEngine &engine, const std::string &file, uint32_t flags) {
    reset();
    FHeld.engine = &engine;
    FHeld.handle = engine.StreamCreateFile(false, file, 0, 0, flags);
    return FHeld.handle != 0;
  }

  // Frees the stream; its syncs go with it.
  void reset() {
    if (const HSTREAM handle = FHeld.Take())
      FHeld.engine->StreamFree(handle);
  }
};

// The encoder program fed by a recording channel.  It is stopped through its
// own handle even when its channel's stop already ended it
// (BASS_ENCODE_AUTOFREE): only Encode_Stop tells how it finished.
class TEncoderHandle {
public:
  TEncoderHandle() = default;
  TEncoderHandle(TEncoderHandle &&other) noexcept = default;
  TEncoderHandle &operator=(TEncoderHandle &&other) noexcept {
    if (this != &other) {
      reset();
      FHeld = std::move(other.FHeld);
    }
    return *this;
  }
  ~TEncoderHandle() { reset(); }

  HENCODE get() const { return FHeld.handle; }
  explicit operator bool() const { return FHeld.handle != 0; }

  // Encode_Start on `channel`.
  bool Start(const TRecordChannelHandle &channel, const std::vector<std::string> &argv,
             uint32_t flags) {
    reset();
    FHeld.engine = channel.Engine();
    FHeld.handle = channel ? FHeld.engine->Encode_Start(channel.get(), argv, flags) : 0;
    return FHeld.handle != 0;
  }

  // Closes the encoder's input and waits for it to finish its file.  False
  // only when the engine says it did not; true when no encoder was held.
  bool reset() {
    const HENCODE handle = FHeld.Take();
    return handle == 0 || FHeld.engine->Encode_Stop(handle);
  }

private:
  detail::THeldHandle FHeld;
};

namespace detail {

// A sync or an effect on a channel; `Remove` takes it off through the engine.
template <bool (AudioEngine::*Remove)(HCHANNEL, uint32_t)> class TChannelPart {
public:
  TChannelPart() = default;
  TChannelPart(const TChannelPart &) = delete;
  TChannelPart &operator=(const TChannelPart &) = delete;
  TChannelPart(TChannelPart &&other) noexcept
      : FChannel(std::exchange(other.FChannel, nullptr)),
        FChannelHandle(std::exchange(other.FChannelHandle, 0)),
        FHandle(std::exchange(other.FHandle, 0)) {}
  TChannelPart &operator=(TChannelPart &&other) noexcept {
    if (this != &other) {
      reset();
      FChannel = std::exchange(other.FChannel, nullptr);
      FChannelHandle = std::exchange(other.FChannelHandle, 0);
      FHandle = std::exchange(other.FHandle, 0);
    }
    return *this;
  }
  ~TChannelPart() { reset(); }

  // 0 once its channel has gone.
  uint32_t get() const { return OnItsChannel() ? FHandle : 0; }
  explicit operator bool() const { return get() != 0; }

  // Takes it off its channel; a channel that has gone took it along.
  void reset() {
    const bool onItsChannel = OnItsChannel();
    const uint32_t handle = std::exchange(FHandle, 0);
    if (onItsChannel)
      (FChannel->Engine()->*Remove)(FChannelHandle, handle);
    FChannel = nullptr;
    FChannelHandle = 0;
  }

protected:
  void Hold(const TChannelHandle &channel, uint32_t handle) {
    FChannel = &channel;
    FChannelHandle = channel.get();
    FHandle = handle;
  }

private:
  bool OnItsChannel() const {
    return FHandle != 0 && FChannel && FChannel->get() == FChannelHandle;
  }

  const TChannelHandle *FChannel = nullptr;
  HCHANNEL FChannelHandle = 0;
  uint32_t FHandle = 0;
};

} // namespace detail

// A sync on a channel.
class TSyncHandle final : public detail::TChannelPart<&AudioEngine::ChannelRemoveSync> {
public:
  // ChannelSetSync on `channel`.
  bool Set(const TChannelHandle &channel, uint32_t type, QWORD param, SyncProc proc,
           uint32_t user) {
    reset();
    if (!channel)
      return false;
    Hold(channel,
         channel.Engine()->ChannelSetSync(channel.get(), type, param, std::move(proc), user));
    return get() != 0;
  }
};

// An effect on a channel.
class TFxHandle final : public detail::TChannelPart<&AudioEngine::ChannelRemoveFX> {
public:
  // ChannelSetFX on `channel`.
  bool Set(const TChannelHandle &channel, uint32_t type, int priority) {
    reset();
    if (!channel)
      return false;
    Hold(channel, channel.Engine()->ChannelSetFX(channel.get(), type, priority));
    return get() != 0;
  }
};

} // namespace tw::audio
