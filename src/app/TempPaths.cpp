#include "app/TempPaths.h"

#include "util/SpecialFolders.h"

namespace tw::app {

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

} // namespace tw::app
