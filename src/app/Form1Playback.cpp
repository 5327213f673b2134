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

#include <algorithm>
#include <cmath>

namespace tw::app {

using namespace tw::audio;
using util::ShowError;

namespace {
// The playing position moves on in small steps: the display is looked at
// this long after the next whole second is due, and never sooner than the
// minimum after the last look.
constexpr int kPosAfterSecondMs = 20;
constexpr int kPosMinIntervalMs = 50;

void SetTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}
} // namespace

void TForm1_TW::SetAudioState(TAudioState state) {
  const TAudioState previous = FAudioState;
  FAudioState = state;
  FollowRecordingState(previous);
  if (state == TAudioState::arsRecording)
    FTimedEndText.clear(); // a new timed recording counts down afresh
  UpdateControlStates();
}

void TForm1_TW::StartPlaying() {
  if (FAudioState != TAudioState::arsIdle || !FPlayStream || !WaveStream || WaveStream->Size() == 0)
    return;
  TimerCbInputChange->stop();
  TimerCbOutputChange->stop();
  FPlayGeneration = NextGeneration(FPlayGeneration);
  if (!FPlaySyncEndHandle.Set(FPlayStream, BASS_SYNC_END, 0, PostOnSync(WM_PLAY_END),
                              FPlayGeneration)) {
    ShowError(this, QStringLiteral("Die Wiedergabeüberwachung konnte nicht gestartet werden!"));
    return;
  }
  if (!FPlayDeviceFailSyncHandle.Set(FPlayStream, BASS_SYNC_DEV_FAIL | BASS_SYNC_ONETIME, 0,
                                     PostOnSync(WM_PLAY_DEVICE_FAIL), FPlayGeneration)) {
    FPlaySyncEndHandle.reset();
    ShowError(this, QStringLiteral(
                        "Die Überwachung des Wiedergabegeräts konnte nicht gestartet werden!"));
    return;
  }
  if (!FEngine->ChannelPlay(FPlayStream.get(), true)) {
    RemovePlaySyncs();
    ShowError(this, QStringLiteral("Die Wiedergabe konnte nicht gestartet werden!"));
    UpdateSoundcards();
    return;
  }
  TimerPos->start();
  TimerCtiHint->start();
  SetAudioState(TAudioState::arsPlaying);
  TimerPosTimer(); // shows the playing position and sets the next look
  FocusIfPossible(BtnPlay);
  Speak(QStringLiteral("Wiedergabe gestartet"));
}

void TForm1_TW::StopPlaying() { StopPlayback(QStringLiteral("Wiedergabe gestoppt")); }

void TForm1_TW::StopPlayback(const QString &confirmation) {
  if (!FPlayStream)
    return;
  RemovePlaySyncs();
  FEngine->ChannelStop(FPlayStream.get()); // the stream stays for the next playback
  TimerPos->stop();
  TimerCtiHint->stop();
  ShowIdleAfterStop();
  Speak(confirmation);
}

void TForm1_TW::RemovePlaySyncs() {
  FPlaySyncEndHandle.reset();
  FPlayDeviceFailSyncHandle.reset();
}

void TForm1_TW::BtnPlayClick() {
  if (FAudioState == TAudioState::arsIdle)
    StartPlaying();
  else if (FAudioState == TAudioState::arsPlaying)
    StopPlaying();
}

void TForm1_TW::BtnLeftRightClick(int tag) {
  if (!FPlayStream || FAudioState != TAudioState::arsPlaying)
    return;
  const HSTREAM stream = FPlayStream.get();
  const double length =
      FEngine->ChannelBytes2Seconds(stream, FEngine->ChannelGetLength(stream, BASS_POS_BYTE));
  double position =
      FEngine->ChannelBytes2Seconds(stream, FEngine->ChannelGetPosition(stream, BASS_POS_BYTE));
  if (tag == 1) {
    position -= 15;
  } else {
    position += 15;
    if (position > length)
      position = length - 3;
  }
  if (position < 0)
    position = 0;
  FEngine->ChannelSetPosition(stream, FEngine->ChannelSeconds2Bytes(stream, position),
                              BASS_POS_BYTE);
  TimerPosTimer(); // the new position at once, and the next look from there
  Speak(QStringLiteral("Position %1").arg(DurationToSpeech(static_cast<int64_t>(position))));
}

