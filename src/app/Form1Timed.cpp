// Timed recording: its dialog, the countdown in the right status panel, the
// stop when the time is up, the automatic save and the close afterwards.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"
#include "base/PcmFormat.h"
#include "dialogs/TDauerDlg.h"
#include "util/MessageBox.h"

#include <QAction>
#include <QLabel>
#include <QTimer>

#include <algorithm>

namespace tw::app {

namespace {

QString PanelText(int64_t seconds) {
  return QStringLiteral("AD: %1").arg(audio::SecondsToHms(std::max<int64_t>(seconds, 0)));
}

void SetTextIfChanged(QLabel *label, const QString &text) {
  if (label->text() != text)
    label->setText(text);
}

} // namespace

void TForm1_TW::MM_S_AufnahmedauerClick() {
  dialogs::TDauerDlg dlg(this, AktFont, AktBackColor, FScreenReaderOutput.get());
  dlg.SetAufnahmedauerSettings(AufnahmedauerSettings, SaveDialog1);
  if (dlg.exec() == QDialog::Accepted) {
    AufnahmedauerSettings = dlg.GetAufnahmedauerSettings();
    FTimedEndText.clear(); // new settings: the panel shows them
    SchalterEinrichten();
    UpdateStatusBar(0);
    if (AufnahmedauerSettings.Aktiv && GetAktRecordSek() >= AufnahmedauerSettings.Seconds) {
      AufnahmedauerSettings.Aktiv = false;
      // The right panel goes with the switch.
      SchalterEinrichten();
      util::ShowMessage(this,
                        QStringLiteral("Die aktuelle Aufnahme überschreitet bereits die "
                                       "angegebene Aufnahmedauer!\rAutomatisches Stoppen wird "
                                       "deaktiviert."),
                        util::MsgKind::Information);
    }
    // Set only now: a length already passed must not end the recording.
    ApplyTimedStop();
  }
  // The menu's check mark follows the switch, whatever the shortcut's own
  // toggling made of it.
  MM_SteuerungClick();
}

void TForm1_TW::ApplyTimedStop() {
  if (!FRecordChannel)
    return;
  const dialogs::TAufnahmedauerSettings &s = AufnahmedauerSettings;
  // The recording ends on the byte the set length makes, however large the
  // pieces the sound server hands over; the position timer then only sees
  // it ended.  The engine cuts the encoder's sound as well; where it cannot,
  // the recording thread still cuts the WAV file.
  const int64_t stopAt =
      s.Aktiv && s.Seconds > 0 ? int64_t(s.Seconds) * base::kRecordingBytesPerSecond : 0;
  FRecordTarget.StopAtBytes = static_cast<int32_t>(stopAt);
  FEngine->RecordSetLimit(FRecordChannel.get(), static_cast<audio::QWORD>(stopAt));
}

QString TForm1_TW::TimedRecordingPanelText() {
  const dialogs::TAufnahmedauerSettings &s = AufnahmedauerSettings;
  if (!s.Aktiv || s.Seconds <= 0)
    return {};
  // A refresh during the recording keeps the countdown, not the set time.
  if (FAudioState == TAudioState::arsRecording)
    return PanelText(s.Seconds - GetAktRecordSek());
  if (!FTimedEndText.isEmpty())
    return FTimedEndText;
  return PanelText(s.Seconds);
}

void TForm1_TW::TimerPosTimedPart(int sek) {
  if (!AufnahmedauerSettings.Aktiv)
    return;
  // A copy: the save below may show boxes, and the file name must not
  // change under it.
  const dialogs::TAufnahmedauerSettings s = AufnahmedauerSettings;
  if (sek < s.Seconds && sek < MaxRecordSeconds) {
    SetTextIfChanged(StatusPanel1, PanelText(s.Seconds - sek));
    return;
  }

  // The time is up, or the recording has reached its limit.
  FTimedEndText = PanelText(0);
  SetTextIfChanged(StatusPanel1, FTimedEndText);
  if (FAudioState == TAudioState::arsRecording)
    StopRecording();
  if (sek >= MaxRecordSeconds) {
    // The planned time that was not recorded.
    FTimedEndText = PanelText(s.Seconds - sek);
    SetTextIfChanged(StatusPanel1, FTimedEndText);
  }
  if (s.SaveFileS && !s.Filename.isEmpty()) {
    TimerCloseProg->setInterval(50);
    const bool ok = SaveFile(s.Filename, s.FilterIndex, s.AppendFileS);
    // A recording cut off by the limit is saved but keeps the program open.
    if (ok && s.CloseProgS && sek < MaxRecordSeconds)
      TimerCloseProg->start();
    else
      TimerCloseProg->stop();
  }
}

void TForm1_TW::TimerCloseProgTimer() {
  TimerCloseProg->stop();
  if (IsClosing)
    return; // the user was quicker
  close();  // the normal close path, with its questions and the settings
}

} // namespace tw::app
