/*
 * Builds the list of enabled engine devices on one side and tells whether it differs from the list
 * held before. LoadSoundcards walks device numbers until the engine reports no more and reads each
 * recording device's inputs through GetRecordInputs. DistinctNames then numbers duplicate names.
 * The result is compared with the stored list and replaces it, and a change is reported through
 * the change event or else the message sink.
 */
#include "audio/VkSoundcards.h"

namespace tw::audio {

namespace {

// Two devices may have one description (two microphones of one make, or two
// outputs PipeWire names alike); the user must be able to tell them apart in
// the list, so the second and later ones of a name are numbered:
// "USB-Mikrofon", "USB-Mikrofon (2)".  The numbers follow the list's order,
// which stays as long as the devices do.
QStringList DistinctNames(const QStringList &names) {
  QStringList result;
  for (const QString &name : names) {
    QString shown = name;
    // A numbered name that is itself one of the original names is skipped: "A", "A", "A (2)"
    // become "A", "A (3)", "A (2)".
    for (int number = 2; result.contains(shown) || (shown != name && names.contains(shown));
         ++number)
      shown = QStringLiteral("%1 (%2)").arg(name).arg(number);
    result << shown;
  }
  return result;
}

} // namespace

TSoundcards::TSoundcards(AudioEngine &engine, TMessageSink mainWindow, bool isRecords)
    : MainWindowHandle(std::move(mainWindow)), FEngine(engine), FIsRecords(isRecords) {}

uint32_t TSoundcards::StandardDevice() const {
  // Gives device number 0 when no standard device was found.
  return FStandardDeviceIndex < 0 ? 0 : FDevices[static_cast<size_t>(FStandardDeviceIndex)].Device;
}

int TSoundcards::GetIndexByDevice(uint32_t device) const {
  for (size_t i = 0; i < FDevices.size(); ++i)
    if (FDevices[i].Device == device)
      return static_cast<int>(i);
  return -1;
}

TRecordInputs GetRecordInputs(AudioEngine &engine, uint32_t device, bool isInit) {
  TRecordInputs inputs;
  bool openedHere = false;
  // A device the engine has already opened is only selected. Otherwise it is opened for the query,
  // and when opening fails because it is already open it is selected instead. Any other failure
  // gives no inputs.
  if (isInit) {
    if (!engine.RecordSetDevice(device))
      return inputs;
  } else if (engine.RecordInit(static_cast<int>(device))) {
    openedHere = true;
  } else if (engine.ErrorGetCode() != BASS_ERROR_ALREADY || !engine.RecordSetDevice(device)) {
    return inputs;
  }
  for (int i = 0;; ++i) {
    const std::optional<std::string> name = engine.RecordGetInputName(i);
    if (!name)
      break;
    inputs << QString::fromStdString(*name);
  }
  if (openedHere) {
    // RecordFree works on the selected device, so the device opened here is selected before it is
    // freed.
    engine.RecordSetDevice(device);
    engine.RecordFree();
  }
  return inputs;
}

bool TSoundcards::LoadSoundcards(bool msg) {
  if (!FIsRecords)
    FEngine.SetConfig(BASS_CONFIG_DEV_DEFAULT, 1);

  TSoundDevices devices;
  QStringList names, drivers;
  int standard = -1;

  const int current = FIsRecords ? FEngine.RecordGetDevice() : -1;
  // Playback numbering starts at 1, so playback device 0 is never listed.
  for (uint32_t number = FIsRecords ? 0 : 1;; ++number) {
    DeviceInfo info;
    const bool ok = FIsRecords ? FEngine.RecordGetDeviceInfo(number, info)
                               : FEngine.GetDeviceInfo(number, info);
    if (!ok)
      break;
    if (!(info.flags & BASS_DEVICE_ENABLED))
      continue;
    TSoundDevice entry;
    if (FIsRecords) {
      entry.RecordInputs = GetRecordInputs(FEngine, number, (info.flags & BASS_DEVICE_INIT) != 0);
      // A recording device whose inputs cannot be read is left out of the list.
      if (entry.RecordInputs.isEmpty())
        continue;
    }
    entry.DeviceInfo = info;
    entry.Device = number;
    devices.push_back(entry);
    names << QString::fromStdString(info.name);
    drivers << QString::fromStdString(info.driver);
    if (info.flags & BASS_DEVICE_DEFAULT) {
      // The last default recording device wins, the first playback one.
      if (FIsRecords || standard == -1)
        standard = static_cast<int>(devices.size()) - 1;
    }
  }
  // GetRecordInputs selects each device it queries, so the device that was current before the loop
  // is selected again.
  if (current != -1)
    FEngine.RecordSetDevice(static_cast<uint32_t>(current));
  names = DistinctNames(names);
  if (devices.empty())
    standard = -1;

  // Names are compared after numbering, and flags only through kDeviceFlagsCompared. The stored
  // list is replaced below even when nothing changed.
  bool same = standard == FStandardDeviceIndex && devices.size() == FDevices.size() &&
              names.size() == FDeviceNames.size() && drivers.size() == FDeviceDrivers.size();
  for (size_t i = 0; same && i < devices.size(); ++i) {
    const TSoundDevice &a = devices[i];
    const TSoundDevice &b = FDevices[i];
    same = a.Device == b.Device && names[int(i)] == FDeviceNames[int(i)] &&
           drivers[int(i)] == FDeviceDrivers[int(i)] &&
           (a.DeviceInfo.flags & kDeviceFlagsCompared) ==
               (b.DeviceInfo.flags & kDeviceFlagsCompared) &&
           a.RecordInputs == b.RecordInputs;
  }
  const bool changed = !same;

  FDevices = std::move(devices);
  FDeviceNames = std::move(names);
  FDeviceDrivers = std::move(drivers);
  FStandardDeviceIndex = standard;

  if (msg && changed) {
    if (FOnDeviceChanged)
      FOnDeviceChanged(static_cast<int>(Id));
    else if (MainWindowHandle)
      MainWindowHandle(WM_DEVICES_CHANGED, Id, 1);
  }
  return changed;
}

} // namespace tw::audio
