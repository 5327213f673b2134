#pragma once
// The single-instance guard: an exclusive lock on a file named after the
// program in a folder (the user's runtime folder, or the folder that holds
// the temporary recordings).  The kernel releases it when the process ends,
// however it ends; a normal Close also removes the file.

#include "base/UniqueFd.h"

#include <QString>

namespace tw::settings {

class TInstanceMutex {
public:
  enum class Result { Created, AlreadyExists, Failed };

  TInstanceMutex() = default;
  ~TInstanceMutex() { Close(); }
  TInstanceMutex(const TInstanceMutex &) = delete;
  TInstanceMutex &operator=(const TInstanceMutex &) = delete;

  // Takes the lock named `name` in `folder` (default: the user's runtime
  // folder).  AlreadyExists: another process holds it.  Failed: the lock
  // file could not be had (no usable folder, a link or a folder in its
  // place, no room); the caller cannot know then whether another process
  // runs.
  Result Create(const QString &name, const QString &folder = QString());
  // Removes the lock file and drops the lock.
  void Close();
  bool IsHeld() const { return fd_.IsValid(); }
  // The lock file of the last Create (empty when no folder was known).
  const QString &Path() const { return path_; }

private:
  base::UniqueFd fd_; // closing the descriptor drops the lock
  QString path_;
};

} // namespace tw::settings
