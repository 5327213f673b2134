#pragma once
// The timed-recording settings: a recording stops by itself after `Seconds`,
// may then be saved to a preset file and the program closed.

#include <QString>
#include <cstdint>

namespace tw::dialogs {

struct TAufnahmedauerSettings {
  bool Aktiv = false;     // timed recording switched on (not stored)
  int64_t Seconds = 0;    // duration, 1 .. 10800
  bool SaveFileS = false; // save to Filename when the time is up
  QString Filename;
  int FilterIndex = 1; // 1 = WAV, 2 = MP3
  bool AppendFileS = false;
  bool CloseProgS = false; // close the program after a successful save

  bool operator==(const TAufnahmedauerSettings &) const = default;
};

} // namespace tw::dialogs
