// The program's own speech beside the screen reader's: confirmations of what
// a command did, and the few texts about a control that the screen reader
// does not say itself.
//
// The screen reader already says every control the focus enters with its
// name, role and value, so the program says nothing more on entering one.
// Its own texts follow the screen reader's rules for speech: a newer text
// replaces an older one (the driver), a key the user presses stops it (the
// screen reader stops its own speech at every key), and a text about a
// control ends when the focus leaves that control.

#include "app/Form1_TW.h"

#include "access/TolkSRD.h"
#include "audio/DurationText.h"
#include "base/WavHeader.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace tw::app {

void TForm1_TW::Speak(const QString &text) {
  FSpeechFocus = nullptr;
  // A newer text replaces a warning still being spoken: it counts as given.
  // One a key has stopped already waits for the word of its end.
  if (!FWarningCutByKey) {
    FWarningSpeaking.clear();
    FWarningSpeechId = 0;
  }
  if (IsClosing)
    return; // what stops at the end needs no confirmation
  if (FScreenReaderOutput && FScreenReaderOutput->Output(text, false)) {
    FOwnSpeechMayRun = true;
    FSpeechAfterKeyTime = FLastKeyTime;
  }
}

void TForm1_TW::SpeakForFocus(const QString &text) {
  Speak(text);
  FSpeechFocus = QApplication::focusWidget();
}

void TForm1_TW::SilenceOwnSpeech() {
  FSpeechFocus = nullptr;
  if (!FOwnSpeechMayRun)
    return;
  // A warning cut short is lost to the user: it is said again once the user
  // has left the keys alone for a moment (SayDueWarnings waits for that).
  WarningCut();
  FOwnSpeechMayRun = false;
  if (FScreenReaderOutput)
    FScreenReaderOutput->Silence();
}

void TForm1_TW::ConfirmRecordingStopped(int64_t fileBytes) {
  const int64_t dataBytes = std::max<int64_t>(0, fileBytes - base::kWavHeaderBytes);
  Speak(QStringLiteral("Aufnahme gestoppt, %1")
            .arg(audio::DurationToSpeech(dataBytes / base::kRecordingBytesPerSecond)));
}

void TForm1_TW::ControlEntered(QWidget *now) {
  // A text about a control is over once the focus has left it, for another
  // control, the menu bar or another window.
  if (FSpeechFocus && now != FSpeechFocus)
    SilenceOwnSpeech();
}

void TForm1_TW::SpeechEventFilter(QObject *receiver, QEvent *event) {
  if (event->type() == QEvent::Show) {
    // A drop-down list's popup opens (its window's parent is the list).
    auto *window = qobject_cast<QWidget *>(receiver);
    if (window && window->isWindow() && qobject_cast<QComboBox *>(window->parentWidget()))
      ++FListPopupsShown;
    return;
  }
  // A shortcut's key arrives as ShortcutOverride only, any other key as
  // KeyPress; both come before the key's command, which may speak anew.
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride)
    return;
  // Only a key pressed after the one the program's text answered stops it
  // (the times are the X server's milliseconds).  While the screen reader
  // judges a key, Qt's accessibility bridge holds it back and delivers a
  // copy later, without its time: by then the key's shortcut has run and
  // spoken, and Ctrl of the same chord may come after it.  Every key press
  // is seen first as it came, with its time, as its shortcut check
  // (ShortcutOverride), so such a copy (sent by the program, not by the
  // window system) is a key seen already and stops nothing.  Any other key
  // without a time counts as new.
  const auto keyTime = static_cast<uint32_t>(static_cast<QKeyEvent *>(event)->timestamp());
  const bool seenAlready = !event->spontaneous() && keyTime == 0;
  auto later = [keyTime](const std::optional<uint32_t> &than) {
    return !than || static_cast<int32_t>(keyTime - *than) > 0; // the clock may wrap
  };
  if (keyTime != 0 && later(FLastKeyTime))
    FLastKeyTime = keyTime;
  if (!seenAlready && (keyTime == 0 || later(FSpeechAfterKeyTime)))
    SilenceOwnSpeech();
  if (event->type() != QEvent::KeyPress)
    return;
  // A key in a closed drop-down list may choose another entry.  The screen
  // reader hears of that from Qt 6.4 only as a selection change it cannot
  // follow (the list offers no selection to ask), so the program says the
  // new entry.  In the open list the screen reader reads the entries itself:
  // a key that opened it, and the entry chosen there, say nothing here.
  auto *box = qobject_cast<QComboBox *>(receiver);
  if (!box || box->isEditable() || !box->hasFocus() || box->view()->isVisible())
    return;
  const int before = box->currentIndex();
  const int popupsBefore = FListPopupsShown;
  QTimer::singleShot(0, this, [this, box = QPointer<QComboBox>(box), before, popupsBefore] {
    if (box && box->hasFocus() && !box->view()->isVisible() && FListPopupsShown == popupsBefore &&
        box->currentIndex() >= 0 && box->currentIndex() != before)
      SpeakForFocus(box->currentText());
  });
}

} // namespace tw::app
