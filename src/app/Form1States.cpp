// Command states and the status bar.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace tw::app {

namespace {

// A recording counts as present while one is running, whatever its size, or once the stream has
// reached 44 bytes; with no stream there is none.
bool RecordingPresent(const files::FileStream *wave, TAudioState state) {
  return wave && (state == TAudioState::arsRecording || wave->Size() >= 44);
}

// Sets the text only when it differs, so the frequent refreshes leave an unchanged label
// untouched.
void SetTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}

} // namespace

// Derives every control's enabled state from the audio state. While recording, only the record
// button works, as its stop. While playing, play and left/right work, and save works if a
// recording is present. When idle, record needs a chosen input; play needs a chosen output, a
// present recording and a play stream; the device lists are open as well.
void TForm1_TW::UpdateControlStates() {
  const bool haveInputs = SoundcardsR && SoundcardsR->Count() > 0;
  const bool haveOutputs = SoundcardsP && SoundcardsP->Count() > 0;
  const bool recordPossible = haveInputs && CbInput->currentIndex() >= 0;
  const bool playPossible = haveOutputs && CbOutput->currentIndex() >= 0;
  const bool present = RecordingPresent(WaveStream.get(), FAudioState);
  bool record = false;
  bool play = false;
  bool leftRight = false;
  bool save = false;
  bool devices = false;
  switch (FAudioState) {
  case TAudioState::arsRecording:
    record = true;
    break;
  case TAudioState::arsPlaying:
    play = true;
    leftRight = true;
    save = present;
    break;
  case TAudioState::arsIdle:
    record = recordPossible;
    play = playPossible && present && FPlayStream;
    save = present;
    devices = true;
    break;
  }
  BtnRecord->setText(FAudioState == TAudioState::arsRecording ? QStringLiteral("Stoppen")
                                                              : QStringLiteral("Aufnahme"));
  BtnPlay->setText(FAudioState == TAudioState::arsPlaying ? QStringLiteral("Stoppen")
                                                          : QStringLiteral("Wiedergabe"));

  // The focus leaves a control that is about to be disabled before any
  // control changes, straight for the button that acts next.
  const bool volumeR = VolumeREnabledNow();
  const bool volumeP = VolumePEnabledNow();
  // The planned state of each control, consulted before any setEnabled call, so the focus moves
  // while the old states still hold.
  const std::pair<QWidget *, bool> next[] = {
      {BtnRecord, record}, {BtnPlay, play},     {BtnLeft, leftRight}, {BtnRight, leftRight},
      {BtnSave, save},     {CbInput, devices},  {CbOutput, devices},  {TbVolumeR, volumeR},
      {CBoxEcho, volumeR}, {CBoxHall, volumeR}, {TbVolumeP, volumeP}};
  // The button that acts next: the running one's stop, or when idle play if it will be enabled,
  // else record; for example an idle form with a recording but no output prefers record.
  QWidget *preferred = FAudioState == TAudioState::arsRecording ? BtnRecord
                       : FAudioState == TAudioState::arsPlaying ? BtnPlay
                       : play                                   ? BtnPlay
                                                                : BtnRecord;
  MoveFocusOffDisabled(
      [&next](QWidget *w) {
        for (const auto &[control, enabled] : next)
          if (control == w)
            return enabled;
        // Controls outside the table keep their current state.
        return w->isEnabled();
      },
      preferred);

  BtnRecord->setEnabled(record);
  BtnPlay->setEnabled(play);
  BtnLeft->setEnabled(leftRight);
  BtnRight->setEnabled(leftRight);
  BtnSave->setEnabled(save);
  UpdateInputEnable(devices);
  UpdateOutputEnable(devices);
  // The menu's save follows the button, so it must come after the button's setEnabled.
  MM_D_Save->setEnabled(BtnSave->isEnabled());
  UpdateVolumeREnable();
  UpdateVolumePEnable();
  LevelStateChanged();
}

// Leaves the focus alone when it is outside this window or on a control that stays enabled.
// Otherwise it moves to the preferred control if that can take tab focus. Failing that, it goes to
// the first such control after the focus in the focus chain. If none qualifies, the focus stays
// where it is.
void TForm1_TW::MoveFocusOffDisabled(const std::function<bool(QWidget *)> &willBeEnabled,
                                     QWidget *preferred) {
  QWidget *focus = QApplication::focusWidget();
  if (!focus || focus->window() != this || willBeEnabled(focus))
    return;
  auto canLand = [&](QWidget *w) {
    return w && w != focus && w->window() == this && willBeEnabled(w) && w->isVisible() &&
           (w->focusPolicy() & Qt::TabFocus);
  };
  QWidget *target = canLand(preferred) ? preferred : nullptr;
  // The walk ends on coming back to the focus, so a closed chain cannot loop forever.
  for (QWidget *w = focus->nextInFocusChain(); !target && w && w != focus;
       w = w->nextInFocusChain()) {
    if (canLand(w))
      target = w;
  }
  if (target)
    target->setFocus(Qt::OtherFocusReason);
}

// The recording volume is off during playback and needs at least one input device.
bool TForm1_TW::VolumeREnabledNow() const {
  return FAudioState != TAudioState::arsPlaying && SoundcardsR && SoundcardsR->Count() > 0;
}

// The playback volume is off during recording and needs at least one output device.
bool TForm1_TW::VolumePEnabledNow() const {
  return FAudioState != TAudioState::arsRecording && SoundcardsP && SoundcardsP->Count() > 0;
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
  const bool enabled = VolumeREnabledNow();
  // The focus moves first, while the controls to be disabled still accept it.
  MoveFocusOffDisabled(
      [&](QWidget *w) {
        return w == TbVolumeR || w == CBoxEcho || w == CBoxHall ? enabled : w->isEnabled();
      },
      nullptr);
  LblVolumeRText->setEnabled(enabled);
  // The label's state is the one the others copy.
  for (QWidget *w : {static_cast<QWidget *>(TbVolumeR), static_cast<QWidget *>(LblVolumeRProzent),
                     static_cast<QWidget *>(CBoxEcho), static_cast<QWidget *>(CBoxHall)})
    w->setEnabled(LblVolumeRText->isEnabled());
  // The menus and the status bar are refreshed from the new states.
  MM_DateiClick();
  MM_SteuerungClick();
  UpdateStatusBar(0);
}

void TForm1_TW::UpdateVolumePEnable() {
  const bool enabled = VolumePEnabledNow();
  MoveFocusOffDisabled([&](QWidget *w) { return w == TbVolumeP ? enabled : w->isEnabled(); },
                       nullptr);
  LblVolumePText->setEnabled(enabled);
  TbVolumeP->setEnabled(LblVolumePText->isEnabled());
  LblVolumePProzent->setEnabled(LblVolumePText->isEnabled());
  MM_DateiClick();
  MM_SteuerungClick();
  UpdateStatusBar(0);
}

// Returns early until the panel and the menu items it reads shortcuts from exist. The first
// matching branch wins: a form without input devices says so even while playing.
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
  // The right panel shows the timed recording's countdown, which is empty when timing is off.
  SetTextIfChanged(StatusPanel1, TimedRecordingPanelText());
}

} // namespace tw::app
