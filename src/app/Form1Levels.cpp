// The input level: the meter beside the time display, F7 (the peak level of
// the last second), F8 (recorded time, level and the recording time the disk
// still holds), and the warnings a running recording gives on ten seconds of
// silence and on clipping.
//
// While recording, the level is that of the recording channel.  While idle
// or playing, F7 and F8 open a monitoring channel on the chosen recording
// device, which measures and writes nothing, answer once it has measured a
// second, and close it two seconds after the answer.  TimerPegel runs only
// while one of the two channels is measured: an idle window does not tick.

#include "app/Form1_TW.h"

#include "app/KeyPressClock.h"
#include "app/LevelMeterBar.h"
#include "app/RecordingWakeup.h"
#include "audio/DurationText.h"
#include "audio/LevelText.h"
#include "base/FreeSpace.h"
#include "base/WavHeader.h"
#include "settings/IniFile.h"
#include "settings/IniKeys.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace tw::app {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using audio::LevelWarnings;

namespace {

constexpr int kTimerPegelMs = 100;       // ten readings a second
constexpr double kAnsweredSeconds = 1.0; // F7 and F8 tell the peak of the last second
constexpr auto kMonitorKeptOpen = 2s;    // after an answer, for the meter and the next key
constexpr auto kAnswerAtTheLatest = 3s;  // a device that delivers nothing yet
constexpr auto kUserSpeechFirst = 1s;    // a key's own speech is not cut short
// How long a voice takes for one character of a warning, at a slow speech
// rate: until then a warning may still be being spoken.
constexpr auto kSpokenCharacter = 80ms;
constexpr float kMinReadSeconds = 0.1f; // the engine's shortest span
constexpr float kMaxReadSeconds = 1.0f;

QString SilenceWarningText() {
  return QStringLiteral(
      "Achtung: seit 10 Sekunden kein Signal. Ist das richtige Aufnahmegerät gewählt?");
}

QString ClippingWarningText() { return QStringLiteral("Achtung: Übersteuerung"); }

QString NotMeasurableText() {
  return QStringLiteral("Der Pegel kann nicht gemessen werden. Ist ein Aufnahmegerät gewählt?");
}

// The peak of the last `seconds` of `channel`, the louder channel's.
bool ReadPeak(audio::AudioEngine &engine, audio::HRECORD channel, float seconds, float &peak) {
  if (channel == 0)
    return false;
  float level = 0.0f;
  if (!engine.ChannelGetLevelEx(channel, &level, seconds, audio::BASS_LEVEL_MONO))
    return false;
  peak = level;
  return true;
}

// Seconds of sound `channel` has captured; 0 when it cannot say.
double CapturedSeconds(audio::AudioEngine &engine, audio::HRECORD channel) {
  if (channel == 0)
    return 0.0;
  const audio::QWORD bytes = engine.ChannelGetPosition(channel, audio::BASS_POS_BYTE);
  return bytes == audio::kQwordError ? 0.0 : engine.ChannelBytes2Seconds(channel, bytes);
}

QString SwitchText(const QString &caption, bool on) {
  return QStringLiteral("%1 %2").arg(caption, on ? QStringLiteral("eingeschaltet")
                                                 : QStringLiteral("ausgeschaltet"));
}

} // namespace

void TForm1_TW::CreateLevelControls(QWidget *client) {
  PbPegel = new LevelMeterBar(client);
  PbPegel->setObjectName(QStringLiteral("PbPegel"));
  PbPegel->setAccessibleName(QStringLiteral("Pegel"));
  LblPegel = new QLabel(client);
  LblPegel->setObjectName(QStringLiteral("LblPegel"));
  LblPegel->setWordWrap(true);
  LblPegel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  TimerPegel = new QTimer(this);
  TimerPegel->setObjectName(QStringLiteral("TimerPegel"));
  TimerPegel->setInterval(kTimerPegelMs);
  connect(TimerPegel, &QTimer::timeout, this, [this] { TimerPegelTimer(); });
  // While recording, the recording thread wakes the window when the meter
  // or the time display has something new to show (RecordProc).
  auto *wakeup = new RecordingWakeup(
      [this] {
        if (FAudioState == TAudioState::arsRecording && FRecordChannel)
          TimerPegelTimer();
      },
      this);
  FRecordTarget.Wakeup = wakeup->IsValid() ? wakeup : nullptr;
  FKeyPressClock = new KeyPressClock(this);
}