void TForm1_TW::TbVolumeChange(QSlider *sender) {
  const int position = sender->value();
  if (sender == TbVolumeR) {
    // After a failed start there may be no engine, yet the settings are read.
    if (FEngine)
      FEngine->RecordSetInput(InputNr, 0, position / 100.0f);
    LblVolumeRProzent->setText(QStringLiteral("%1%").arg(position));
  } else {
    if (FPlayStream)
      FEngine->ChannelSetAttribute(FPlayStream.get(), BASS_ATTRIB_VOL, position / 100.0f);
    LblVolumePProzent->setText(QStringLiteral("%1%").arg(position));
  }
}

void TForm1_TW::MM_S_PlayLauterLeiserClick(int tag) {
  TbVolumeP->setValue(TbVolumeP->value() + (tag == 1 ? 2 : -2));
  if (!TbVolumeP->hasFocus()) // the focused slider's new value is read by the screen reader
    Speak(QStringLiteral("Wiedergabelautstärke %1 Prozent").arg(TbVolumeP->value()));
}

void TForm1_TW::FollowRecordedSecond() {
  const int sek = GetAktRecordSek();
  if (sek == FShownRecordSek)
    return;
  FShownRecordSek = sek;
  TimerPosTimer();
}

void TForm1_TW::TimerPosTimer() {
  if (IsClosing || !WaveStream)
    return;
  if (FAudioState == TAudioState::arsRecording) {
    const int sek = GetAktRecordSek();
    const int64_t bytes = int64_t(FRecordTarget.RecordedDataBytes.load()) + base::kWavHeaderBytes;
    SetTextIfChanged(LblPos, QStringLiteral("%1 (%2)").arg(DurationToStr(sek), SizeToStr(bytes)));
  } else {
    const int64_t size = WaveStream->Size();
    if (size <= 0)
      return;
    const HSTREAM stream = FPlayStream.get();
    int64_t length = 0;
    if (stream != 0)
      length = static_cast<int64_t>(
          FEngine->ChannelBytes2Seconds(stream, FEngine->ChannelGetLength(stream, BASS_POS_BYTE)));
    if (FAudioState == TAudioState::arsPlaying && stream != 0) {
      const double seconds =
          FEngine->ChannelBytes2Seconds(stream, FEngine->ChannelGetPosition(stream, BASS_POS_BYTE));
      const auto position = static_cast<int64_t>(seconds);
      SetTextIfChanged(LblPos,
                       QStringLiteral("%1 / %2 (%3)")
                           .arg(DurationToStr(position), DurationToStr(length), SizeToStr(size)));
      // Next just after the shown second has passed.
      const double untilNextMs = (1.0 - (seconds - std::floor(seconds))) * 1000.0;
      TimerPos->setInterval(std::clamp(static_cast<int>(untilNextMs) + kPosAfterSecondMs,
                                       kPosMinIntervalMs, 1000 + kPosAfterSecondMs));
    } else {
      SetTextIfChanged(LblPos,
                       QStringLiteral("%1 (%2)").arg(DurationToStr(length), SizeToStr(size)));
    }
  }
  if (FAudioState != TAudioState::arsRecording)
    return;

  // The encoder must live as long as the recording; a dead one leaves only
  // the WAV recording worth keeping.
  if (FEncoderHandle && FEngine->Encode_IsActive(FEncoderHandle.get()) == 0) {
    FMp3Valid = false;
    StopRecording();
    DeleteTempMp3();
    SaveDialog1.FilterIndex = 1; // only the WAV recording is left
    ShowError(this, QStringLiteral("Der MP3-Konverter wurde während der Aufnahme unerwartet "
                                   "beendet!\rDie Aufnahme wurde beendet. Die vorhandene "
                                   "WAV-Aufnahme kann gespeichert werden."));
    return;
  }
  const int sek = GetAktRecordSek();
  if (sek >= MaxRecordSeconds)
    StopRecording(); // silently: the limit is no fault
  TimerPosTimedPart(sek);
}

} // namespace tw::app
