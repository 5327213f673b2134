/*
 * Maps a Hilfe menu tag to a document name, looks for that name as a file in the program's folder
 * and then in the data folder, and opens the first match in a text editor.
 */
#include "util/HelpDocuments.h"

#include "util/BuildValues.h"
#include "util/Launch.h"
#include "util/SpecialFolders.h"

#include <QDir>
#include <QFileInfo>

namespace tw::util {

QString HelpDocumentName(int ATag) {
  switch (ATag) {
  case 1:
    return QString::fromLatin1(kHelpDocumentName);
  case 2:
    return QString::fromLatin1(kShortcutsDocumentName);
  default:
    return QString::fromLatin1(kHistoryDocumentName);
  }
}

QStringList HelpDocumentFolders() {
  const QString programFolder = ProgramFolder();
  QStringList folders{programFolder};
  // cleanPath resolves ".." and drops the trailing '/', so the '/' is added back. When the data
  // folder resolves to the program folder itself, it is not searched a second time.
  const QString data =
      QDir::cleanPath(programFolder + QString::fromUtf8(build::DataFolderFromProgram)) + u'/';
  if (data != programFolder)
    folders.append(data);
  return folders;
}

QString FindHelpDocument(const QString &AName) {
  return FindHelpDocumentIn(AName, HelpDocumentFolders());
}

QString FindHelpDocumentIn(const QString &AName, const QStringList &AFolders) {
  // A name holding '/' could point outside the folders, so it finds nothing.
  if (AName.isEmpty() || AName.contains(u'/'))
    return {};
  for (const QString &folder : AFolders) {
    const QFileInfo file(folder + AName);
    if (file.isFile())
      return file.absoluteFilePath();
  }
  return {};
}

bool OpenHelpDocument(int ATag, const QString &AActivationToken) {
  const QString path = FindHelpDocument(HelpDocumentName(ATag));
  return !path.isEmpty() && OpenTextInEditor(path, nullptr, AActivationToken);
}

} // namespace tw::util