void TForm1_TW::MM_S_PegelClick() { RequestLevel(TLevelRequest::Level); }

void TForm1_TW::MM_S_AufnahmestatusClick() { RequestLevel(TLevelRequest::Status); }

void TForm1_TW::MM_S_WarnungClick(int tag) {
  bool &on = tag == 1 ? WarnungStilleS : WarnungUebersteuerungS;
  on = !on;
  QAction *item = tag == 1 ? MM_S_WarnungStille : MM_S_WarnungUebersteuerung;
  item->setChecked(on);
  if (!on)
    FDueWarnings.removeAll(tag == 1 ? SilenceWarningText() : ClippingWarningText());
  Speak(SwitchText(tag == 1 ? QStringLiteral("Warnung bei Stille")
                            : QStringLiteral("Warnung bei Übersteuerung"),
                   on));
}

void TForm1_TW::RequestLevel(TLevelRequest request) {
  const Clock::time_point now = Clock::now();
  if (FAudioState != TAudioState::arsRecording && !FMonitorChannel && !OpenMonitor()) {
    FLevelRequest = TLevelRequest::None;
    ShowLevelText(NotMeasurableText());
    Speak(NotMeasurableText());
    return;
  }
  FLevelRequest = request;
  FLevelRequestAt = now;
  if (!TimerPegel->isActive()) {
    FLastPegelTick = now;
    TimerPegel->start();
  }
  // A channel that has measured its second already answers at once.
  TimerPegelTimer();
}

bool TForm1_TW::OpenMonitor() {
  if (!FEngine || !SoundcardsR || SoundcardsR->Count() == 0 || CbInput->currentIndex() < 0)
    return false;
  // No RecordProc: the channel hands its sound to no one, it only measures.
  if (!FMonitorChannel.Start(*FEngine, kSampleRate, base::kRecordingChannels, 0, nullptr, 0))
    return false;
  FMonitorCloseAt = Clock::now() + kMonitorKeptOpen;
  return true;
}

void TForm1_TW::CloseMonitor() { FMonitorChannel.reset(); }

void TForm1_TW::LevelStateChanged() {
  if (!TimerPegel || FAudioState == FLevelAudioState)
    return;
  FLevelAudioState = FAudioState;
  FDueWarnings.clear();
  if (FAudioState == TAudioState::arsRecording) {
    // The recording measures its own level now.
    CloseMonitor();
    FLevelWarnings.Reset();
    FLastPegelTick = Clock::now();
    // Woken by the recording thread instead, where it can.
    if (!FRecordTarget.Wakeup)
      TimerPegel->start();
    else if (FLevelRequest == TLevelRequest::None)
      TimerPegel->stop();
    return;
  }
  if (!FMonitorChannel && FLevelRequest == TLevelRequest::None) {
    TimerPegel->stop();
    PbPegel->ShowNoLevel();
  }
}

