#pragma once
// The program's list of the sound devices on one side (recording or
// playback).  Reloading tells whether anything that matters to the user
// changed, so the device lists are rebuilt and the devices reopened only then.
// The catalogue only lists; it never keeps a device open.

#include "audio/AudioEngine.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

namespace tw::audio {

using TRecordInputs = QStringList;

struct TSoundDevice {
  tw::audio::DeviceInfo DeviceInfo;
  uint32_t Device = 0;        // the engine's device number
  TRecordInputs RecordInputs; // input names, input 0 first; empty for playback
};
using TSoundDevices = std::vector<TSoundDevice>;

using TDeviceChangedEvent = std::function<void(int aId)>;
// Receives WM_DEVICES_CHANGED when no change event is set.
using TMessageSink = std::function<void(uint32_t msg, uintptr_t wParam, intptr_t lParam)>;

inline constexpr uint32_t WM_USER = 0x0400;
inline constexpr uint32_t WM_DEVICES_CHANGED = WM_USER + 1000;
// Flags compared between two loads; BASS_DEVICE_INIT is left out on purpose
// (opening the selected device must not count as a change).
inline constexpr uint32_t kDeviceFlagsCompared = 0xFF00008B;

class TSoundcards {
public:
  TSoundcards(AudioEngine &engine, TMessageSink mainWindow, bool isRecords);

  bool IsRecords() const { return FIsRecords; }
  uint32_t StandardDevice() const;
  int StandardDeviceIndex() const { return FStandardDeviceIndex; }
  const TDeviceChangedEvent &OnDeviceChanged() const { return FOnDeviceChanged; }
  void SetOnDeviceChanged(TDeviceChangedEvent event) { FOnDeviceChanged = std::move(event); }

  int Count() const { return static_cast<int>(FDevices.size()); }
  TSoundDevice GetDevice(int index) const { return FDevices[static_cast<size_t>(index)]; }
  // The entry's name as the lists show it: the device's name, numbered
  // " (2)", " (3)" when an earlier entry has the same one.
  QString DeviceName(int index) const { return FDeviceNames[index]; }
  int GetIndexByDevice(uint32_t device) const;

  // Re-reads the list; true when the list or the standard device changed.
  bool LoadSoundcards(bool msg);

  TMessageSink MainWindowHandle;
  uint32_t Id = 0;

private:
  AudioEngine &FEngine;
  bool FIsRecords;
  TSoundDevices FDevices;
  QStringList FDeviceNames;
  QStringList FDeviceDrivers;
  int FStandardDeviceIndex = -1;
  TDeviceChangedEvent FOnDeviceChanged;
};

// Input names of recording device `device`; opens it for the query when
// `isInit` is false, and closes it again then.  Empty when it cannot be read.
TRecordInputs GetRecordInputs(AudioEngine &engine, uint32_t device, bool isInit);

} // namespace tw::audio
