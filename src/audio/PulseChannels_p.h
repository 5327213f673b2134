#pragma once
// The engine's channels: a recording from a source and a playback stream fed
// from a WAV file.  Both live on server streams whose callbacks run on the
// mainloop thread with the lock held; every member here is called with the
// lock held as well, so the two never overlap.
//
// Engine-internal: this header pulls in libpulse.

#include "AudioEngine.h"
#include "Effects.h"
#include "EncoderPipe.h"
#include "LevelMeter.h"
#include "PulseHandles_p.h"
#include "WavFileReader_p.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tw::audio {

class PulseConnection;

struct PulseSync {
  HSYNC handle = 0;
  uint32_t type = 0; // BASS_SYNC_* without the flag bits
  bool oneTime = false;
  SyncProc proc;
  uint32_t user = 0;
};

struct PulseEffect {
  HFX handle = 0;
  int priority = 0;
  std::unique_ptr<AudioEffect> effect;
};

class PulseChannel {
public:
  PulseChannel(PulseConnection &connection, HCHANNEL handle, int device, uint32_t rate,
               uint16_t channels);
  virtual ~PulseChannel() = default;
  PulseChannel(const PulseChannel &) = delete;
  PulseChannel &operator=(const PulseChannel &) = delete;

  HCHANNEL Handle() const { return handle_; }
  // The device number the channel belongs to (recording or output side).
  int Device() const { return device_; }
  uint32_t Rate() const { return rate_; }
  uint16_t Channels() const { return channels_; }
  uint32_t BlockAlign() const { return channels_ * 2u; }
  uint64_t BytesPerSecond() const { return uint64_t(rate_) * BlockAlign(); }

  void AddSync(PulseSync sync);
  bool RemoveSync(HSYNC sync);
  // The server removed a source (`source`) or a sink with this index.
  virtual void OnDeviceRemoved(bool source, uint32_t index) = 0;
  // Effects run in priority order, highest first; equal priorities in the
  // order they were set.  The effect object is made by the caller outside
  // the lock, so nothing is allocated while the audio thread waits.
  void AddEffect(PulseEffect effect);
  // Hands the effect back so that it is destroyed outside the lock; null when
  // the channel has no such effect.
  std::unique_ptr<AudioEffect> TakeEffect(HFX fx);

protected:
  // Mainloop thread: calls every sync of `type`; one-time syncs go after.
  void FireSyncs(uint32_t type, uint32_t data);
  // Runs the effects over 16-bit interleaved stereo data in place.
  void ApplyEffects(void *data, size_t bytes) noexcept;
  // True when ApplyEffects would change the data.
  bool ChangesData() const noexcept { return !effects_.empty() && channels_ == 2; }

  PulseConnection &connection_;

private:
  HCHANNEL handle_;
  int device_;
  uint32_t rate_;
  uint16_t channels_;
  std::vector<PulseSync> syncs_;
  std::vector<PulseEffect> effects_;
};

// A capture from one source.  The read callback collects the server's
// fragments in a buffer made at start; about every quarter second it runs
// the effects over what it holds, measures its level, hands it to the
// RecordProc (one call, so one write, per buffer) and on to the attached
// encoders.  A long fragment that no effect changes is handed on straight
// from the server's memory instead.  It allocates nothing and never blocks.
class PulseRecording final : public PulseChannel {
public:
  PulseRecording(PulseConnection &connection, HRECORD handle, int device, uint32_t rate,
                 uint16_t channels, RecordProc proc, uint32_t user);
  ~PulseRecording() override;

  // Connects to `source` (paused: no data until Start); waits, bounded, for
  // the server's answer.  Returns BASS_OK or an error code.
  int Connect(const std::string &source, bool paused);
  // Starts (or resumes) the capture.  Returns BASS_OK or an error code.
  int Start();
  // Hands on what is collected but not yet delivered, then releases the
  // server stream: after this no callback of the channel runs any more.
  void Disconnect();
  // Bytes handed to the RecordProc so far.
  uint64_t Position() const { return deliveredBytes_; }
  // No more than `bytes` (whole frames) are delivered in all; then the
  // capture stops.  0: no cap.
  void SetLimit(uint64_t bytes);

  // Lock-free: any thread may read it while the capture runs.
  const LevelMeter &Level() const { return level_; }