void TForm1_TW::TimerPegelTimer() {
  if (IsClosing || !FEngine) {
    TimerPegel->stop();
    CloseMonitor();
    return;
  }
  const Clock::time_point now = Clock::now();
  const bool recording = FAudioState == TAudioState::arsRecording && FRecordChannel;
  // The meter and the warnings look at the sound since the previous tick.
  const float span = std::clamp(std::chrono::duration<float>(now - FLastPegelTick).count(),
                                kMinReadSeconds, kMaxReadSeconds);
  FLastPegelTick = now;

  // A question asked during a recording that has ended since is answered
  // from the device as it is now.
  if (!recording && !FMonitorChannel && FLevelRequest != TLevelRequest::None)
    OpenMonitor();
  audio::HRECORD channel = recording ? FRecordChannel.get() : FMonitorChannel.get();
  float peak = 0.0f;
  bool measured = ReadPeak(*FEngine, channel, span, peak);
  if (!measured && !recording && FMonitorChannel) {
    // Choosing a device again closes every channel on the old one.
    CloseMonitor();
    if (FLevelRequest != TLevelRequest::None && OpenMonitor()) {
      channel = FMonitorChannel.get();
      measured = ReadPeak(*FEngine, channel, span, peak);
    }
  }
  // Before its first sound a channel reads silence it has not heard.  A
  // recording's meter shows its latest buffer, whose change woke the window.
  if (measured && CapturedSeconds(*FEngine, channel) > 0.0)
    PbPegel->ShowLevel(recording && FRecordTarget.Wakeup
                           ? FRecordTarget.LastPeak.load(std::memory_order_relaxed)
                           : peak);
  else
    PbPegel->ShowNoLevel();

  if (recording && measured) {
    const uint32_t due = FLevelWarnings.Update(CapturedSeconds(*FEngine, channel), peak);
    auto add = [this](const QString &text) {
      FDueWarnings.removeAll(text);
      FDueWarnings.append(text);
      ShowLevelText(text);
    };
    if ((due & LevelWarnings::kSilence) && WarnungStilleS)
      add(SilenceWarningText());
    if ((due & LevelWarnings::kClipping) && WarnungUebersteuerungS)
      add(ClippingWarningText());
  }

  if (FLevelRequest != TLevelRequest::None) {
    const double captured = measured ? CapturedSeconds(*FEngine, channel) : 0.0;
    const bool late = now - FLevelRequestAt >= kAnswerAtTheLatest;
    float lastSecond = peak;
    if (captured >= kAnsweredSeconds || (late && captured > 0.0)) {
      ReadPeak(*FEngine, channel, static_cast<float>(kAnsweredSeconds), lastSecond);
      AnswerLevelRequest(lastSecond);
    } else if (late) {
      // A device that delivers nothing is not silent: it cannot be measured.
      FLevelRequest = TLevelRequest::None;
      FMonitorCloseAt = now;
      ShowLevelText(NotMeasurableText());
      Speak(NotMeasurableText());
    }
  }

  if (!recording && FMonitorChannel && FLevelRequest == TLevelRequest::None &&
      now >= FMonitorCloseAt)
    CloseMonitor();
  SayDueWarnings();
  if (!recording && !FMonitorChannel && FLevelRequest == TLevelRequest::None) {
    TimerPegel->stop();
    PbPegel->ShowNoLevel();
  }
  // A recording's question answered: the recording thread wakes the window
  // again.
  if (recording && FRecordTarget.Wakeup && FLevelRequest == TLevelRequest::None)
    TimerPegel->stop();
  // Last: a recording that has reached its end stops here, and its box
  // may run an event loop.
  if (recording)
    FollowRecordedSecond();
}

void TForm1_TW::AnswerLevelRequest(float peak) {
  const TLevelRequest request = std::exchange(FLevelRequest, TLevelRequest::None);
  FMonitorCloseAt = Clock::now() + kMonitorKeptOpen;
  QString text = audio::LevelText(peak);
  if (request == TLevelRequest::Status) {
    int64_t recordedSeconds = 0;
    if (FAudioState == TAudioState::arsRecording) {
      recordedSeconds = GetAktRecordSek();
    } else if (WaveStream) {
      // Not while recording: then the recording thread writes the file.
      const int64_t dataBytes = WaveStream->Size() - int64_t(base::kWavHeaderBytes);
      recordedSeconds = std::max<int64_t>(dataBytes, 0) / base::kRecordingBytesPerSecond;
    }
    const int64_t freeBytes = base::FreeBytesOfFolder(FPaths.TempDir.toStdString());
    const QString room =
        freeBytes < 0
            ? QStringLiteral("Freier Platz unbekannt")
            : QStringLiteral("Platz für %1 Aufnahme")
                  .arg(audio::DurationToStr(base::RecordingSecondsForFreeBytes(freeBytes)));
    text = QStringLiteral("Aufgenommen: %1. %2. %3.")
               .arg(audio::DurationToStr(recordedSeconds), text, room);
  }
  ShowLevelText(text);
  Speak(text);
}

