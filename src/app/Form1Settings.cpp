// The settings file: read once when the window has been created, written
// once when it closes.  Changes in between live in memory only.

#include "app/Form1_TW.h"

#include "settings/IniFile.h"
#include "settings/IniKeys.h"
#include "settings/SetAsideFile.h"
#include "util/MessageBox.h"
#include "util/SpecialFolders.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSlider>

namespace tw::app {

namespace mainform = settings::mainform;
namespace aufnahmedauer = settings::aufnahmedauer;
using settings::ReadIniKey;
using settings::WriteIniKey;

namespace {

// The save dialog's first folder: the stored one while it exists, else the
// music folder.  Without a music folder on disk the home folder, so that the
// dialog never opens in whatever folder the program was started from.
QString InitialDirFromIni(const QString &stored) {
  QString dir =
      mainform::ResolveInitialDir(stored, util::GetSpecialFolderPath(util::CSIDL_MYMUSIC));
  if (dir.isEmpty() || !QFileInfo(dir).isDir())
    dir = QDir::homePath() + u'/';
  return dir;
}

} // namespace

QString TForm1_TW::IniFileName() const {
  return FPaths.TempDir + QLatin1String(settings::kIniFileName);
}

bool TForm1_TW::LoadIni() {
  settings::TIniFile ini(IniFileName());
  if (!ini.Load())
    return false; // unreadable: nothing is applied, the defaults stay

  // Only a window stored as normal opens normal; one closed while
  // minimised opens maximised.
  if (mainform::IsNormalWindowState(ReadIniKey(ini, mainform::WindowState)))
    setWindowState(windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
  else
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
  const int heightPx = ReadIniKey(ini, mainform::Height);
  if (mainform::IsAppliedWindowSize(heightPx))
    resize(width(), heightPx);
  const int widthPx = ReadIniKey(ini, mainform::Width);
  if (mainform::IsAppliedWindowSize(widthPx))
    resize(widthPx, height());

  AktFont.CharSet = mainform::FontCharSetFromIni(ReadIniKey(ini, mainform::FontCharSet));
  AktFont.Color = static_cast<uint32_t>(ReadIniKey(ini, mainform::FontColor));
  AktFont.Name = ReadIniKey(ini, mainform::FontName);
  AktFont.Size = ReadIniKey(ini, mainform::FontSize);
  AktFont.Bold = mainform::IsBoldFontStyle(ReadIniKey(ini, mainform::FontStyle));
  AktBackColor = static_cast<uint32_t>(ReadIniKey(ini, mainform::BackColor));

  TbVolumeP->setValue(mainform::LimitVolume(ReadIniKey(ini, mainform::PlayVolume)));
  // Opening the recording device later replaces it by that input's volume.
  TbVolumeR->setValue(mainform::LimitVolume(ReadIniKey(ini, mainform::RecordVolume)));

  SaveDialog1.InitialDir = InitialDirFromIni(ReadIniKey(ini, mainform::InitialDir));
  SaveDialog1.FilterIndex = ReadIniKey(ini, mainform::FilterIndex);

  // The timed recording's switch is not stored: it is off after a start.
  dialogs::TAufnahmedauerSettings &timed = AufnahmedauerSettings;
  timed.Aktiv = false;
  timed.Seconds = aufnahmedauer::LimitSeconds(ReadIniKey(ini, aufnahmedauer::Seconds));
  timed.SaveFileS = ReadIniKey(ini, aufnahmedauer::SaveFileS);
  // The default file name lies in the save dialog's folder set above.
  timed.FilterIndex = aufnahmedauer::LimitFilterIndex(ReadIniKey(ini, aufnahmedauer::FilterIndex));
  timed.Filename = aufnahmedauer::TimedRecordingFileName(ReadIniKey(ini, aufnahmedauer::Filename),
                                                         SaveDialog1.InitialDir, timed.FilterIndex);
  timed.AppendFileS = ReadIniKey(ini, aufnahmedauer::AppendFileS);
  timed.CloseProgS = ReadIniKey(ini, aufnahmedauer::CloseProgS);
  ReadLevelSettings(ini);

  SchriftartZuweisen();
  return true;
}

bool TForm1_TW::SaveIni() {
  settings::TIniFile ini(IniFileName());
  // Keys and sections of others, and the file's encoding, are kept.
  if (!ini.Load())
    return false;

  const int state = isMinimized()   ? mainform::kWindowStateMinimized
                    : isMaximized() ? mainform::kWindowStateMaximized
                                    : mainform::kWindowStateNormal;
  WriteIniKey(ini, mainform::WindowState, state);
  WriteIniKey(ini, mainform::Height, height());
  WriteIniKey(ini, mainform::Width, width());
  WriteIniKey(ini, mainform::PlayVolume, TbVolumeP->value());
  WriteIniKey(ini, mainform::RecordVolume, TbVolumeR->value());
  WriteIniKey(ini, mainform::InitialDir, SaveDialog1.InitialDir);
  WriteIniKey(ini, mainform::FilterIndex, SaveDialog1.FilterIndex);
  WriteIniKey(ini, mainform::BackColor, static_cast<int>(AktBackColor));
  WriteIniKey(ini, mainform::FontName, AktFont.Name);
  WriteIniKey(ini, mainform::FontSize, AktFont.Size);
  WriteIniKey(ini, mainform::FontColor, static_cast<int>(AktFont.Color));
  WriteIniKey(ini, mainform::FontCharSet, AktFont.CharSet);
  WriteIniKey(ini, mainform::FontStyle, mainform::FontStyleToIni(AktFont.Bold));

  const dialogs::TAufnahmedauerSettings &timed = AufnahmedauerSettings;
  WriteIniKey(ini, aufnahmedauer::Seconds, static_cast<int>(timed.Seconds));
  WriteIniKey(ini, aufnahmedauer::SaveFileS, timed.SaveFileS);
  WriteIniKey(ini, aufnahmedauer::Filename, timed.Filename);
  WriteIniKey(ini, aufnahmedauer::FilterIndex, timed.FilterIndex);
  WriteIniKey(ini, aufnahmedauer::AppendFileS, timed.AppendFileS);
  WriteIniKey(ini, aufnahmedauer::CloseProgS, timed.CloseProgS);
  WriteLevelSettings(ini);
  return ini.Store();
}

void LoadSettingsAtStart(TForm1_TW &form) {
  if (form.LoadIni())
    return;
  // A file that cannot be read would be refused at every end, and asked
  // about every time: it is kept aside, and this run starts as the first
  // one did.  Said once, with the name it is kept under.
  const QString aside = settings::SetAsideUnreadableFile(form.IniFileName(), QDate::currentDate());
  if (aside.isEmpty() || !form.LoadIni()) {
    util::ShowError(&form, QStringLiteral("Fehler beim Laden der Einstellungen!"));
    return;
  }
  util::ShowMessage(&form,
                    QStringLiteral("Die Einstellungen in \"%1\" konnten nicht gelesen werden.\r"
                                   "Die Datei wurde als \"%2\" aufgehoben; Tonwiege beginnt mit "
                                   "den Standardeinstellungen.")
                        .arg(form.IniFileName(), QFileInfo(aside).fileName()),
                    util::MsgKind::Warning);
}

} // namespace tw::app
