// Keeping a recording through a killed program, a logout or a power cut: the
// WAV header follows the recording while it is made, a terminating signal
// ends it the way a stop does, and a recording left unsaved by an earlier run
// is offered at the next start instead of being overwritten.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"
#include "audio/FileEncoder.h"
#include "base/WavHeader.h"
#include "util/ErrorText.h"
#include "util/MessageBox.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEventLoop>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace tw::app {

using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;
using util::ShowMessage;

namespace {

constexpr int kFreeSpaceCheckMs = 10000;

QTimer *MakeGuardTimer(QObject *parent, const char *name, int intervalMs) {
  auto *timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setInterval(intervalMs);
  return timer;
}

} // namespace

void TForm1_TW::CreateRecordingGuards() {
  TimerFreeSpace = MakeGuardTimer(this, "TimerFreeSpace", kFreeSpaceCheckMs);
  connect(TimerFreeSpace, &QTimer::timeout, this, [this] { CheckFreeSpace(false); });
}

void TForm1_TW::FollowRecordingState(TAudioState previous) {
  if (FAudioState == TAudioState::arsRecording && previous != TAudioState::arsRecording) {
    // The header and the disk follow the recording from its own thread: a
    // sync may take a while, and neither the window nor the recording
    // thread waits for it.
    if (WaveStream)
      FRecordingSyncer = std::make_unique<files::RecordingSyncer>(
          WaveStream->Fd(), FRecordTarget.RecordedDataBytes, files::RecordingSyncer::kHeaderRefresh,
          files::RecordingSyncer::kRefreshesPerSync, FTempFolder ? FTempFolder.Get() : -1);
    TimerFreeSpace->start();
    CheckFreeSpace(true);
  } else if (FAudioState != TAudioState::arsRecording) {
    FRecordingSyncer.reset();
    TimerFreeSpace->stop();
    FSpaceWarning.clear();
  }
}

void TForm1_TW::EndBySignal() {
  if (FEndingBySignal)
    return;
  FEndingBySignal = true;
  // Whatever is unsaved when the program ends now stays for the next start.
  FKeepUnsaved = true;
  // The close asks nothing now; closing stops a recording (header exact,
  // encoder finished) and a playback.
  close();
  if (!IsClosing)
    FormClose();
}

bool TForm1_TW::OpenTempWavFile(QString &refusal) {
  refusal.clear();
  // A link, pipe, device or foreign file in its place is never written to:
  // the file is opened only as a plain file of ours, and made ours alone.
  base::OwnOpen opened =
      base::OpenOwnFile(FTempFolder.Get(), TTempPaths::kWavName, O_RDWR | O_CREAT, kTempFileMode);
  if (!opened) {
    const QString reason = util::OwnFileReason(opened.problem, opened.error);
    refusal =
        opened.problem == base::OwnProblem::Failed || opened.problem == base::OwnProblem::Missing
            ? util::WithReason(QStringLiteral("Die temporäre Aufnahmedatei \"%1\" konnte "
                                              "nicht erstellt werden!")
                                   .arg(FPaths.TempWavFile),
                               reason)
            : util::WithReason(QStringLiteral("Die temporäre Aufnahmedatei \"%1\" ist nicht "
                                              "sicher und wird nicht benutzt!")
                                   .arg(FPaths.TempWavFile),
                               reason);
    refusal += QStringLiteral("\rDer Tonwiege wird beendet.");
    return false;
  }
  struct stat st {};
  ::fstat(opened.fd.Get(), &st);
  const base::LeftRecording left = base::InspectLeftRecording(opened.fd.Get());
  auto stream = std::make_unique<files::FileStream>();
  stream->Adopt(std::move(opened.fd), FPaths.TempWavFile.toStdString());
  auto cannotWrite = [&] {
    refusal = util::WithReason(QStringLiteral("Die temporäre Aufnahmedatei \"%1\" konnte nicht "
                                              "erstellt werden!")
                                   .arg(FPaths.TempWavFile),
                               util::ErrnoReason(errno)) +
              QStringLiteral("\rDer Tonwiege wird beendet.");
    return false;
  };
  if (left.isRecording && left.dataBytes > 0) {
    // Taken before the repair writes to the file.
    const QDateTime endedAt = QDateTime::fromSecsSinceEpoch(st.st_mtim.tv_sec);
    if (!base::RepairLeftRecording(stream->Fd()))
      return cannotWrite(); // a file that cannot be written cannot be recorded into either
    WaveStream = std::move(stream);
    OfferLeftRecording(static_cast<int64_t>(left.dataBytes), endedAt);
    return true;
  }
  // Nothing worth keeping (a new file, only a header, no recording of ours).
  if (!stream->Truncate(0))
    return cannotWrite();
  // The file's name is made durable with the recording's first sync
  // (files::RecordingSyncer), off this thread.
  WaveStream = std::move(stream);
  FTempFilesOwned = true;
  return true;
}

void TForm1_TW::OfferLeftRecording(int64_t dataBytes, const QDateTime &endedAt) {
  const int64_t seconds = dataBytes / base::kRecordingBytesPerSecond;
  // The user knows a recording by when it began.
  const QDateTime startedAt = endedAt.addSecs(-seconds);
  FRecordStartTime = startedAt; // the name the save dialog suggests
  const QString found =
      QStringLiteral("Eine nicht gespeicherte Aufnahme vom %1 %2 (%3) wurde gefunden. Möchten "
                     "Sie sie jetzt speichern?")
          .arg(startedAt.toString(QStringLiteral("dd.MM.yyyy")),
               startedAt.toString(QStringLiteral("hh:mm")), audio::DurationToStr(seconds));
  if (ShowMessage(this, found, MsgKind::Question, MsgButtons::YesNo) == MsgResult::Yes) {
    UseLeftRecording(false);
    return;
  }
  switch (
      ShowMessage(this,
                  QStringLiteral("Die gefundene Aufnahme wird sonst endgültig gelöscht!\rMöchten "
                                 "Sie sie doch speichern?\rJa=Speichern; Nein=Löschen; "
                                 "Abbrechen=Beim nächsten Start erneut fragen"),
                  MsgKind::Warning, MsgButtons::YesNoCancel)) {
  case MsgResult::Yes:
    UseLeftRecording(false);
    return;
  case MsgResult::No:
    // The user decided twice: the files start empty as on any start.
    TruncateWave();
    DeleteTempMp3();
    FTempFilesOwned = true;
    return;
  default:
    UseLeftRecording(true);
    return;
  }
}

