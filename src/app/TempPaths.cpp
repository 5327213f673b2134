#include "app/TempPaths.h"

#include "util/ErrorText.h"
#include "util/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tw::app {

TTempPaths TTempPaths::InFolder(const QString &base) {
  TTempPaths paths;
  paths.TempDir = base + QStringLiteral("Tonwiege/");
  paths.TempMp3File = paths.TempDir + QLatin1String(kMp3Name);
  paths.TempWavFile = paths.TempDir + QLatin1String(kWavName);
  return paths;
}

const TTempPaths &TTempPaths::Default() {
  static const TTempPaths paths = InFolder(util::GetSpecialFolderPath(util::CSIDL_APPDATA));
  return paths;
}

base::OwnOpen TTempPaths::OpenFolder() const {
  QString folder = TempDir;
  while (folder.size() > 1 && folder.endsWith(u'/'))
    folder.chop(1);
  if (folder.isEmpty())
    return base::OpenOwnFolder({}, false);
  // The parents are ordinary folders (the settings folder of every program);
  // only ours is made private.
  QDir().mkpath(QFileInfo(folder).absolutePath());
  return base::OpenOwnFolder(QFile::encodeName(folder).toStdString(), true);
}

QString TTempPaths::FolderRefusedMessage(const base::OwnOpen &refused) const {
  using base::OwnProblem;
  QString message;
  switch (refused.problem) {
  case OwnProblem::ForeignOwner:
  case OwnProblem::OpenToOthers:
    // Anyone who may change that folder could make the program write
    // elsewhere: it is not used.
    message = QStringLiteral("Der temporäre Aufnahmeordner \"%1\" ist nicht sicher und wird nicht "
                             "benutzt!")
                  .arg(TempDir);
    break;
  default:
    message = QStringLiteral("Der temporäre Aufnahmeordner \"%1\" konnte nicht erstellt werden!")
                  .arg(TempDir);
    break;
  }
  return util::WithReason(message, util::OwnFolderReason(refused.problem, refused.error)) +
         QStringLiteral("\rDer Tonwiege wird beendet.");
}

} // namespace tw::app