  void AttachEncoder(std::shared_ptr<EncoderPipe> encoder);
  void DetachEncoder(const EncoderPipe *encoder);
  // The recording's source gone is the loss of the device.
  void OnDeviceRemoved(bool source, uint32_t index) override;

private:
  friend struct PulseChannelCallbacks;
  void OnState();
  // The server moved the stream; to another source than the chosen one is
  // the loss of that device.
  void OnMoved();
  // The device is gone for this recording: hands on what arrived and
  // reports the failure, once.
  void Fail();
  // `readableBytes`: how much the server says can be read now.
  void OnReadable(size_t readableBytes);
  // Adds a fragment (null data: a hole, taken as silence) to the buffer and
  // delivers whenever it holds enough.
  void Collect(const void *data, size_t bytes);
  // Delivers the whole frames collected so far.
  void Deliver();
  // Hands `bytes` (whole frames) on: effects (only where `own`, our own copy
  // of the same bytes, is given), level, RecordProc, encoders; cut at the
  // limit.  Returns the bytes handed on; stops the capture when the limit or
  // the RecordProc says so.
  size_t HandOn(uint8_t *own, const uint8_t *data, size_t bytes);
  // No more data after this one: what is collected is dropped, the server
  // stream corked.
  void StopCapture();

  PaStreamHandle stream_;
  std::string source_; // the source chosen for this recording
  RecordProc proc_;
  uint32_t user_;
  std::vector<uint8_t> buffer_;
  size_t collectedBytes_ = 0; // in buffer_, not yet delivered
  size_t deliverBytes_;       // deliver once this much is collected
  LevelMeter level_;
  std::vector<std::shared_ptr<EncoderPipe>> encoders_;
  uint64_t deliveredBytes_ = 0;
  uint64_t limitBytes_ = 0;    // 0: none
  bool capturing_ = false;     // false after the RecordProc said stop
  bool longFragments_ = false; // the first fragment has been delivered
  bool ready_ = false;         // the server accepted the stream
  bool failed_ = false;        // the device failed after that
};

// Playback of a WAV file's data on one sink, the file read in the write
// callback (the file may still be open for writing elsewhere).  Volume is
// applied in software while writing.
class PulseFileStream final : public PulseChannel {
public:
  PulseFileStream(PulseConnection &connection, HSTREAM handle, int device,
                  std::unique_ptr<WavFileReader> reader);
  ~PulseFileStream() override;

  uint64_t Length() const { return reader_->DataBytes(); }
  bool IsPlaying() const { return playing_; }
  // Plays on `sink` (null: the server's default sink) from 0 when `restart`,
  // else from where it stopped (from 0 again after the end).  `sinkIsIndex`:
  // `sink` is the server's index of a sink that shares its name with another
  // (see PulseDeviceCatalogue::Address).  Waits, bounded, for the server.
  // Returns BASS_OK or an error code.
  int Play(const char *sink, bool restart, bool sinkIsIndex = false);
  // Stops; the position stays for a later Play without restart.
  void Stop();
  // Bytes heard so far: what was written minus what is still queued.
  uint64_t Position() const;
  // Returns BASS_OK or BASS_ERROR_POSITION.
  int SetPosition(uint64_t bytes);
  void SetVolume(float volume);
  // A chosen sink gone is the loss of the device; "Standard" is left to the
  // server, which moves it to the next default.
  void OnDeviceRemoved(bool source, uint32_t index) override;

private:
  friend struct PulseChannelCallbacks;
  void OnState();
  // A stream on a chosen sink moved to another is the loss of that sink.
  void OnMoved();
  void Fail();
  void OnWritable(size_t bytes);
  void OnDrained(bool success);
  void StartDrain();
  void Release();
  void ApplyVolume(void *data, size_t bytes) const noexcept;

  std::unique_ptr<WavFileReader> reader_;
  PaStreamHandle stream_;
  std::string sink_;                      // the chosen sink; empty: the server's default
  uint32_t sinkIndex_ = PA_INVALID_INDEX; // the chosen sink's index when addressed by it
  PaOperation drain_;
  uint64_t writePos_ = 0;   // next data byte to hand to the server
  uint64_t runStart_ = 0;   // where the current play (or seek) began
  uint64_t stoppedPos_ = 0; // the position while not playing
  float volume_ = 1.0f;
  bool playing_ = false;
  bool draining_ = false;
  bool ready_ = false;
};

} // namespace tw::audio
