#pragma once
// The audio engine contract: recording, playback, effects, device lists and
// the encoder pipe.  The operations, their arguments, flags, handles and error
// codes follow the audio library the program was designed around (version
// 2.4), so that the callers read the same on every platform.  This build
// implements it over PulseAudio (PulseAudioEngine); a Windows build can add
// its own implementation without touching the callers.
//
// Rules every implementation keeps:
// - All operations are called from one thread (the user-interface thread).
// - Handles are 32-bit, 0 means none.  Each handle is freed by its owner.
// - RecordProc and SyncProc run on the engine's own threads.  They must not
//   block for long and must not call back into the engine.  The `user` value
//   passed at set-up comes back unchanged (the callers use generation
//   numbers there).
// - ChannelStop on a recording channel hands on what the channel captured
//   but had not yet delivered (the last call of its RecordProc may run on the
//   caller's thread, inside ChannelStop), and returns only when no RecordProc
//   or sync of that channel can run any more; the channel is freed.
// - Failures return 0 / false / -1 and leave the reason in ErrorGetCode().

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tw::audio {

using HRECORD = uint32_t;
using HSTREAM = uint32_t;
using HCHANNEL = uint32_t; // any channel: a recording or a file stream
using HSYNC = uint32_t;
using HFX = uint32_t;
using HENCODE = uint32_t;
using QWORD = uint64_t;

// Contract version: high word 0x0204 = 2.4.
inline constexpr uint32_t BASSVERSION = 0x0204;

// Error codes (ErrorGetCode).
inline constexpr int BASS_OK = 0;
inline constexpr int BASS_ERROR_MEM = 1;
inline constexpr int BASS_ERROR_FILEOPEN = 2;
inline constexpr int BASS_ERROR_DRIVER = 3;
inline constexpr int BASS_ERROR_HANDLE = 5;
inline constexpr int BASS_ERROR_FORMAT = 6;
inline constexpr int BASS_ERROR_POSITION = 7;
inline constexpr int BASS_ERROR_INIT = 8;
inline constexpr int BASS_ERROR_START = 9;
inline constexpr int BASS_ERROR_ALREADY = 14;
inline constexpr int BASS_ERROR_ILLPARAM = 20;
inline constexpr int BASS_ERROR_DEVICE = 23;
inline constexpr int BASS_ERROR_NOTAVAIL = 37;
inline constexpr int BASS_ERROR_FILEFORM = 41;
inline constexpr int BASS_ERROR_UNKNOWN = -1;

// Device flags (DeviceInfo::flags).
inline constexpr uint32_t BASS_DEVICE_ENABLED = 1;
inline constexpr uint32_t BASS_DEVICE_DEFAULT = 2;
inline constexpr uint32_t BASS_DEVICE_INIT = 4;
inline constexpr uint32_t BASS_DEVICE_LOOPBACK = 8;
inline constexpr uint32_t BASS_DEVICE_DEFAULTCOM = 0x80;
inline constexpr uint32_t BASS_DEVICE_TYPE_MASK = 0xFF000000;

// Configuration options.
inline constexpr uint32_t BASS_CONFIG_DEV_DEFAULT = 36;

// Recording inputs.
inline constexpr uint32_t BASS_INPUT_OFF = 0x10000;
inline constexpr uint32_t BASS_INPUT_ON = 0x20000;
inline constexpr uint32_t BASS_INPUT_TYPE_MASK = 0xFF000000;
inline constexpr uint32_t BASS_INPUT_TYPE_UNDEF = 0x00000000;
inline constexpr uint32_t BASS_INPUT_TYPE_DIGITAL = 0x01000000;
inline constexpr uint32_t BASS_INPUT_TYPE_LINE = 0x02000000;
inline constexpr uint32_t BASS_INPUT_TYPE_MIC = 0x03000000;
inline constexpr uint32_t BASS_INPUT_TYPE_SYNTH = 0x04000000;
inline constexpr uint32_t BASS_INPUT_TYPE_CD = 0x05000000;
inline constexpr uint32_t BASS_INPUT_TYPE_PHONE = 0x06000000;
inline constexpr uint32_t BASS_INPUT_TYPE_SPEAKER = 0x07000000;
inline constexpr uint32_t BASS_INPUT_TYPE_WAVE = 0x08000000;
inline constexpr uint32_t BASS_INPUT_TYPE_AUX = 0x09000000;
inline constexpr uint32_t BASS_INPUT_TYPE_ANALOG = 0x0A000000;

// Channel and stream flags.
inline constexpr uint32_t BASS_RECORD_PAUSE = 0x8000;
inline constexpr uint32_t BASS_UNICODE = 0x80000000;

// Sync types.
inline constexpr uint32_t BASS_SYNC_END = 2;
inline constexpr uint32_t BASS_SYNC_DEV_FAIL = 14;
inline constexpr uint32_t BASS_SYNC_ONETIME = 0x80000000;

// Effects.
inline constexpr uint32_t BASS_FX_DX8_ECHO = 3;
inline constexpr uint32_t BASS_FX_DX8_REVERB = 8;

// Attributes and position modes.
inline constexpr uint32_t BASS_ATTRIB_VOL = 2;
inline constexpr uint32_t BASS_POS_BYTE = 0;

// Encoder flags.
inline constexpr uint32_t BASS_ENCODE_AUTOFREE = 0x40000;

// Level flags (ChannelGetLevelEx); without MONO or STEREO one value per
// channel of the recording.
inline constexpr uint32_t BASS_LEVEL_MONO = 1;   // one value: the louder channel
inline constexpr uint32_t BASS_LEVEL_STEREO = 2; // two: left (even channels), right (odd)
inline constexpr uint32_t BASS_LEVEL_RMS = 4;    // root mean square instead of the peak

// Levels are linear: 1.0 is full scale (a sample of magnitude 32768).  A
// peak at or above kLevelFullScale means samples reached the limit of the
// 16-bit range: the recording is clipping.
inline constexpr float kLevelFullScale = 32767.0f / 32768.0f;
// Decibels below full scale of a level; silence gives kLevelFloorDb.
inline constexpr float kLevelFloorDb = -100.0f;
inline float LevelToDecibels(float level) {
  constexpr float kFloorLevel = 1e-5f; // 10^(kLevelFloorDb / 20)
  return level > kFloorLevel ? 20.0f * std::log10(level) : kLevelFloorDb;
}

// How an encoder ended (the status of an EncodeNotifyProc).
inline constexpr uint32_t BASS_ENCODE_NOTIFY_ENCODER = 1;    // it did not finish its file
inline constexpr uint32_t BASS_ENCODE_NOTIFY_FREE = 0x10002; // it finished its file and is freed

// Returned as a QWORD failure by the length/position/seconds operations.
inline constexpr QWORD kQwordError = static_cast<QWORD>(-1);
// Returned by RecordGetInput on failure.
inline constexpr uint32_t kInputError = 0xFFFFFFFFu;

struct DeviceInfo {
  std::string name;   // description shown to the user (UTF-8)
  std::string driver; // the server's identifier of the device
  uint32_t flags = 0; // BASS_DEVICE_*
};

// Called with each captured buffer (16-bit interleaved stereo, effects
// applied).  Return false to stop the capture.
using RecordProc =
    std::function<bool(HRECORD handle, const void *buffer, uint32_t length, uint32_t user)>;
// Called when a sync fires.
using SyncProc = std::function<void(HSYNC handle, HCHANNEL channel, uint32_t data, uint32_t user)>;
// Called once when a stopped encoder has ended (Encode_SetNotify).
using EncodeNotifyProc = std::function<void(HENCODE handle, uint32_t status, uint32_t user)>;

class AudioEngine {
public:
  virtual ~AudioEngine() = default;

  // Version of the contract in the high word (0x0204xxxx), or 0 when the
  // sound library found at run time is older than the one built against.
  virtual uint32_t GetVersion() = 0;
  // Error code of the last failed operation (BASS_OK after a success).
  virtual int ErrorGetCode() = 0;
  virtual bool SetConfig(uint32_t option, uint32_t value) = 0;

  // Output devices: numbers from 1 (0 = no output, never listed).
  virtual bool Init(int device, uint32_t freq, uint32_t flags) = 0;
  virtual bool SetDevice(uint32_t device) = 0;
  virtual bool Free() = 0;
  virtual bool Stop() = 0;
  virtual bool GetDeviceInfo(uint32_t device, DeviceInfo &info) = 0;

  // Recording devices: numbers from 0.
  virtual bool RecordGetDeviceInfo(uint32_t device, DeviceInfo &info) = 0;
  virtual int RecordGetDevice() = 0; // -1 when none is current
  virtual bool RecordInit(int device) = 0;
  virtual bool RecordSetDevice(uint32_t device) = 0;
  virtual bool RecordFree() = 0;
  // Name of input `input` of the current recording device; nullopt ends.
  virtual std::optional<std::string> RecordGetInputName(int input) = 0;
  // flags: BASS_INPUT_ON / BASS_INPUT_OFF / 0; volume 0..1, or -1 to keep.
  virtual bool RecordSetInput(int input, uint32_t flags, float volume) = 0;
  // Input flags with the type in the top byte, kInputError on failure.
  virtual uint32_t RecordGetInput(int input, float *volume) = 0;
  // A 16-bit channel on the current recording device.  `proc` may be null:
  // the channel then hands its data to no one and writes nothing, it only
  // measures its level (ChannelGetLevelEx) - a monitoring channel to check a
  // device before recording, ended by the caller with ChannelStop.
  virtual HRECORD RecordStart(uint32_t freq, uint32_t chans, uint32_t flags, RecordProc proc,
                              uint32_t user) = 0;

  // Channels (recordings and file streams).
  virtual bool ChannelPlay(HCHANNEL handle, bool restart) = 0;
  virtual bool ChannelStop(HCHANNEL handle) = 0;
  virtual HSYNC ChannelSetSync(HCHANNEL handle, uint32_t type, QWORD param, SyncProc proc,
                               uint32_t user) = 0;
  virtual bool ChannelRemoveSync(HCHANNEL handle, HSYNC sync) = 0;
  virtual HFX ChannelSetFX(HCHANNEL handle, uint32_t type, int priority) = 0;
  virtual bool ChannelRemoveFX(HCHANNEL handle, HFX fx) = 0;
  virtual bool ChannelSetAttribute(HCHANNEL handle, uint32_t attrib, float value) = 0;
  virtual QWORD ChannelGetLength(HCHANNEL handle, uint32_t mode) = 0;
  virtual QWORD ChannelGetPosition(HCHANNEL handle, uint32_t mode) = 0;
  virtual bool ChannelSetPosition(HCHANNEL handle, QWORD pos, uint32_t mode) = 0;
  virtual double ChannelBytes2Seconds(HCHANNEL handle, QWORD pos) = 0;
  virtual QWORD ChannelSeconds2Bytes(HCHANNEL handle, double pos) = 0;
  // Caps what a recording channel delivers: `bytes` in all (rounded down to
  // whole sample frames), to its RecordProc and to its encoders alike, the
  // last buffer cut to fit; then the capture stops as if the RecordProc had
  // returned false.  0 removes the cap.  This build's own addition: an
  // engine without it returns false, and the caller cuts in its RecordProc.
  virtual bool RecordSetLimit(HRECORD handle, QWORD bytes) {
    (void)handle;
    (void)bytes;
    return false;
  }
  // Level of a recording channel (a monitoring one included): of what the
  // channel delivered in its last `length` seconds (0 < length <= 1; at
  // least the last tenth of a second is looked at), after the effects, so
  // exactly what is recorded and encoded.  Fills `levels` as `flags` say
  // (BASS_LEVEL_*): the peak, or with BASS_LEVEL_RMS the root mean square,
  // linear 0..1.  The recording thread measures each buffer as it passes,
  // about four times a second, without locking; reading is cheap enough for
  // a display timer.  All zero before the first data; after the capture has
  // ended (device failure, RecordProc said stop) the last values stay.
  // A file stream has no level: false with BASS_ERROR_NOTAVAIL.
  virtual bool ChannelGetLevelEx(HCHANNEL handle, float *levels, float length, uint32_t flags) = 0;

  // File streams on a WAV file, which may still be open for writing.
  // `mem` must be false; `file` is a UTF-8 path.
  virtual HSTREAM StreamCreateFile(bool mem, const std::string &file, QWORD offset, QWORD length,
                                   uint32_t flags) = 0;
  virtual bool StreamFree(HSTREAM handle) = 0;

  // Encoder: starts the program of `argv` (argv[0] is looked up in the
  // program's folder, then on PATH; never through a shell) and feeds it a
  // WAV header, then the channel's PCM, on its standard input.
  virtual HENCODE Encode_Start(HCHANNEL handle, const std::vector<std::string> &argv,
                               uint32_t flags) = 0;
  // Non-zero while the encoder process runs and its input is open.
  virtual uint32_t Encode_IsActive(HENCODE handle) = 0;
  // Closes the encoder's input and waits for it to finish its file; true
  // when it did (exit status 0, every byte delivered).  For an encoder that
  // BASS_ENCODE_AUTOFREE already stopped with its channel, the first call
  // tells how that stop went.  For an encoder with a notify procedure it
  // returns true at once: the procedure tells how the encoder ends.
  virtual bool Encode_Stop(HENCODE handle) = 0;
  // Sets the procedure that is told, once, how the encoder ended:
  // BASS_ENCODE_NOTIFY_FREE when it finished its file, ..._ENCODER when it
  // did not.  From then on no stop of this encoder waits for it (neither
  // Encode_Stop nor the ChannelStop or StreamFree that stops it with its
  // channel): its input is closed, and an engine thread waits for the
  // program to finish (ending it if it hangs) and then calls `proc` there.
  // An engine being destroyed waits for every encoder to end; those it
  // stops itself then go untold.
  virtual bool Encode_SetNotify(HENCODE handle, EncodeNotifyProc proc, uint32_t user) = 0;

  // Stand-in for the system's device-change broadcast: called on an engine
  // thread whenever a device appears, disappears or the default changes.
  using DeviceChangeProc = std::function<void()>;
  virtual void SetDeviceChangeProc(DeviceChangeProc proc) = 0;
};

// The engine of this build (PulseAudio).  Connects to the sound server with
// bounded waits; without a server the device lists are empty and every
// Init/RecordInit fails.
std::unique_ptr<AudioEngine> CreateAudioEngine();

} // namespace tw::audio
