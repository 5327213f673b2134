#pragma once
// The single-instance guard: an exclusive lock on a file named after the
// program in the user's runtime folder.  The kernel releases it when the
// process ends, however it ends.

#include <QString>

namespace tw::settings {

class TInstanceMutex {
public:
  enum class Result { Created, AlreadyExists, Failed };

  TInstanceMutex() = default;
  ~TInstanceMutex();
  TInstanceMutex(const TInstanceMutex &) = delete;
  TInstanceMutex &operator=(const TInstanceMutex &) = delete;

  // Takes the lock named `name` in `folder` (default: the user's runtime
  // folder).  AlreadyExists: another process holds it.
  Result Create(const QString &name, const QString &folder = QString());
  void Close();
  bool IsHeld() const { return fd_ >= 0; }

private:
  int fd_ = -1;
};

} // namespace tw::settings
