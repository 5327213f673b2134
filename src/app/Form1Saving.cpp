// Saving the recording as a new file or appended to an existing one.

#include "app/Form1_TW.h"

#include "app/InstanceGuard.h"
#include "base/WavChunks.h"
#include "files/VkWave.h"
#include "util/ErrorText.h"
#include "util/MessageBox.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace tw::app {

using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;
using util::ShowError;
using util::ShowMessage;

namespace {

// Only a recording with a complete header is worth a file: the empty stream
// of a start that failed would replace the target with nothing.
bool HoldsCompleteWav(const files::FileStream *wave) {
  if (!wave || !wave->IsOpen())
    return false;
  const base::WavScan scan = base::ScanWav(base::FdSource(wave->Fd(), wave->Size()));
  return scan.problem == base::WavProblem::None && !scan.DataTruncated();
}

bool SameFile(const struct stat &a, const struct stat &b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

QString TemporaryFileMessage(const QString &fileName) {
  return QStringLiteral("Die Datei \"%1\" ist eine temporäre Datei des Tonwiege!\rSie kann "
                        "nicht als Ziel gewählt werden.")
      .arg(fileName);
}

} // namespace

bool TForm1_TW::SaveFile(const QString &aFilename, int aFilterIndex, bool aAppendFileS) {
  const bool asWav = aFilterIndex == 1;
  // Right after a stop the encoder may still be finishing the MP3 file.
  if (!asWav)
    WaitForEncoderEnd();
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
  bool ok = false;
  std::string ownMessage;
  int error = 0; // why the system refused, when it did
  if (IsTemporaryFile(aFilename)) {
    // Replacing it would part the open recording from its name: recording
    // and playback would then use different files.
    ownMessage = TemporaryFileMessage(aFilename).toStdString();
  } else if (asWav && !HoldsCompleteWav(WaveStream.get())) {
    // nothing to save: reported as the failure it is
  } else if (append) {
    const files::AppendResult result =
        asWav ? files::AppendWavFile(WaveStream.get(), target)
              : files::AppendMp3File(FPaths.TempMp3File.toStdString(), target);
    ok = files::Succeeded(result);
    if (!ok)
      ownMessage = files::AppendMessage(result, target);
    // Only writing, the temporary file and the move fail for a reason of the
    // system's; the other results say their reason themselves.
    if (result == files::AppendResult::WriteFailed ||
        result == files::AppendResult::TempFileFailed || result == files::AppendResult::MoveFailed)
      error = errno;
  } else {
    ok = asWav ? files::SaveStreamSafely(WaveStream.get(), target)
               : files::SaveFileSafely(FPaths.TempMp3File.toStdString(), target);
    error = ok ? 0 : errno;
  }
  if (!ok) {
    if (!ownMessage.empty())
      ShowError(this, QString::fromStdString(ownMessage));
    ShowError(this, util::WithReason(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert "
                                                    "werden!")
                                         .arg(aFilename),
                                     util::ErrnoReason(error)));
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

bool TForm1_TW::IsTemporaryFile(const QString &fileName) const {
  struct stat target {};
  if (::stat(QFile::encodeName(fileName).constData(), &target) != 0)
    return false; // a file that is not there yet is none of ours
  struct stat own {};
  if (WaveStream && WaveStream->IsOpen() && ::fstat(WaveStream->Fd(), &own) == 0 &&
      SameFile(target, own))
    return true;
  for (const QString &file : {FPaths.TempWavFile, FPaths.TempMp3File, FolderLockFile(FPaths)})
    if (::stat(QFile::encodeName(file).constData(), &own) == 0 && SameFile(target, own))
      return true;
  return false;
}

void TForm1_TW::BtnSaveClick() {
  AppendFileS = false;
  // A name to save under with one key: when the recording was made.
  SaveDialog1.SuggestedName =
      FRecordStartTime.isValid() ? QStringLiteral("Aufnahme ") +
                                       FRecordStartTime.toString(QStringLiteral("yyyy-MM-dd HH-mm"))
                                 : QString();
  if (!SaveDialog1.Execute(this))
    return;
  SaveFile(SaveDialog1.FileName, SaveDialog1.FilterIndex, AppendFileS);
}

bool TForm1_TW::SaveDialog1CanClose(const QString &fileName) {
  if (!QFileInfo::exists(fileName))
    return true;
  // The question belongs to the open save dialog.
  QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  if (IsTemporaryFile(fileName)) {
    ShowMessage(owner, TemporaryFileMessage(fileName), MsgKind::Warning);
    return false; // the dialog stays open for another choice
  }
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
