#pragma once
// The audio engine over the PulseAudio client library (also what PipeWire's
// pulse server speaks).  One threaded mainloop carries every server stream;
// the engine's operations run on the caller's thread under the mainloop
// lock, and the capture, playback and sync callbacks run on the mainloop
// thread.
//
// Device numbers: recording devices from 0 are the server's sources in the
// order first seen (sink monitors included, flagged as loopback).  Output 0
// is "no output", 1 is "Standard" (whatever the server's default sink is),
// 2.. are the sinks in the order first seen.  A number stays with its device
// name for the whole run.

#include "AudioEngine.h"
#include "PulseConnection.h"
#include "PulseDeviceCatalogue.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace tw::audio {

class EncoderFinisher;
class EncoderPipe;
class PulseChannel;
class PulseRecording;
class PulseFileStream;

class PulseAudioEngine final : public AudioEngine, private PulseConnection::Listener {
public:
  PulseAudioEngine();
  ~PulseAudioEngine() override;
  PulseAudioEngine(const PulseAudioEngine &) = delete;
  PulseAudioEngine &operator=(const PulseAudioEngine &) = delete;

  uint32_t GetVersion() override;
  int ErrorGetCode() override;
  bool SetConfig(uint32_t option, uint32_t value) override;

  bool Init(int device, uint32_t freq, uint32_t flags) override;
  bool SetDevice(uint32_t device) override;
  bool Free() override;
  bool Stop() override;
  bool GetDeviceInfo(uint32_t device, DeviceInfo &info) override;

  bool RecordGetDeviceInfo(uint32_t device, DeviceInfo &info) override;
  int RecordGetDevice() override;
  bool RecordInit(int device) override;
  bool RecordSetDevice(uint32_t device) override;
  bool RecordFree() override;
  std::optional<std::string> RecordGetInputName(int input) override;
  bool RecordSetInput(int input, uint32_t flags, float volume) override;
  uint32_t RecordGetInput(int input, float *volume) override;
  HRECORD RecordStart(uint32_t freq, uint32_t chans, uint32_t flags, RecordProc proc,
                      uint32_t user) override;

  bool ChannelPlay(HCHANNEL handle, bool restart) override;
  bool ChannelStop(HCHANNEL handle) override;
  HSYNC ChannelSetSync(HCHANNEL handle, uint32_t type, QWORD param, SyncProc proc,
                       uint32_t user) override;
  bool ChannelRemoveSync(HCHANNEL handle, HSYNC sync) override;
  HFX ChannelSetFX(HCHANNEL handle, uint32_t type, int priority) override;
  bool ChannelRemoveFX(HCHANNEL handle, HFX fx) override;
  bool ChannelSetAttribute(HCHANNEL handle, uint32_t attrib, float value) override;
  QWORD ChannelGetLength(HCHANNEL handle, uint32_t mode) override;
  QWORD ChannelGetPosition(HCHANNEL handle, uint32_t mode) override;
  bool ChannelSetPosition(HCHANNEL handle, QWORD pos, uint32_t mode) override;
  double ChannelBytes2Seconds(HCHANNEL handle, QWORD pos) override;
  QWORD ChannelSeconds2Bytes(HCHANNEL handle, double pos) override;
  bool RecordSetLimit(HRECORD handle, QWORD bytes) override;
  bool ChannelGetLevelEx(HCHANNEL handle, float *levels, float length, uint32_t flags) override;

  HSTREAM StreamCreateFile(bool mem, const std::string &file, QWORD offset, QWORD length,
                           uint32_t flags) override;
  bool StreamFree(HSTREAM handle) override;

  HENCODE Encode_Start(HCHANNEL handle, const std::vector<std::string> &argv,
                       uint32_t flags) override;
  uint32_t Encode_IsActive(HENCODE handle) override;
  bool Encode_Stop(HENCODE handle) override;
  bool Encode_SetNotify(HENCODE handle, EncodeNotifyProc proc, uint32_t user) override;

  void SetDeviceChangeProc(DeviceChangeProc proc) override;

private:
  struct EncoderEntry {
    std::shared_ptr<EncoderPipe> pipe;
    HCHANNEL channel = 0; // 0 once its channel is gone
    bool autoFree = false;
    EncodeNotifyProc notify; // set: its stop does not wait
    uint32_t notifyUser = 0;
  };
  // An encoder taken out of the engine, to be stopped.
  struct StoppingEncoder {
    HENCODE handle = 0;
    std::shared_ptr<EncoderPipe> pipe;
    EncodeNotifyProc notify;
    uint32_t notifyUser = 0;
  };
  // What an operation took out under the lock and finishes after releasing
  // it: channels (their effects and buffers are freed there) and encoders to
  // stop (which waits for the encoder program).
  struct Retired {
    explicit Retired(PulseAudioEngine *engine) : engine(engine) {}
    Retired(const Retired &) = delete;
    Retired &operator=(const Retired &) = delete;
    ~Retired();
    PulseAudioEngine *engine; // keeps how the encoders ended; null: nobody asks
    std::vector<std::unique_ptr<PulseChannel>> channels;
    std::vector<StoppingEncoder> encoders;
  };
  // How an encoder freed with its channel ended, for a later Encode_Stop.
  void RememberEncoderResult(HENCODE handle, bool ok);
  // Stops an encoder with a notify procedure on the finisher's thread.
  void FinishInBackground(StoppingEncoder encoder);

  // PulseConnection::Listener (mainloop thread, lock held).
  void OnContextReady(bool devicesMayHaveChanged) override;
  void OnContextLost() override;
  void OnServerEvent(unsigned eventType, uint32_t index) override;

  bool Succeed();
  bool Fail(int code);
  HCHANNEL NewHandle();
  PulseChannel *FindChannel(HCHANNEL handle);
  PulseRecording *FindRecording(HCHANNEL handle);
  PulseFileStream *FindStream(HCHANNEL handle);
  bool IsOutputInitialised(int device);
  void SetOutputInitialised(int device, bool initialised);
  // Takes a channel out of the engine (its server stream released) into
  // `retired`, with the encoders it frees on the way.
  void RetireChannel(HCHANNEL handle, Retired &retired);
  // Retires every channel of type Channel (recording or file stream) on `device`.
  template <typename Channel> void RetireDeviceChannels(int device, Retired &retired);
  void NotifyDeviceChange();

  PulseConnection connection_;
  PulseDeviceCatalogue catalogue_;
  std::map<HCHANNEL, std::unique_ptr<PulseChannel>> channels_;
  std::map<HENCODE, EncoderEntry> encoders_;
  // Encoders freed with their channel: whether they finished their file.
  std::map<HENCODE, bool> finishedEncoders_;
  // Encoders freed with their channel whose end goes to their notify
  // procedure: Encode_Stop just forgets them.
  std::set<HENCODE> stoppedWithNotify_;
  DeviceChangeProc deviceChangeProc_;
  int error_ = BASS_OK;
  uint32_t lastHandle_ = 0;
  int outputDevice_ = -1; // current output device, -1 none
  bool noOutputInitialised_ = false;
  bool standardInitialised_ = false;
  int recordDevice_ = -1; // current recording device, -1 none
  // Waits for the encoders whose stop must not wait; declared last, so it
  // is gone (every wait over) first.
  std::unique_ptr<EncoderFinisher> finisher_;
};

} // namespace tw::audio
