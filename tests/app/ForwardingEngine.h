/*
 * Forms the base for test engines. It owns the real engine and hands each AudioEngine call to it
 * unchanged, returning its result. A derived engine overrides only the calls it alters and calls
 * the base version to reach the real engine. The aliases let derived classes name handle types
 * without the audio prefix.
 */
#pragma once
// An engine that hands every call to the real one; test engines derive from
// it and change only the calls they are about.

#include "audio/AudioEngine.h"

#include <memory>

namespace tw::test {

class ForwardingEngine : public audio::AudioEngine {
public:
  using HCHANNEL = audio::HCHANNEL;
  using HSTREAM = audio::HSTREAM;
  using HRECORD = audio::HRECORD;
  using HSYNC = audio::HSYNC;
  using HFX = audio::HFX;
  using HENCODE = audio::HENCODE;
  using QWORD = audio::QWORD;

  // Every call dereferences real_, so the engine passed in must not be null.
  explicit ForwardingEngine(std::unique_ptr<AudioEngine> real) : real_(std::move(real)) {}

  uint32_t GetVersion() override { return real_->GetVersion(); }
  int ErrorGetCode() override { return real_->ErrorGetCode(); }
  bool SetConfig(uint32_t o, uint32_t v) override { return real_->SetConfig(o, v); }
  bool Init(int d, uint32_t f, uint32_t fl) override { return real_->Init(d, f, fl); }
  bool SetDevice(uint32_t d) override { return real_->SetDevice(d); }
  bool Free() override { return real_->Free(); }
  bool Stop() override { return real_->Stop(); }
  // The caller's DeviceInfo is filled by the real engine itself, so the wrapper adds nothing to
  // it.
  bool GetDeviceInfo(uint32_t d, audio::DeviceInfo &i) override {
    return real_->GetDeviceInfo(d, i);
  }
  bool RecordGetDeviceInfo(uint32_t d, audio::DeviceInfo &i) override {
    return real_->RecordGetDeviceInfo(d, i);
  }
  int RecordGetDevice() override { return real_->RecordGetDevice(); }
  bool RecordInit(int d) override { return real_->RecordInit(d); }
  bool RecordSetDevice(uint32_t d) override { return real_->RecordSetDevice(d); }
  bool RecordFree() override { return real_->RecordFree(); }
  std::optional<std::string> RecordGetInputName(int i) override {
    return real_->RecordGetInputName(i);
  }
  bool RecordSetInput(int i, uint32_t f, float v) override {
    return real_->RecordSetInput(i, f, v);
  }
  // The pointer v goes to the real engine as given, so a caller's null is passed on as well.
  uint32_t RecordGetInput(int i, float *v) override { return real_->RecordGetInput(i, v); }
  HRECORD RecordStart(uint32_t f, uint32_t c, uint32_t fl, audio::RecordProc p,
                      uint32_t u) override {
    // The callback is moved on, so the real engine holds the callable that the caller passed.
    return real_->RecordStart(f, c, fl, std::move(p), u);
  }
  bool ChannelPlay(HCHANNEL h, bool r) override { return real_->ChannelPlay(h, r); }
  bool ChannelStop(HCHANNEL h) override { return real_->ChannelStop(h); }
  HSYNC ChannelSetSync(HCHANNEL h, uint32_t t, QWORD p, audio::SyncProc proc, uint32_t u) override {
    // The sync callback and its user value reach the real engine unchanged, so syncs fire just as
    // they would without the wrapper.
    return real_->ChannelSetSync(h, t, p, std::move(proc), u);
  }
  bool ChannelRemoveSync(HCHANNEL h, HSYNC s) override { return real_->ChannelRemoveSync(h, s); }
  HFX ChannelSetFX(HCHANNEL h, uint32_t t, int p) override { return real_->ChannelSetFX(h, t, p); }
  bool ChannelRemoveFX(HCHANNEL h, HFX fx) override { return real_->ChannelRemoveFX(h, fx); }
  bool ChannelSetAttribute(HCHANNEL h, uint32_t a, float v) override {
    return real_->ChannelSetAttribute(h, a, v);
  }
  QWORD ChannelGetLength(HCHANNEL h, uint32_t m) override { return real_->ChannelGetLength(h, m); }
  bool RecordSetLimit(audio::HRECORD h, QWORD b) override { return real_->RecordSetLimit(h, b); }
  QWORD ChannelGetPosition(HCHANNEL h, uint32_t m) override {
    return real_->ChannelGetPosition(h, m);
  }
  bool ChannelGetLevelEx(HCHANNEL h, float *levels, float length, uint32_t flags) override {
    return real_->ChannelGetLevelEx(h, levels, length, flags);
  }
  // Seeking is not intercepted, so a derived engine that changes reported positions does not
  // change where playback actually goes.
  bool ChannelSetPosition(HCHANNEL h, QWORD p, uint32_t m) override {
    return real_->ChannelSetPosition(h, p, m);
  }
  double ChannelBytes2Seconds(HCHANNEL h, QWORD p) override {
    return real_->ChannelBytes2Seconds(h, p);
  }
  QWORD ChannelSeconds2Bytes(HCHANNEL h, double p) override {
    return real_->ChannelSeconds2Bytes(h, p);
  }
  HSTREAM StreamCreateFile(bool mem, const std::string &f, QWORD o, QWORD l, uint32_t fl) override {
    return real_->StreamCreateFile(mem, f, o, l, fl);
  }
  bool StreamFree(HSTREAM h) override { return real_->StreamFree(h); }
  HENCODE Encode_Start(HCHANNEL h, const std::vector<std::string> &a, uint32_t f) override {
    return real_->Encode_Start(h, a, f);
  }
  uint32_t Encode_IsActive(HENCODE h) override { return real_->Encode_IsActive(h); }
  bool Encode_Stop(HENCODE h) override { return real_->Encode_Stop(h); }
  bool Encode_SetNotify(HENCODE h, audio::EncodeNotifyProc p, uint32_t u) override {
    return real_->Encode_SetNotify(h, std::move(p), u);
  }
  void SetDeviceChangeProc(DeviceChangeProc p) override {
    // The device-change callback is registered directly with the real engine, so notifications
    // bypass any override in a derived engine.
    real_->SetDeviceChangeProc(std::move(p));
  }

private:
  // The real engine is owned here and is destroyed together with the wrapper.
  std::unique_ptr<AudioEngine> real_;
};

} // namespace tw::test
