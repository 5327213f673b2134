/*
 * Takes the program's two instance locks in a fixed order and turns each outcome into a Result,
 * plus a German message for Failed. The session lock in the runtime folder comes first. Only after
 * it is held is the temporary folder opened (created when needed) and the folder lock taken inside
 * it. Every exit other than Running drops whatever this guard had taken, so a refused start keeps
 * no lock of its own.
 */
#include "app/InstanceGuard.h"

#include "app/Form1_TW.h"

namespace tw::app {

namespace {

using settings::TInstanceMutex;

// An empty path gets the message that no folder for the lock file was found; any other path is
// named in the message, whose lines are split by \r.
QString LockFailedMessage(const QString &lockFile) {
  if (lockFile.isEmpty())
    return QStringLiteral("Es wurde kein sicherer Ordner für die Sperrdatei gefunden!\rOhne sie "
                          "kann nicht geprüft werden, ob der Tonwiege bereits läuft. Der Tonwiege "
                          "wird beendet.");
  return QStringLiteral("Die Sperrdatei \"%1\" konnte nicht angelegt werden!\rOhne sie kann nicht "
                        "geprüft werden, ob der Tonwiege bereits läuft. Der Tonwiege wird beendet.")
      .arg(lockFile);
}

} // namespace

QString FolderLockFile(const TTempPaths &paths) {
  return paths.TempDir + QString::fromLatin1(kProgramTitle) + QStringLiteral(".lock");
}

// Release first, so that a repeated Take starts with no lock held and no message left from before.
TInstanceGuard::Result TInstanceGuard::Take(const TTempPaths &paths, const QString &runtimeFolder) {
  Release();
  failureMessage_.clear();
  const QString name = QString::fromLatin1(kProgramTitle);
  switch (sessionLock_.Create(name, runtimeFolder)) {
  case TInstanceMutex::Result::Created:
    break;
  case TInstanceMutex::Result::AlreadyExists:
    return Result::AlreadyRunning;
  case TInstanceMutex::Result::Failed:
    failureMessage_ = LockFailedMessage(sessionLock_.Path());
    return Result::Failed;
  }
  // The folder lock lives inside the temporary folder, so the folder must exist and pass
  // OpenFolder's ownership checks first; if it is refused, the session lock just taken is dropped
  // again.
  const base::OwnOpen folder = paths.OpenFolder();
  if (!folder) {
    Release();
    failureMessage_ = paths.FolderRefusedMessage(folder);
    return Result::Failed;
  }
  switch (folderLock_.Create(name, paths.TempDir)) {
  case TInstanceMutex::Result::Created:
    return Result::Running;
  case TInstanceMutex::Result::AlreadyExists:
    Release();
    return Result::AlreadyRunning;
  case TInstanceMutex::Result::Failed:
    break;
  }
  failureMessage_ = LockFailedMessage(folderLock_.Path());
  Release();
  return Result::Failed;
}

void TInstanceGuard::Release() {
  folderLock_.Close();
  sessionLock_.Close();
}

} // namespace tw::app
