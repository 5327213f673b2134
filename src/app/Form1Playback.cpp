// Playback of the recording, the volume controls and the position timer.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"
#include "base/WavHeader.h"
#include "util/MessageBox.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace tw::app {

using namespace tw::audio;
using util::ShowError;

namespace {
void SetTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}
} // namespace

void TForm1_TW::SetAudioState(TAudioState state) {
  FAudioState = state;
  UpdateControlStates();
}

void TForm1_TW::StartPlaying() {
  if (FAudioState != TAudioState::arsIdle || FPlayStream == 0 || !WaveStream ||
      WaveStream->Size() == 0)
    return;
  TimerCbInputChange->stop();
  TimerCbOutputChange->stop();
  FPlayGeneration = NextGeneration(FPlayGeneration);
  RelayWindow *relay = FRelayWindow.get();

  FPlaySyncEndHandle = FEngine->ChannelSetSync(
      FPlayStream, BASS_SYNC_END, 0,
      [relay](HSYNC, HCHANNEL channel, uint32_t, uint32_t user) {
        relay->Post(WM_PLAY_END, channel, static_cast<intptr_t>(user));
      },
      FPlayGeneration);
  if (FPlaySyncEndHandle == 0) {
    ShowError(this, QStringLiteral("Die Wiedergabeüberwachung konnte nicht gestartet werden!"));
    return;
  }
  FPlayDeviceFailSyncHandle = FEngine->ChannelSetSync(
      FPlayStream, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0,
      [relay](HSYNC, HCHANNEL channel, uint32_t, uint32_t user) {
        relay->Post(WM_PLAY_DEVICE_FAIL, channel, static_cast<intptr_t>(user));
      },
      FPlayGeneration);
  if (FPlayDeviceFailSyncHandle == 0) {
    FEngine->ChannelRemoveSync(FPlayStream, FPlaySyncEndHandle);
    FPlaySyncEndHandle = 0;
    ShowError(this, QStringLiteral(
                        "Die Überwachung des Wiedergabegeräts konnte nicht gestartet werden!"));
    return;
  }
  if (!FEngine->ChannelPlay(FPlayStream, true)) {
    FEngine->ChannelRemoveSync(FPlayStream, FPlaySyncEndHandle);
    FEngine->ChannelRemoveSync(FPlayStream, FPlayDeviceFailSyncHandle);
    FPlaySyncEndHandle = FPlayDeviceFailSyncHandle = 0;
    ShowError(this, QStringLiteral("Die Wiedergabe konnte nicht gestartet werden!"));
    UpdateSoundcards();
    return;
  }
  TimerPos->start();
  TimerCtiHint->start();
  SetAudioState(TAudioState::arsPlaying);
  FocusIfPossible(BtnPlay);
}

void TForm1_TW::StopPlaying() {
  if (FPlayStream == 0)
    return;
  for (HSYNC *sync : {&FPlaySyncEndHandle, &FPlayDeviceFailSyncHandle}) {
    if (*sync != 0) {
      FEngine->ChannelRemoveSync(FPlayStream, *sync);
      *sync = 0;
    }
  }
  FEngine->ChannelStop(FPlayStream);
  TimerPos->stop();
  TimerCtiHint->stop();
  ShowIdleAfterStop();
}

void TForm1_TW::BtnPlayClick() {
  if (FAudioState == TAudioState::arsIdle)
    StartPlaying();
  else if (FAudioState == TAudioState::arsPlaying)
    StopPlaying();
}

void TForm1_TW::BtnLeftRightClick(int tag) {
  if (FPlayStream == 0 || FAudioState != TAudioState::arsPlaying)
    return;
  const double length = FEngine->ChannelBytes2Seconds(
      FPlayStream, FEngine->ChannelGetLength(FPlayStream, BASS_POS_BYTE));
  double position = FEngine->ChannelBytes2Seconds(
      FPlayStream, FEngine->ChannelGetPosition(FPlayStream, BASS_POS_BYTE));
  if (tag == 1) {
    position -= 15;
  } else {
    position += 15;
    if (position > length)
      position = length - 3;
  }
  if (position < 0)
    position = 0;
  FEngine->ChannelSetPosition(FPlayStream, FEngine->ChannelSeconds2Bytes(FPlayStream, position),
                              BASS_POS_BYTE);
}

void TForm1_TW::TbVolumeChange(QSlider *sender) {
  const int position = sender->value();
  if (sender == TbVolumeR) {
    FEngine->RecordSetInput(InputNr, 0, position / 100.0f);
    LblVolumeRProzent->setText(QStringLiteral("%1%").arg(position));
  } else {
    if (FPlayStream != 0)
      FEngine->ChannelSetAttribute(FPlayStream, BASS_ATTRIB_VOL, position / 100.0f);
    LblVolumePProzent->setText(QStringLiteral("%1%").arg(position));
  }
}

void TForm1_TW::MM_S_PlayLauterLeiserClick(int tag) {
  TbVolumeP->setValue(TbVolumeP->value() + (tag == 1 ? 2 : -2));
}

void TForm1_TW::TimerPosTimer() {
  if (IsClosing || !WaveStream)
    return;
  if (FAudioState == TAudioState::arsRecording) {
    const int sek = GetAktRecordSek();
    const int64_t bytes = int64_t(FRecordTarget.RecordedDataBytes.load()) + base::kWavHeaderBytes;
    SetTextIfChanged(LblPos,
                     QStringLiteral("%1 (%2)").arg(DurationToStr(sek), SizeToStr(bytes)));
  } else {
    const int64_t size = WaveStream->Size();
    if (size <= 0)
      return;
    int64_t length = 0;
    if (FPlayStream != 0)
      length = static_cast<int64_t>(FEngine->ChannelBytes2Seconds(
          FPlayStream, FEngine->ChannelGetLength(FPlayStream, BASS_POS_BYTE)));
    if (FAudioState == TAudioState::arsPlaying && FPlayStream != 0) {
      const auto position = static_cast<int64_t>(FEngine->ChannelBytes2Seconds(
          FPlayStream, FEngine->ChannelGetPosition(FPlayStream, BASS_POS_BYTE)));
      SetTextIfChanged(LblPos, QStringLiteral("%1 / %2 (%3)")
                                   .arg(DurationToStr(position), DurationToStr(length),
                                        SizeToStr(size)));
    } else {
      SetTextIfChanged(LblPos,
                       QStringLiteral("%1 (%2)").arg(DurationToStr(length), SizeToStr(size)));
    }
  }
  if (FAudioState != TAudioState::arsRecording)
    return;

  // The encoder must live as long as the recording; a dead one leaves only
  // the WAV recording worth keeping.
  if (FEncoderHandle != 0 && FEngine->Encode_IsActive(FEncoderHandle) == 0) {
    FMp3Valid = false;
    StopRecording();
    DeleteTempMp3();
    SaveDialog1.FilterIndex = 1; // only the WAV recording is left
    ShowError(this, QStringLiteral("Der MP3-Konverter wurde während der Aufnahme unerwartet "
                                   "beendet!\rDie Aufnahme wurde beendet. Die vorhandene "
                                   "WAV-Aufnahme kann gespeichert werden."));
    return;
  }
  if (GetAktRecordSek() >= MaxRecordSeconds)
    StopRecording();
}

void TForm1_TW::TimerCtiHintTimer() {
  // The tray icon's tooltip follows the time display while the window is
  // hidden; there is no tray icon yet.
}

} // namespace tw::app
