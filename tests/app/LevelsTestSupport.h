#pragma once
// The fixture of the input-level window tests: three real-time sources of
// known amplitude on the private sound server (a 440 Hz tone at -12 dBFS,
// digital silence, a square wave driven into the limits), and what a user
// hears and sees of the level: the answers to F7 and F8, the meter's value
// and description, the text beside it, the warnings said.

#include "AppTestSupport.h"
#include "LevelSignals.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace tw::test {

using namespace std::chrono_literals;

inline constexpr Key kF7{Qt::Key_F7}; // Pegel ansagen
inline constexpr Key kF8{Qt::Key_F8}; // Aufnahmestatus ansagen

inline const QString kSilenceWarning = QStringLiteral(
    "Achtung: seit 10 Sekunden kein Signal. Ist das richtige Aufnahmegerät gewählt?");
inline const QString kClippingWarning = QStringLiteral("Achtung: Übersteuerung");

class LevelsTest : public FormTest {
protected:
  static void SetUpTestSuite() {
    sources_ = new LevelSignals("tw_app");
    tone = &sources_->tone;
    quiet = &sources_->quiet;
    loud = &sources_->loud;
  }
  static void TearDownTestSuite() {
    delete sources_;
    sources_ = nullptr;
    tone = quiet = loud = nullptr;
  }
  void SetUp() override {
    FormTest::SetUp();
    for (const SignalSource *s : {tone, quiet, loud})
      ASSERT_TRUE(s->ok()) << s->error();
  }

  // Chooses the recording device `source` as the user does.
  void ChooseSource(const SignalSource &source) {
    const audio::TSoundcards *cards = form_->SoundcardsRecord();
    int index = -1;
    for (int i = 0; i < cards->Count(); ++i)
      if (cards->GetDevice(i).DeviceInfo.driver == source.name())
        index = i;
    ASSERT_GE(index, 0) << source.name();
    Choose("CbInput", index);
    auto *secondPass = Widget<QTimer>("TimerCbInputChange");
    ASSERT_TRUE(ProcessUntil([&] { return !secondPass->isActive(); }));
  }

  // Seconds of sound the running recording has captured, on the engine's
  // clock (the fast clock's when the window has that engine).
  double RecordedSeconds() {
    const audio::HRECORD channel = form_->RecordChannel();
    const audio::QWORD bytes = Engine().ChannelGetPosition(channel, audio::BASS_POS_BYTE);
    return channel == 0 || bytes == audio::kQwordError
               ? 0.0
               : Engine().ChannelBytes2Seconds(channel, bytes);
  }
  bool RecordUntil(double seconds) {
    return ProcessUntil([&] { return RecordedSeconds() >= seconds; }, 30s);
  }

  // What was said since `from` (an index into spoken_).
  std::vector<QString> SaidSince(size_t from) const {
    return {spoken_.begin() + static_cast<std::ptrdiff_t>(std::min(from, spoken_.size())),
            spoken_.end()};
  }
  int TimesSaid(const QString &text) const {
    return static_cast<int>(std::count(spoken_.begin(), spoken_.end(), text));
  }
  // Waits for an answer to F7 or F8 said after spoken_[from]; empty when
  // none came.
  QString WaitForAnswer(size_t from) {
    QString answer;
    ProcessUntil([&] {
      for (const QString &text : SaidSince(from))
        if (text.startsWith(QStringLiteral("Pegel")) || text == QStringLiteral("Stille") ||
            text == QStringLiteral("Übersteuert") || text.startsWith(QStringLiteral("Aufgenommen")))
          answer = text;
      return !answer.isEmpty();
    });
    return answer;
  }
  QString AskForLevel(Key key = kF7) {
    const size_t before = spoken_.size();
    PressKey(key);
    return WaitForAnswer(before);
  }

  QWidget *Meter() const { return Widget("PbPegel"); }
  QString LevelLabel() const { return Widget<QLabel>("LblPegel")->text(); }
  QTimer *LevelTimer() const { return Widget<QTimer>("TimerPegel"); }
  int MeterValue() const {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Meter());
    if (!accessible || !accessible->valueInterface())
      return 1000;
    return accessible->valueInterface()->currentValue().toInt();
  }
  // What a screen reader reads of the meter.
  QString MeterText(QAccessible::Text text) const {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(Meter());
    return accessible ? accessible->text(text) : QString();
  }
  QString MeterDescription() const { return MeterText(QAccessible::Description); }

  // Opens the menu Steuerung with Alt+S and picks an item by its letter.
  void PickFromSteuerung(Qt::Key letter) {
    auto *menu = Widget<QMenu>("MM_Steuerung");
    PressKey({Qt::Key_S, Qt::AltModifier});
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    PressKey({letter});
    ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
    // Offscreen, no window manager gives the window its activation back
    // once the menu has gone.
    form_->activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return QApplication::activeWindow() == form_.get(); }));
  }

  static inline LevelSignals *sources_ = nullptr;
  static inline SignalSource *tone = nullptr, *quiet = nullptr, *loud = nullptr;
};

// "Pegel minus 12 dB" -> -12; 1000 for any other text.
inline int SaidDecibels(const QString &text) {
  static const QRegularExpression said(QStringLiteral("Pegel minus (\\d+) dB"));
  const QRegularExpressionMatch m = said.match(text);
  return m.hasMatch() ? -m.captured(1).toInt() : 1000;
}

} // namespace tw::test
