// Recording into the temporary WAV file and, through the encoder, the
// temporary MP3 file; the audio message table.

#include "app/Form1_TW.h"

#include "app/LevelMeterBar.h"
#include "app/RecordingWakeup.h"

#include "audio/DurationText.h"
#include "base/PosixIo.h"
#include "base/WavHeader.h"
#include "util/ErrorText.h"
#include "util/MessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>

namespace tw::app {

using namespace tw::audio;
using util::MsgButtons;
using util::MsgKind;
using util::MsgResult;
using util::ShowError;
using util::ShowMessage;

namespace {

// The loudest sample of a buffer of 16-bit samples, linear (1.0 = full
// scale), as the engine's level meter measures it.
float BufferPeak(const void *buffer, uint32_t bytes) {
  const auto *samples = static_cast<const int16_t *>(buffer);
  const size_t count = bytes / sizeof(int16_t);
  int32_t loudest = 0;
  for (size_t i = 0; i < count; ++i)
    loudest = std::max(loudest, std::abs(static_cast<int32_t>(samples[i])));
  return static_cast<float>(loudest) / 32768.0f;
}

// Runs on the engine's recording thread: one write and one atomic add per
// buffer, a pass over it for the level, nothing allocated.
bool RecordProc(TRecordTarget &target, HRECORD handle, const void *buffer, uint32_t length,
                uint32_t user) {
  files::FileStream *stream = target.WaveStream;
  if (!stream)
    return false;
  // Only this thread adds to the counter, so what is left is exact here.
  const int32_t stopAt = target.StopAtBytes.load(std::memory_order_relaxed);
  uint32_t taken = length;
  bool last = false;
  if (stopAt > 0) {
    const int64_t left = std::max<int64_t>(
        int64_t(stopAt) - target.RecordedDataBytes.load(std::memory_order_relaxed), 0);
    if (left <= int64_t(length)) {
      taken = static_cast<uint32_t>(left);
      last = true;
    }
  }
  if (taken > 0 && !stream->Write(buffer, taken)) {
    target.WriteError.store(errno, std::memory_order_relaxed);
    if (target.Relay)
      target.Relay->Post(WM_RECORD_WRITE_ERROR, handle, static_cast<intptr_t>(user));
    return false;
  }
  const int32_t recorded =
      target.RecordedDataBytes.fetch_add(static_cast<int32_t>(taken), std::memory_order_relaxed) +
      static_cast<int32_t>(taken);
  if (RecordingWakeup *wakeup = target.Wakeup) {
    const float peak = BufferPeak(buffer, taken);
    target.LastPeak.store(peak, std::memory_order_relaxed);
    const int level = LevelMeterBar::DrawnLevel(peak);
    const int32_t second = recorded / static_cast<int32_t>(base::kRecordingBytesPerSecond);
    // The last buffer of a timed recording wakes it too: the window stops
    // the recording on that tick.
    if (level != target.WokenLevel || second != target.WokenSecond || last) {
      target.WokenLevel = level;
      target.WokenSecond = second;
      wakeup->Notify();
    }
  }
  return !last;
}

// Runs on an engine thread: it only posts.
EncodeNotifyProc PostOnEncodeEnd(RelayWindow *relay) {
  return [relay](HENCODE encoder, uint32_t status, uint32_t user) {
    relay->Post(status == BASS_ENCODE_NOTIFY_FREE ? WM_ENCODE_COMPLETE : WM_ENCODE_INCOMPLETE,
                encoder, static_cast<intptr_t>(user));
  };
}

// An encoder that fails to say how it ended is not waited for longer than
// this; its MP3 file then counts as incomplete.
constexpr int kEncoderEndWaitMs = 60000;

} // namespace

std::vector<std::string> LameArguments(const QString &mp3File) {
  return {"lame",
          "-s",
          std::to_string(kSampleRate),
          "-b",
          std::to_string(kMp3Bitrate),
          "-",
          mp3File.toStdString()};
}

SyncProc TForm1_TW::PostOnSync(uint32_t msg) {
  // Runs on an engine thread: it only posts.
  return [relay = FRelayWindow.get(), msg](HSYNC, HCHANNEL channel, uint32_t, uint32_t user) {
    relay->Post(msg, channel, static_cast<intptr_t>(user));
  };
}

void TForm1_TW::TruncateWave() {
  if (WaveStream) {
    WaveStream->Truncate(0);
    WaveStream->Seek(0);
  }
}

void TForm1_TW::DeleteTempMp3() {
  // The name goes, never what a link there points to.
  if (FTempFolder)
    base::RemoveOwnFile(FTempFolder.Get(), TTempPaths::kMp3Name);
}

bool TForm1_TW::CreatePrivateMp3() {
  // The encoder writes into the file it finds: made here, new, for its owner
  // alone, it keeps that mode (a file the encoder made itself would follow
  // the umask).  Whatever stands in its place and cannot go is refused.
  DeleteTempMp3();
  return FTempFolder && base::OpenOwnFile(FTempFolder.Get(), TTempPaths::kMp3Name,
                                          O_WRONLY | O_CREAT | O_EXCL, kTempFileMode);
}

bool TForm1_TW::FocusIfPossible(QWidget *widget) {
  if (!widget || !widget->isEnabled() || !widget->isVisible() ||
      widget->focusPolicy() == Qt::NoFocus || TrayIconShown())
    return false;
  widget->setFocus();
  return true;
}

void TForm1_TW::StartRecording() {
  if (FAudioState != TAudioState::arsIdle || CbInput->currentIndex() < 0 || !WaveStream ||
      IsClosing)
    return;
  // A pending second pass of a device selection must not reopen the devices
  // under the recording.
  TimerCbInputChange->stop();
  TimerCbOutputChange->stop();
  CbInputChange2();

  FMp3Valid = false;
  FFinishingEncoder = 0; // an earlier encoder's end no longer matters
  FEncoderNotified = false;
  FRecordTarget.RecordedDataBytes = 0;
  FRecordTarget.StopAtBytes = 0;
  FRecordTarget.WriteError = 0;
  FRecordTarget.LastPeak = 0.0f;
  // Anything but what a first buffer brings: it always wakes the window.
  FRecordTarget.WokenLevel = LevelMeterBar::kFloorDb - 2;
  FRecordTarget.WokenSecond = -1;
  IsModified = false;
  FKeepUnsaved = FMp3FromWav = false; // the files now hold the new recording
  DeleteTempMp3();

  if (WaveStream->Size() != 0) {
    FPlayStream.reset();
    TruncateWave();
  }
  UpdateControlStates();

  // Whatever failed, the user learns of it only once nothing is left that
  // looks like a recording: an empty file, the commands and the time display
  // brought up to date.  The box runs an event loop, and a device refresh
  // during it must not find a header to offer for saving.
  auto startFailed = [this](const QString &message) {
    TruncateWave();
    DeleteTempMp3();
    UpdateControlStates();
    LblPos->setText(QStringLiteral("%1 (%2)").arg(DurationToStr(0), SizeToStr(0)));
    ShowError(this, message);
    // The user tries again where the attempt began.
    FocusIfPossible(BtnRecord);
  };
  const QString notStarted = QStringLiteral("Aufnahme konnte nicht gestartet werden!");

  const base::WavHeaderBytes header = base::MakeRecordingWavHeader(0);
  WaveStream->Seek(0);
  if (!WaveStream->Write(header.data(), header.size())) {
    startFailed(notStarted);
    return;
  }

  FRecordGeneration = NextGeneration(FRecordGeneration);

  TRecordTarget *target = &FRecordTarget;
  if (!FRecordChannel.Start(
          *FEngine, kSampleRate, base::kRecordingChannels, BASS_RECORD_PAUSE,
          [target](HRECORD handle, const void *buffer, uint32_t length, uint32_t user) {
            return RecordProc(*target, handle, buffer, length, user);
          },
          FRecordGeneration)) {
    startFailed(notStarted);
    return;
  }

  // Stopping the channel on a failure below frees its sync and effects too.
  if (!FRecordDeviceFailSyncHandle.Set(FRecordChannel, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0,
                                       PostOnSync(WM_RECORD_DEVICE_FAIL), FRecordGeneration)) {
    FRecordChannel.reset();
    startFailed(
        QStringLiteral("Die Überwachung des Aufnahmegeräts konnte nicht gestartet werden!"));
    return;
  }

  if (!CreatePrivateMp3() ||
      !FEncoderHandle.Start(FRecordChannel, LameArguments(FPaths.TempMp3File),
                            BASS_ENCODE_AUTOFREE | BASS_UNICODE)) {
    FRecordChannel.reset();
    startFailed(QStringLiteral("Der Konverter konnte nicht gestartet werden!"));
    return;
  }

  FMp3Valid = true;
  // The encoder's end is told, not waited for: one that hangs must not
  // freeze the window when the recording stops.
  FEncoderNotified = FEngine->Encode_SetNotify(
      FEncoderHandle.get(), PostOnEncodeEnd(FRelayWindow.get()), FRecordGeneration);
  if (CBoxEcho->isChecked())
    FRecordFxEchoHandle.Set(FRecordChannel, BASS_FX_DX8_ECHO, 0);
  if (CBoxHall->isChecked())
    FRecordFxHallHandle.Set(FRecordChannel, BASS_FX_DX8_REVERB, 0);

  ApplyTimedStop();
  if (!FEngine->ChannelPlay(FRecordChannel.get(), false)) {
    FMp3Valid = false;
    FEncoderHandle.reset();
    FRecordChannel.reset();
    startFailed(notStarted);
    return;
  }

  // The time display follows the level meter's tick (FollowRecordedSecond).
  FShownRecordSek = -1;
  TimerCtiHint->start();
  FRecordStartTime = QDateTime::currentDateTime();
  IsModified = true;
  SetAudioState(TAudioState::arsRecording);
  FocusIfPossible(BtnRecord);
  Speak(QStringLiteral("Aufnahme gestartet"));
}

void TForm1_TW::StopRecording() {
  if (!FRecordChannel)
    return;
  if (!FEncoderHandle || FEngine->Encode_IsActive(FEncoderHandle.get()) == 0)
    FMp3Valid = false;

  // After this returns the recording thread no longer touches the file,
  // and after the syncer's end nothing else does.
  FRecordChannel.Stop();
  FRecordingSyncer.reset();
  // An encoder that could not finish its file leaves no MP3 to save.  One
  // whose end is told finishes in the background while the WAV file is
  // completed; if it then fails to finish (HandleAudioMessage), its MP3
  // goes too, and a save as MP3 waits for that answer.
  const HENCODE encoder = FEncoderHandle.get();
  if (!FEncoderHandle.reset())
    FMp3Valid = false;
  else if (FEncoderNotified && encoder != 0 && FMp3Valid)
    FFinishingEncoder = encoder;
  FEncoderNotified = false;
  TimerPos->stop();
  TimerCtiHint->stop();
  // The effects are taken off the channel they were set on; dropping the
  // channel's handle then drops its device-failure sync with it.
  FRecordFxEchoHandle.reset();
  FRecordFxHallHandle.reset();
  FRecordChannel.reset();

  int64_t size = WaveStream ? WaveStream->Size() : -1;
  if (size >= static_cast<int64_t>(base::kWavHeaderBytes)) {
    // A write that failed part-way (disk full) may have left part of a
    // sample frame; the file keeps whole frames only.
    const int64_t partial = (size - base::kWavHeaderBytes) % base::kRecordingBlockAlignBytes;
    if (partial != 0 && WaveStream->Truncate(static_cast<uint64_t>(size - partial)))
      size -= partial;
    base::UpdateRecordingWavSizes(WaveStream->Fd(), static_cast<uint64_t>(size));
    WaveStream->SeekToEnd();
    WaveStream->Flush();
    WaveStream->Seek(0);
  }

  if (FPlayStream.CreateFromFile(*FEngine, FPaths.TempWavFile.toStdString(), BASS_UNICODE))
    FEngine->ChannelSetAttribute(FPlayStream.get(), BASS_ATTRIB_VOL, TbVolumeP->value() / 100.0f);
  else
    ShowError(this, QStringLiteral("Es konnte kein Wiedergabestream erstellt werden!"));

  ShowIdleAfterStop();
  ConfirmRecordingStopped(size);
}

void TForm1_TW::WaitForEncoderEnd() {
  if (FFinishingEncoder == 0)
    return;
  // Only the posted messages run meanwhile; keys wait until it is over.
  QEventLoop loop;
  QElapsedTimer waited;
  waited.start();
  QTimer look;
  look.setInterval(10);
  connect(&look, &QTimer::timeout, &loop, [&] {
    if (FFinishingEncoder == 0 || waited.elapsed() >= kEncoderEndWaitMs)
      loop.quit();
  });
  look.start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (FFinishingEncoder != 0) {
    FFinishingEncoder = 0;
    FMp3Valid = false;
  }
}

void TForm1_TW::ShowIdleAfterStop() {
  SetAudioState(TAudioState::arsIdle);
  TimerPosTimer();
  TimerCtiHintTimer();
  UpdateSoundcards();
  if (!FocusIfPossible(BtnPlay))
    FocusIfPossible(BtnRecord);
}

int TForm1_TW::GetAktRecordSek() {
  if (!FRecordChannel || FAudioState != TAudioState::arsRecording)
    return 0;
  const QWORD bytes = FEngine->ChannelGetPosition(FRecordChannel.get(), BASS_POS_BYTE);
  if (bytes == kQwordError)
    return 0;
  return static_cast<int>(FEngine->ChannelBytes2Seconds(FRecordChannel.get(), bytes));
}

void TForm1_TW::BtnRecordClick() {
  switch (FAudioState) {
  case TAudioState::arsRecording:
    StopRecording();
    return;
  case TAudioState::arsPlaying:
    return;
  case TAudioState::arsIdle:
    break;
  }
  if (IsModified) {
    switch (ShowMessage(this, QStringLiteral("Soll die Aufnahme zuvor gespeichert werden?"),
                        MsgKind::Question, MsgButtons::YesNoCancel)) {
    case MsgResult::Yes:
      BtnSaveClick();
      if (IsModified)
        return;
      break;
    case MsgResult::No:
      break;
    default:
      return;
    }
  }
  StartRecording();
}

void TForm1_TW::CBoxEchoHallClick(QCheckBox *sender) {
  UpdateStatusBar(0);
  if (!FRecordChannel)
    return;
  const bool echo = sender == CBoxEcho;
  TFxHandle &effect = echo ? FRecordFxEchoHandle : FRecordFxHallHandle;
  if (!sender->isChecked())
    effect.reset();
  else if (!effect)
    effect.Set(FRecordChannel, echo ? BASS_FX_DX8_ECHO : BASS_FX_DX8_REVERB, 0);
}

void TForm1_TW::MM_S_EchoHallClick(int tag) {
  QCheckBox *box = tag == 1 ? CBoxEcho : CBoxHall;
  box->setChecked(!box->isChecked());
  box->setFocus();
  CBoxEchoHallClick(box);
}

void TForm1_TW::MM_S_RecordLauterLeiserClick(int tag) {
  TbVolumeR->setValue(TbVolumeR->value() + (tag == 1 ? 2 : -2));
  if (!TbVolumeR->hasFocus()) // the focused slider's new value is read by the screen reader
    Speak(QStringLiteral("Aufnahmelautstärke %1 Prozent").arg(TbVolumeR->value()));
}

bool TForm1_TW::HandleAudioMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  const auto generation = static_cast<uint32_t>(lParam);
  switch (msg) {
  case WM_DEVICECHANGE:
    if (wParam == DBT_DEVNODES_CHANGED) {
      TimerSoundcards->stop();
      TimerSoundcards->start();
    }
    return true;
  case WM_PLAY_END:
  case WM_PLAY_DEVICE_FAIL:
    if (FPlayStream && wParam == FPlayStream.get() && generation == FPlayGeneration &&
        FAudioState == TAudioState::arsPlaying) {
      StopPlayback(msg == WM_PLAY_END ? QStringLiteral("Wiedergabe beendet")
                                      : QStringLiteral("Wiedergabe gestoppt"));
      if (msg == WM_PLAY_DEVICE_FAIL)
        ShowError(this, QStringLiteral("Das Wiedergabegerät ist ausgefallen oder wurde "
                                       "getrennt!\rDie Wiedergabe wurde beendet."));
    }
    return true;
  case WM_ENCODE_COMPLETE:
  case WM_ENCODE_INCOMPLETE:
    if (FFinishingEncoder != 0 && wParam == FFinishingEncoder && generation == FRecordGeneration) {
      FFinishingEncoder = 0;
      if (msg == WM_ENCODE_INCOMPLETE)
        FMp3Valid = false;
    }
    return true;
  case WM_RECORD_WRITE_ERROR:
  case WM_RECORD_DEVICE_FAIL:
    if (FRecordChannel && wParam == FRecordChannel.get() && generation == FRecordGeneration &&
        FAudioState == TAudioState::arsRecording) {
      StopRecording();
      ShowError(this, msg == WM_RECORD_WRITE_ERROR
                          ? util::WithReason(QStringLiteral("Beim Schreiben der Aufnahme ist ein "
                                                            "Fehler aufgetreten!"),
                                             util::ErrnoReason(FRecordTarget.WriteError.load())) +
                                QStringLiteral("\rDie Aufnahme wurde beendet. Bitte speichern "
                                               "Sie die vorhandenen Daten.")
                          : QStringLiteral("Das Aufnahmegerät ist ausgefallen oder wurde "
                                           "getrennt!\rDie Aufnahme wurde beendet. Bitte "
                                           "speichern Sie die vorhandenen Daten."));
    }
    return true;
  default:
    return false;
  }
}

} // namespace tw::app
