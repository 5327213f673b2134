// Saving the recording as a new file or appended to an existing one.

#include "app/Form1_TW.h"

#include "files/VkWave.h"
#include "util/MessageBox.h"

#include <QApplication>
#include <QFileInfo>

namespace tw::app {

using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;
using util::ShowError;
using util::ShowMessage;

bool TForm1_TW::SaveFile(const QString &aFilename, int aFilterIndex, bool aAppendFileS) {
  const bool asWav = aFilterIndex == 1;
  // A recording left by an earlier run gets its MP3 now, from the WAV file.
  if (!asWav && !FMp3Valid && FMp3FromWav && !IsClosing &&
      EncodeMp3FromWav() == TMp3Encoding::Cancelled)
    return false;
  if (!asWav && (!FMp3Valid || !QFileInfo::exists(FPaths.TempMp3File))) {
    ShowError(this, QStringLiteral("Die MP3-Aufnahme ist nicht vollständig und kann nicht "
                                   "gespeichert werden!\rBitte speichern Sie die Aufnahme im "
                                   "WAV-Format."));
    return false;
  }
  const std::string target = aFilename.toStdString();
  const bool append = aAppendFileS && QFileInfo::exists(aFilename);
  bool ok;
  std::string ownMessage;
  if (append) {
    const files::AppendResult result =
        asWav ? files::AppendWavFile(WaveStream.get(), target)
              : files::AppendMp3File(FPaths.TempMp3File.toStdString(), target);
    ok = files::Succeeded(result);
    if (!ok)
      ownMessage = files::AppendMessage(result, target);
  } else {
    ok = asWav ? files::SaveStreamSafely(WaveStream.get(), target)
               : files::SaveFileSafely(FPaths.TempMp3File.toStdString(), target);
  }
  if (!ok) {
    if (!ownMessage.empty())
      ShowError(this, QString::fromStdString(ownMessage));
    ShowError(this, QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden!")
                        .arg(aFilename));
    return false;
  }
  const QFileInfo saved(aFilename);
  SaveDialog1.InitialDir = saved.absolutePath() + u'/';
  SaveDialog1.FileName = saved.fileName();
  SaveDialog1.FilterIndex = aFilterIndex;
  IsModified = false;
  UpdateControlStates();
  UpdateStatusBar(0);
  Speak(QStringLiteral("Gespeichert: %1").arg(saved.fileName()));
  return true;
}

void TForm1_TW::BtnSaveClick() {
  AppendFileS = false;
  if (!SaveDialog1.Execute(this))
    return;
  SaveFile(SaveDialog1.FileName, SaveDialog1.FilterIndex, AppendFileS);
}

bool TForm1_TW::SaveDialog1CanClose(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return true;
  // The question belongs to the open save dialog.
  QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  switch (ShowMessage(owner,
                      QStringLiteral("Die Datei \"%1\" existiert bereits!\rSoll an die bestehende "
                                     "Datei angehängt werden?\rJa=Anhängen; Nein=Überschreiben; "
                                     "Abbrechen=Keine Aktion")
                          .arg(fileName),
                      MsgKind::Question, MsgButtons::YesNoCancel)) {
  case MsgResult::Yes:
    AppendFileS = true;
    return true;
  case MsgResult::No:
    AppendFileS = false;
    return true;
  default:
    return false; // the dialog stays open for another choice
  }
}

} // namespace tw::app
