#pragma once
// The temporary recording folder and files.

#include <QString>

namespace tw::app {

struct TTempPaths {
  QString TempDir;     // with a trailing '/'
  QString TempWavFile; // TempDir + "bass.wav.tmp"
  QString TempMp3File; // TempDir + "bass.mp3.tmp"

  // Below the folder `base` (with a trailing '/', or empty for the current
  // folder).
  static TTempPaths InFolder(const QString &base);
  // The program's own folder in the user's settings folder; computed once.
  static const TTempPaths &Default();
};

} // namespace tw::app
