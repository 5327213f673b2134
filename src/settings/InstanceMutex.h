#pragma once
// The single-instance guard: an exclusive lock on a file named after the
// program in the user's runtime folder.  The kernel releases it when the
// process ends, however it ends.

#include "base/UniqueFd.h"

#include <QString>

namespace tw::settings {

class TInstanceMutex {
public:
  enum class Result { Created, AlreadyExists, Failed };

  TInstanceMutex() = default;
  TInstanceMutex(const TInstanceMutex &) = delete;
  TInstanceMutex &operator=(const TInstanceMutex &) = delete;

  // Takes the lock named `name` in `folder` (default: the user's runtime
  // folder).  AlreadyExists: another process holds it.
  Result Create(const QString &name, const QString &folder = QString());
  void Close();
  bool IsHeld() const { return fd_.IsValid(); }

private:
  base::UniqueFd fd_; // closing the descriptor drops the lock
};

} // namespace tw::settings
