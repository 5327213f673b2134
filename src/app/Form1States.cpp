// Command states and the status bar.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace tw::app {

namespace {

bool RecordingPresent(const files::FileStream *wave, TAudioState state) {
  return wave && (state == TAudioState::arsRecording || wave->Size() >= 44);
}

void SetTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}

} // namespace

void TForm1_TW::UpdateControlStates() {
  const bool haveInputs = SoundcardsR && SoundcardsR->Count() > 0;
  const bool haveOutputs = SoundcardsP && SoundcardsP->Count() > 0;
  const bool recordPossible = haveInputs && CbInput->currentIndex() >= 0;
  const bool playPossible = haveOutputs && CbOutput->currentIndex() >= 0;
  const bool present = RecordingPresent(WaveStream.get(), FAudioState);
  bool devices = false;
  switch (FAudioState) {
  case TAudioState::arsRecording:
    BtnRecord->setText(QStringLiteral("Stoppen"));
    BtnRecord->setEnabled(true);
    BtnPlay->setText(QStringLiteral("Wiedergabe"));
    BtnPlay->setEnabled(false);
    BtnLeft->setEnabled(false);
    BtnRight->setEnabled(false);
    BtnSave->setEnabled(false);
    break;
  case TAudioState::arsPlaying:
    BtnRecord->setText(QStringLiteral("Aufnahme"));
    BtnRecord->setEnabled(false);
    BtnPlay->setText(QStringLiteral("Stoppen"));
    BtnPlay->setEnabled(true);
    BtnLeft->setEnabled(true);
    BtnRight->setEnabled(true);
    BtnSave->setEnabled(present);
    break;
  case TAudioState::arsIdle:
    BtnRecord->setText(QStringLiteral("Aufnahme"));
    BtnRecord->setEnabled(recordPossible);
    BtnPlay->setText(QStringLiteral("Wiedergabe"));
    BtnPlay->setEnabled(playPossible && present && FPlayStream);
    BtnLeft->setEnabled(false);
    BtnRight->setEnabled(false);
    BtnSave->setEnabled(present);
    devices = true;
    break;
  }
  UpdateInputEnable(devices);
  UpdateOutputEnable(devices);
  MM_D_Save->setEnabled(BtnSave->isEnabled());
  UpdateVolumeREnable();
  UpdateVolumePEnable();
  LevelStateChanged();
}

void TForm1_TW::UpdateInputEnable(bool enabled) {
  CbInput->setEnabled(enabled);
  LblInputText->setEnabled(enabled);
  LblInputTyp->setEnabled(enabled);
}

void TForm1_TW::UpdateOutputEnable(bool enabled) {
  CbOutput->setEnabled(enabled);
  LblOutputText->setEnabled(enabled);
  LblOutputTyp->setEnabled(enabled);
}

void TForm1_TW::UpdateVolumeREnable() {
  const bool enabled =
      FAudioState != TAudioState::arsPlaying && SoundcardsR && SoundcardsR->Count() > 0;
  LblVolumeRText->setEnabled(enabled);
  for (QWidget *w : {static_cast<QWidget *>(TbVolumeR), static_cast<QWidget *>(LblVolumeRProzent),
                     static_cast<QWidget *>(CBoxEcho), static_cast<QWidget *>(CBoxHall)})
    w->setEnabled(LblVolumeRText->isEnabled());
  MM_DateiClick();
  MM_SteuerungClick();
  UpdateStatusBar(0);
}

void TForm1_TW::UpdateVolumePEnable() {
  const bool enabled =
      FAudioState != TAudioState::arsRecording && SoundcardsP && SoundcardsP->Count() > 0;
  LblVolumePText->setEnabled(enabled);
  TbVolumeP->setEnabled(LblVolumePText->isEnabled());
  LblVolumePProzent->setEnabled(LblVolumePText->isEnabled());
  MM_DateiClick();
  MM_SteuerungClick();
  UpdateStatusBar(0);
}

void TForm1_TW::UpdateStatusBar(int) {
  if (!StatusPanel0 || !MM_S_Record || !MM_S_Play || !MM_D_Save || !MM_S_Aufnahmedauer)
    return; // still being created
  const QString record = util::ShortCutToText(ItemShortCut(MM_S_Record));
  const QString play = util::ShortCutToText(ItemShortCut(MM_S_Play));
  const QString save = util::ShortCutToText(ItemShortCut(MM_D_Save));
  const QString duration = util::ShortCutToText(ItemShortCut(MM_S_Aufnahmedauer));
  QString text;
  if (!SoundcardsR || SoundcardsR->Count() == 0)
    text = QStringLiteral("Keine Aufnahmegeräte vorhanden!");
  else if (FAudioState == TAudioState::arsRecording && !FSpaceWarning.isEmpty())
    text = QStringLiteral("%1; %2=Aufnahme stoppen").arg(FSpaceWarning, record);
  else if (FAudioState == TAudioState::arsRecording)
    text = QStringLiteral("%1=Aufnahme stoppen").arg(record);
  else if (FAudioState == TAudioState::arsPlaying)
    text = QStringLiteral("%1=Wiedergabe stoppen").arg(play);
  else if (BtnPlay->isEnabled() && BtnSave->isEnabled())
    text = QStringLiteral("%1=Wiedergabe starten; %2=Speichern").arg(play, save);
  else if (BtnPlay->isEnabled())
    text = QStringLiteral("%1=Wiedergabe starten; %2=Aufnahme starten").arg(play, record);
  else
    text = QStringLiteral("%1=Aufnahme starten; %2=Aufnahmedauer wählen").arg(record, duration);
  SetTextIfChanged(StatusPanel0, text);
  SetTextIfChanged(StatusPanel1, TimedRecordingPanelText());
}

} // namespace tw::app
