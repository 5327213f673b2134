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

  // Creates TempDir (and its missing parents) for this user alone: a recording
  // in progress is nobody else's business.  A new folder gets mode 0700; an
  // existing one of ours loses any access of group and others.  False when
  // there is no folder there and none can be made.
  bool MakeFolder() const;
};

// Mode of the temporary recording files: readable by their owner alone.
inline constexpr unsigned kTempFileMode = 0600;

} // namespace tw::app
