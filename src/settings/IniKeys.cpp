/*
 * Turns each key's section, name and default into a call on TIniFile, passing section and name as
 * Latin-1 and a string default as UTF-8, and holds the checks applied to values read back;
 * TimedRecordingFileName builds the timed recording's file from the stored name or the initial
 * folder, then sets its extension.
 */
#include "settings/IniKeys.h"

#include "settings/IniFile.h"

#include <QFileInfo>

#include <algorithm>

namespace tw::settings {

int ReadIniKey(const TIniFile &AIni, const TIniIntKey &AKey) {
  return AIni.ReadInteger(QLatin1String(AKey.Section), QLatin1String(AKey.Name), AKey.Default);
}

bool ReadIniKey(const TIniFile &AIni, const TIniBoolKey &AKey) {
  return AIni.ReadBool(QLatin1String(AKey.Section), QLatin1String(AKey.Name), AKey.Default);
}

QString ReadIniKey(const TIniFile &AIni, const TIniStringKey &AKey) {
  return AIni.ReadString(QLatin1String(AKey.Section), QLatin1String(AKey.Name),
                         QString::fromUtf8(AKey.Default));
}

void WriteIniKey(TIniFile &AIni, const TIniIntKey &AKey, int AValue) {
  AIni.WriteInteger(QLatin1String(AKey.Section), QLatin1String(AKey.Name), AValue);
}

void WriteIniKey(TIniFile &AIni, const TIniBoolKey &AKey, bool AValue) {
  AIni.WriteBool(QLatin1String(AKey.Section), QLatin1String(AKey.Name), AValue);
}

void WriteIniKey(TIniFile &AIni, const TIniStringKey &AKey, const QString &AValue) {
  AIni.WriteString(QLatin1String(AKey.Section), QLatin1String(AKey.Name), AValue);
}

namespace mainform {

// -5 becomes 0 and 130 becomes 100.
int LimitVolume(int AValue) { return std::clamp(AValue, kMinVolume, kMaxVolume); }

QString ResolveInitialDir(const QString &AStored, const QString &AMusicFolder) {
  // A stored path that no longer names a folder falls back to the music folder, just as an empty
  // one does.
  if (!AStored.isEmpty() && QFileInfo(AStored).isDir())
    return AStored;
  return AMusicFolder;
}

} // namespace mainform

namespace aufnahmedauer {

QString ChangeFileExt(const QString &AFileName, const QString &AExtension) {
  const qsizetype dot = AFileName.lastIndexOf(u'.');
  // "/a.b/rec" has its dot before the last slash, giving "/a.b/rec.wav"; "/x/rec.old" gives
  // "/x/rec.wav".
  const qsizetype slash = AFileName.lastIndexOf(u'/');
  // A dot in a folder's name is no extension of the file.
  if (dot < 0 || dot < slash)
    return AFileName + AExtension;
  return AFileName.left(dot) + AExtension;
}

QString TimedRecordingFileName(const QString &AFilename, const QString &AInitialDir,
                               int AFilterIndex) {
  QString name = AFilename;
  if (name.isEmpty()) {
    name = AInitialDir;
    if (!name.endsWith(u'/'))
      name += u'/';
    // The base name ends in a dot, which ChangeFileExt replaces: "/home/u" becomes
    // "/home/u/KeinName.wav".
    name += QLatin1String(kDefaultBaseName);
  }
  // Only index 2 gives ".mp3"; 0, 3 or any other invalid value becomes 1 and gives ".wav".
  return ChangeFileExt(name, LimitFilterIndex(AFilterIndex) == 2 ? QStringLiteral(".mp3")
                                                                 : QStringLiteral(".wav"));
}

} // namespace aufnahmedauer

} // namespace tw::settings