void TForm1_TW::UseLeftRecording(bool keepForNextStart) {
  // The state after a stop: the first show opens the playback stream on the
  // file, Strg+W plays it and Strg+S saves it.  The MP3 file an earlier run
  // left may end in the middle of a frame; it is made anew when needed.
  WaveStream->Seek(0);
  IsModified = true;
  FMp3Valid = false;
  FMp3FromWav = true;
  FTempFilesOwned = true;
  FKeepUnsaved = keepForNextStart;
  FSaveLeftRecordingWhenShown = !keepForNextStart;
  if (!keepForNextStart) {
    const int64_t dataBytes =
        std::max<int64_t>(0, WaveStream->Size() - int64_t(base::kWavHeaderBytes));
    Speak(QStringLiteral("Aufnahme geladen, %1")
              .arg(audio::DurationToSpeech(dataBytes / base::kRecordingBytesPerSecond)));
  }
}

TForm1_TW::TMp3Encoding TForm1_TW::EncodeMp3FromWav() {
  const int64_t wavBytes = WaveStream ? WaveStream->Size() : -1;
  if (wavBytes <= static_cast<int64_t>(base::kWavHeaderBytes))
    return TMp3Encoding::Failed;
  // The same private file, program and settings as a recording; it reads
  // the WAV file through its standard input.
  if (!CreatePrivateMp3())
    return TMp3Encoding::Failed;
  std::unique_ptr<audio::FileEncoder> encoder = audio::FileEncoder::Start(
      LameArguments(FPaths.TempMp3File), QCoreApplication::applicationDirPath().toStdString(),
      WaveStream->Fd(), static_cast<uint64_t>(wavBytes));
  if (!encoder)
    return TMp3Encoding::Failed;

  QProgressDialog progress(QStringLiteral("Die Aufnahme wird ins MP3-Format umgewandelt. "
                                          "Esc bricht ab."),
                           QStringLiteral("Abbrechen"), 0, 100, this);
  progress.setObjectName(QStringLiteral("ProgressMp3"));
  progress.setWindowTitle(QStringLiteral("MP3-Datei erstellen"));
  progress.setWindowModality(Qt::ApplicationModal);
  progress.setAutoClose(false);
  progress.setAutoReset(false);
  progress.setMinimumDuration(0);
  progress.setValue(0);
  progress.show();

  enum class End { Running, Done, Failed, Cancelled } end = End::Running;
  QEventLoop loop;
  auto finish = [&](End how) {
    if (end == End::Running)
      end = how;
    loop.quit();
  };
  int spokenQuarters = 0;
  auto showProgress = [&](int percent) {
    if (percent > progress.value())
      progress.setValue(percent); // a modal dialog processes events here
    while (spokenQuarters < 4 && percent >= (spokenQuarters + 1) * 25) {
      ++spokenQuarters;
      Speak(QStringLiteral("%1% umgewandelt").arg(spokenQuarters * 25));
    }
  };

  auto room = std::make_unique<QSocketNotifier>(encoder->InputFd(), QSocketNotifier::Write);
  QTimer exitWatch;
  exitWatch.setInterval(20);
  bool feeding = false;
  auto feed = [&] {
    if (feeding || end != End::Running)
      return; // called again from inside the progress display
    feeding = true;
    const audio::FileEncoder::FeedResult result = encoder->Feed();
    if (result != audio::FileEncoder::FeedResult::WaitForRoom)
      room->setEnabled(false); // the input is closed now
    if (result == audio::FileEncoder::FeedResult::Failed) {
      feeding = false;
      finish(End::Failed);
      return;
    }
    if (result == audio::FileEncoder::FeedResult::AllFed)
      exitWatch.start();
    // The last quarter is spoken when the MP3 file is complete.
    showProgress(static_cast<int>(encoder->FedBytes() * 99 / encoder->SourceBytes()));
    feeding = false;
  };
  connect(room.get(), &QSocketNotifier::activated, &loop, feed);
  connect(&exitWatch, &QTimer::timeout, &loop, [&] {
    if (encoder->HasExited())
      finish(encoder->Succeeded() ? End::Done : End::Failed);
  });
  connect(&progress, &QProgressDialog::canceled, &loop, [&] { finish(End::Cancelled); });
  connect(&progress, &QDialog::rejected, &loop, [&] { finish(End::Cancelled); });
  // A loop that ends for another reason (the program is told to quit)
  // counts as a cancel.
  loop.exec();
  room.reset();
  if (end == End::Running)
    end = End::Cancelled;
  if (end == End::Done)
    showProgress(100);
  progress.hide();
  util::NotifyModalEnd();

  if (end != End::Done) {
    encoder->Cancel();
    DeleteTempMp3(); // a file cut short must never be saved
    return end == End::Cancelled ? TMp3Encoding::Cancelled : TMp3Encoding::Failed;
  }
  FMp3Valid = true;
  return TMp3Encoding::Done;
}

} // namespace tw::app
