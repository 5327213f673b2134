#pragma once
// What lets the program run at all: no other instance in this user session,
// and none working on the same temporary recording files.  Two locks are
// taken: one in the user's runtime folder (the session's instance) and one
// inside the folder of the temporary files, so that a second start with
// another runtime folder (XDG_RUNTIME_DIR unset, another login shell) still
// finds the files taken.  A lock that cannot be taken for any reason stops
// the start: only then can nothing truncate another instance's recording.

#include "app/TempPaths.h"
#include "settings/InstanceMutex.h"

#include <QString>

namespace tw::app {

// The lock file inside the folder of the temporary files.
QString FolderLockFile(const TTempPaths &paths);

class TInstanceGuard {
public:
  enum class Result {
    Running,        // both locks held: this is the one instance
    AlreadyRunning, // another instance holds one of them
    Failed,         // a lock could not be had; FailureMessage says why
  };

  // Creates the temporary folder when needed and takes both locks.
  // `runtimeFolder` empty: the user's runtime folder.
  Result Take(const TTempPaths &paths, const QString &runtimeFolder = QString());
  // The German message for Failed.
  const QString &FailureMessage() const { return failureMessage_; }
  // Drops both locks and removes their files.
  void Release();

private:
  settings::TInstanceMutex sessionLock_;
  settings::TInstanceMutex folderLock_;
  QString failureMessage_;
};

} // namespace tw::app