void TForm1_TW::ShowLevelText(const QString &text) {
  if (LblPegel->text() != text)
    LblPegel->setText(text);
  // A braille user reads it on the meter with the screen reader's review keys.
  if (PbPegel->accessibleDescription() != text)
    PbPegel->setAccessibleDescription(text);
}

void TForm1_TW::SayDueWarnings() {
  if (FDueWarnings.isEmpty() || FKeyPressClock->PressedWithin(kUserSpeechFirst))
    return;
  // Said as one text, since a newer text of the program replaces an older
  // one; a single warning keeps its words.
  QStringList sentences = std::exchange(FDueWarnings, {});
  if (sentences.size() > 1)
    for (QString &sentence : sentences)
      if (!sentence.endsWith(u'.') && !sentence.endsWith(u'?'))
        sentence += u'.';
  const QString text = sentences.join(u' ');
  Speak(text);
  WarningSaid(text);
}

void TForm1_TW::WarningSaid(const QString &text) {
  FWarningSpeaking = text;
  FWarningSpeechId = FScreenReaderOutput ? FScreenReaderOutput->LastSpeechId() : 0;
  FWarningCutByKey = false;
  FWarningSpokenUntil = Clock::now() + kSpokenCharacter * text.size();
}

void TForm1_TW::WarningCut() {
  if (FWarningSpeaking.isEmpty())
    return;
  if (FWarningSpeechId != 0) {
    // The screen reader tells how the warning ended (SpeechEnded): spoken
    // to its end before the key stopped it, or stopped.
    FWarningCutByKey = true;
    return;
  }
  // Where speech gives no word of its end (a screen reader spoken to
  // through its own announcements, or a braille display only), a warning
  // counts as spoken to its end once a slow voice would have finished it.
  if (Clock::now() < FWarningSpokenUntil && FAudioState == TAudioState::arsRecording &&
      !FDueWarnings.contains(FWarningSpeaking))
    FDueWarnings.prepend(FWarningSpeaking);
  FWarningSpeaking.clear();
}

void TForm1_TW::SpeechEnded(std::uint64_t id, access::TSpeechEnd how) {
  if (FWarningSpeaking.isEmpty() || id != FWarningSpeechId)
    return;
  // Stopped before its end (by a key, or by the speech server) and not
  // replaced by a newer text: the user has not heard it; said again once
  // the user has left the keys alone for a moment (SayDueWarnings).
  if (how == access::TSpeechEnd::Cancelled && FAudioState == TAudioState::arsRecording &&
      !FDueWarnings.contains(FWarningSpeaking))
    FDueWarnings.prepend(FWarningSpeaking);
  FWarningSpeaking.clear();
  FWarningSpeechId = 0;
}

void TForm1_TW::ReadLevelSettings(const settings::TIniFile &ini) {
  WarnungStilleS = settings::ReadIniKey(ini, settings::pegel::WarnungStilleS);
  WarnungUebersteuerungS = settings::ReadIniKey(ini, settings::pegel::WarnungUebersteuerungS);
}

void TForm1_TW::WriteLevelSettings(settings::TIniFile &ini) const {
  settings::WriteIniKey(ini, settings::pegel::WarnungStilleS, WarnungStilleS);
  settings::WriteIniKey(ini, settings::pegel::WarnungUebersteuerungS, WarnungUebersteuerungS);
}

} // namespace tw::app
