#include "app/TempPaths.h"

#include "util/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::app {

namespace {

constexpr mode_t kFolderMode = 0700;

} // namespace

TTempPaths TTempPaths::InFolder(const QString &base) {
  TTempPaths paths;
  paths.TempDir = base + QStringLiteral("Tonwiege/");
  paths.TempMp3File = paths.TempDir + QStringLiteral("bass.mp3.tmp");
  paths.TempWavFile = paths.TempDir + QStringLiteral("bass.wav.tmp");
  return paths;
}

const TTempPaths &TTempPaths::Default() {
  static const TTempPaths paths = InFolder(util::GetSpecialFolderPath(util::CSIDL_APPDATA));
  return paths;
}

bool TTempPaths::MakeFolder() const {
  QString folder = TempDir;
  while (folder.size() > 1 && folder.endsWith(u'/'))
    folder.chop(1);
  if (folder.isEmpty())
    return false;
  // The parents are ordinary folders (the settings folder of every program);
  // only ours is made private.
  const QString parent = QFileInfo(folder).absolutePath();
  if (!QDir().mkpath(parent))
    return false;
  const QByteArray name = QFile::encodeName(folder);
  if (::mkdir(name.constData(), kFolderMode) != 0 && errno != EEXIST)
    return false;
  struct stat st {};
  if (::stat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
    return false;
  // A folder left by an older version, or made by hand, is closed now.
  if (st.st_uid == ::getuid() && (st.st_mode & 077) != 0)
    ::chmod(name.constData(), kFolderMode);
  return true;
}

} // namespace tw::app
