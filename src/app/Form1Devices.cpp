// Opening the chosen recording and playback devices, and refreshing the
// device lists when devices come and go.

#include "app/Form1_TW.h"

#include "util/MessageBox.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <cmath>

namespace tw::app {

using namespace tw::audio;
using util::ShowError;

namespace {

QString InputTypeText(uint32_t type) {
  switch (type & BASS_INPUT_TYPE_MASK) {
  case BASS_INPUT_TYPE_DIGITAL:
    return QStringLiteral("Digital");
  case BASS_INPUT_TYPE_LINE:
    return QStringLiteral("Line-In");
  case BASS_INPUT_TYPE_MIC:
    return QStringLiteral("Mikrofon");
  case BASS_INPUT_TYPE_SYNTH:
    return QStringLiteral("Midi-Synth");
  case BASS_INPUT_TYPE_CD:
    return QStringLiteral("Analog-CD");
  case BASS_INPUT_TYPE_PHONE:
    return QStringLiteral("Telefon");
  case BASS_INPUT_TYPE_SPEAKER:
    return QStringLiteral("PC-Lautsprecher");
  case BASS_INPUT_TYPE_WAVE:
    return QStringLiteral("WAVE/PCM");
  case BASS_INPUT_TYPE_AUX:
    return QStringLiteral("AUX");
  case BASS_INPUT_TYPE_ANALOG:
    return QStringLiteral("Analog");
  default:
    return QStringLiteral("Unbekannt");
  }
}

// Rebuilds `box` from `cards`, keeping the selected device when it is still
// listed, else selecting the standard device (or the first).
void RebuildList(QComboBox *box, const TSoundcards &cards) {
  // The selected device's name is taken before the list is cleared; with nothing selected it stays
  // empty and matches no entry.
  const QString remembered = box->currentIndex() >= 0 ? box->currentText() : QString();
  int noted = -1;
  {
    // No signal of the list fires while it is rebuilt, so emptying and refilling it does not
    // reopen a device.
    const QSignalBlocker blocker(box);
    box->clear();
    for (int i = 0; i < cards.Count(); ++i) {
      box->addItem(cards.DeviceName(i));
      // With two devices of the same name, the later one is selected.
      if (!remembered.isEmpty() && remembered == cards.DeviceName(i))
        noted = i;
    }
    if (box->count() > 0) {
      box->setCurrentIndex(noted >= 0 ? noted : cards.StandardDeviceIndex());
      // A standard index that names no entry leaves no selection, so the first entry is taken
      // instead.
      if (box->currentIndex() < 0)
        box->setCurrentIndex(0);
    }
  }
}

} // namespace

void TForm1_TW::UpdateSoundcards() {
  // A refresh run by hand also cancels one still waiting on the timer.
  TimerSoundcards->stop();
  if (IsClosing)
    return;
  // Only a list the user can use is rebuilt, and the device is then reopened without an error box.
  if (CbInput->isEnabled() && SoundcardsR->LoadSoundcards(false)) {
    RebuildList(CbInput, *SoundcardsR);
    CbInputChange2();
  }
  if (CbOutput->isEnabled() && SoundcardsP->LoadSoundcards(false)) {
    RebuildList(CbOutput, *SoundcardsP);
    CbOutputChange2(false);
  }
  UpdateControlStates();
}

void TForm1_TW::CbInputChange2() {
  // The old recording device is freed first, so with no valid entry nothing stays open.
  FEngine->RecordFree();
  const int index = CbInput->currentIndex();
  if (SoundcardsR && index >= 0 && index < SoundcardsR->Count()) {
    const uint32_t device = SoundcardsR->GetDevice(index).Device;
    if (FEngine->RecordInit(static_cast<int>(device))) {
      FEngine->RecordSetDevice(device);
      // Every input is switched off, counting up until RecordSetInput fails past the last one; -1
      // leaves each input's volume as it is. Then only InputNr is switched on.
      for (int i = 0; FEngine->RecordSetInput(i, BASS_INPUT_OFF, -1); ++i) {
      }
      FEngine->RecordSetInput(InputNr, BASS_INPUT_ON, -1);
      UpdateInputInfo();
    } else {
      LblInputTyp->setText(QStringLiteral("Typ: Aufnahmegerät nicht verfügbar"));
    }
  } else {
    LblInputTyp->setText(QStringLiteral("Typ: Kein Aufnahmegerät"));
  }
  UpdateControlStates();
}

void TForm1_TW::UpdateInputInfo() {
  float volume = 0;
  const uint32_t r = FEngine->RecordGetInput(InputNr, &volume);
  if (r == kInputError) {
    LblInputTyp->setText(QStringLiteral("Typ: Unbekannt"));
  } else {
    // Rounds halves to even, as the position is meant to be shown.
    TbVolumeR->setValue(static_cast<int>(std::nearbyint(volume * 100.0f)));
    // The slider clamps to 0..100, so the percentage shows the value it actually took.
    LblVolumeRProzent->setText(QStringLiteral("%1%").arg(TbVolumeR->value()));
    LblInputTyp->setText(QStringLiteral("Typ: %1").arg(InputTypeText(r)));
  }
  UpdateStatusBar(0);
}

void TForm1_TW::CbOutputChange2(bool aMsg) {
  // The stream goes before the engine, while the device it plays on is still open.
  FPlayStream.reset();
  FEngine->Free();
  const int index = CbOutput->currentIndex();
  if (!SoundcardsP || index < 0 || index >= SoundcardsP->Count()) {
    UpdateControlStates();
    return;
  }
  const uint32_t device = SoundcardsP->GetDevice(index).Device;
  if (!FEngine->Init(static_cast<int>(device), kSampleRate, 0)) {
    // Only a choice by the user (aMsg) shows a box; the refreshes and the second pass stay silent.
    if (aMsg)
      ShowError(this, QStringLiteral("Das Wiedergabegerät konnte nicht initialisiert werden!"));
    UpdateControlStates();
    return;
  }
  FEngine->SetDevice(device);
  // Without a recording the device is open but there is nothing to play.
  if (!WaveStream || WaveStream->Size() == 0) {
    UpdateControlStates();
    return;
  }
  FPlayStream.CreateFromFile(*FEngine, FPaths.TempWavFile.toStdString(), BASS_UNICODE);
  // The time display and the tray hint are refreshed at once for the new stream.
  TimerPosTimer();
  TimerCtiHintTimer();
  if (FPlayStream) {
    // The slider's 0..100 becomes BASS's 0..1 volume, e.g. 75 gives 0.75.
    FEngine->ChannelSetAttribute(FPlayStream.get(), BASS_ATTRIB_VOL, TbVolumeP->value() / 100.0f);
    UpdateVolumePEnable();
  } else if (aMsg) {
    ShowError(this, QStringLiteral("Es konnte kein Wiedergabestream erstellt werden!"));
  }
  UpdateControlStates();
}

} // namespace tw::app
