#pragma once
// The temporary recording folder and files.

#include "base/OwnFiles.h"

#include <QString>

namespace tw::app {

struct TTempPaths {
  QString TempDir;     // with a trailing '/'
  QString TempWavFile; // TempDir + "bass.wav.tmp"
  QString TempMp3File; // TempDir + "bass.mp3.tmp"

  // The names of the two files inside TempDir.
  static constexpr char kWavName[] = "bass.wav.tmp";
  static constexpr char kMp3Name[] = "bass.mp3.tmp";

  // Below the folder `base` (with a trailing '/', or empty for the current
  // folder).
  static TTempPaths InFolder(const QString &base);
  // The program's own folder in the user's settings folder; computed once.
  static const TTempPaths &Default();

  // Opens TempDir, creating it (and its missing parents) for this user
  // alone: a recording in progress is nobody else's business.  A new folder
  // gets mode 0700; an existing one must be the effective user's and closed
  // to writes by others (base::OpenOwnFolder), and loses any read access of
  // others.  Every file of the program in it is opened relative to the
  // descriptor returned.
  base::OwnOpen OpenFolder() const;
  // The German message for a folder OpenFolder refused, naming it and why.
  QString FolderRefusedMessage(const base::OwnOpen &refused) const;
};

// Mode of the temporary recording files: readable by their owner alone.
inline constexpr unsigned kTempFileMode = 0600;

} // namespace tw::app
