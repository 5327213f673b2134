// The controls of the main window, their captions, hints and tab order, and
// the placement of the controls.

#include "app/Form1_TW.h"

#include "audio/DurationText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

namespace tw::app {

namespace {

template <typename W> W *Make(QWidget *parent, const char *name) {
  auto *w = new W(parent);
  w->setObjectName(QLatin1String(name));
  return w;
}

QSlider *MakeTrackBar(QWidget *parent, const char *name) {
  auto *slider = Make<QSlider>(parent, name);
  slider->setOrientation(Qt::Horizontal);
  slider->setRange(0, 100);
  slider->setPageStep(5);
  slider->setSingleStep(1);
  slider->setTickInterval(10);
  slider->setTickPosition(QSlider::NoTicks);
  return slider;
}

QTimer *MakeTimer(QObject *parent, const char *name, int intervalMs, bool singleShot) {
  auto *timer = new QTimer(parent);
  timer->setObjectName(QLatin1String(name));
  timer->setInterval(intervalMs);
  timer->setSingleShot(singleShot);
  return timer;
}

} // namespace

void TForm1_TW::CreateControls() {
  auto *client = new QWidget(this);
  client->setObjectName(QStringLiteral("ClientArea"));
  setCentralWidget(client);

  LblInputText = Make<QLabel>(client, "LblInputText");
  LblInputTyp = Make<QLabel>(client, "LblInputTyp");
  CbInput = Make<QComboBox>(client, "CbInput");
  LblVolumeRText = Make<QLabel>(client, "LblVolumeRText");
  TbVolumeR = MakeTrackBar(client, "TbVolumeR");
  LblVolumeRProzent = Make<QLabel>(client, "LblVolumeRProzent");
  CBoxEcho = Make<QCheckBox>(client, "CBoxEcho");
  CBoxHall = Make<QCheckBox>(client, "CBoxHall");
  LblPos = Make<QLabel>(client, "LblPos");
  // The text-interaction flags set a focus policy of their own (click
  // only): the time display's Tab stop is set after them.
  LblPos->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  LblPos->setFocusPolicy(Qt::StrongFocus);
  BtnLeft = Make<QPushButton>(client, "BtnLeft");
  BtnRight = Make<QPushButton>(client, "BtnRight");
  LblOutputText = Make<QLabel>(client, "LblOutputText");
  LblOutputTyp = Make<QLabel>(client, "LblOutputTyp");
  CbOutput = Make<QComboBox>(client, "CbOutput");
  LblVolumePText = Make<QLabel>(client, "LblVolumePText");
  TbVolumeP = MakeTrackBar(client, "TbVolumeP");
  LblVolumePProzent = Make<QLabel>(client, "LblVolumePProzent");
  BtnRecord = Make<QPushButton>(client, "BtnRecord");
  BtnPlay = Make<QPushButton>(client, "BtnPlay");
  BtnSave = Make<QPushButton>(client, "BtnSave");
  for (QPushButton *button : {BtnLeft, BtnRight, BtnRecord, BtnPlay, BtnSave})
    button->setAutoDefault(true); // Enter clicks the focused button
  BtnLeft->setEnabled(false);
  BtnRight->setEnabled(false);
  BtnPlay->setEnabled(false);
  BtnSave->setEnabled(false);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  StatusPanel0 = Make<QLabel>(StatusBar1, "StatusPanel0");
  StatusPanel1 = Make<QLabel>(StatusBar1, "StatusPanel1");
  StatusPanel0->setAlignment(Qt::AlignCenter);
  StatusPanel1->setAlignment(Qt::AlignCenter);
  StatusBar1->addWidget(StatusPanel0, 1);
  StatusBar1->addWidget(StatusPanel1, 0);

  LblInputText->setBuddy(CbInput);
  LblInputTyp->setBuddy(CbInput);
  LblVolumeRText->setBuddy(TbVolumeR);
  LblOutputText->setBuddy(CbOutput);
  LblOutputTyp->setBuddy(CbOutput);
  LblVolumePText->setBuddy(TbVolumeP);

  TimerPos = MakeTimer(this, "TimerPos", 250, false);
  TimerCtiHint = MakeTimer(this, "TimerCtiHint", 250, false);
  TimerSoundcards = MakeTimer(this, "TimerSoundcards", 1000, true);
  TimerCbInputChange = MakeTimer(this, "TimerCbInputChange", 5, true);
  TimerCbOutputChange = MakeTimer(this, "TimerCbOutputChange", 5, true);

  connect(BtnRecord, &QPushButton::clicked, this, [this] { BtnRecordClick(); });
  connect(BtnPlay, &QPushButton::clicked, this, [this] { BtnPlayClick(); });
  connect(BtnSave, &QPushButton::clicked, this, [this] { BtnSaveClick(); });
  connect(BtnLeft, &QPushButton::clicked, this, [this] { BtnLeftRightClick(1); });
  connect(BtnRight, &QPushButton::clicked, this, [this] { BtnLeftRightClick(2); });
  connect(CBoxEcho, &QCheckBox::clicked, this, [this] { CBoxEchoHallClick(CBoxEcho); });
  connect(CBoxHall, &QCheckBox::clicked, this, [this] { CBoxEchoHallClick(CBoxHall); });
  connect(TbVolumeR, &QSlider::valueChanged, this, [this] { TbVolumeChange(TbVolumeR); });
  connect(TbVolumeP, &QSlider::valueChanged, this, [this] { TbVolumeChange(TbVolumeP); });
  connect(CbInput, &QComboBox::activated, this, [this] {
    CbInputChange2();
    TimerCbInputChange->stop();
    TimerCbInputChange->start();
  });
  connect(CbOutput, &QComboBox::activated, this, [this] {
    CbOutputChange2(true);
    TimerCbOutputChange->stop();
    TimerCbOutputChange->start();
  });
  connect(TimerPos, &QTimer::timeout, this, [this] { TimerPosTimer(); });
  connect(TimerCtiHint, &QTimer::timeout, this, [this] { TimerCtiHintTimer(); });
  connect(TimerSoundcards, &QTimer::timeout, this, [this] {
    TimerSoundcards->stop();
    UpdateSoundcards();
  });
  // The second pass only while idle: devices are never reopened under a
  // running recording or playback.
  connect(TimerCbInputChange, &QTimer::timeout, this, [this] {
    if (FAudioState == TAudioState::arsIdle)
      CbInputChange2();
  });
  connect(TimerCbOutputChange, &QTimer::timeout, this, [this] {
    if (FAudioState == TAudioState::arsIdle)
      CbOutputChange2(false);
  });
}

void TForm1_TW::CaptionZuweisen() {
  setWindowTitle(QString::fromLatin1(kProgramTitle));
  struct Text {
    QWidget *control;
    const char16_t *caption;
    const char16_t *hint;
  };
  const Text texts[] = {
      {BtnRecord, u"Aufnahme", u"Aufnahme starten/stoppen"},
      {BtnPlay, u"Wiedergabe", u"Wiedergabe starten/stoppen"},
      {BtnSave, u"Speichern", u"Aufnahme speichern"},
      {BtnLeft, u"<15 Sek.", u"15 Sekunden zurück"},
      {BtnRight, u"15 Sek.>", u"15 Sekunden weiter"},
      {LblInputText, u"Aufnahme&geräte:", nullptr},
      {CbInput, nullptr, u"Aufnahmegerät auswählen"},
      {LblVolumeRText, u"Aufnahmelau&tstärke:", nullptr},
      {LblVolumeRProzent, u"0%", nullptr},
      {LblOutputText, u"&Wiedergabegeräte:", nullptr},
      {CbOutput, nullptr, u"Wiedergabegerät auswählen"},
      {LblVolumePText, u"Wiedergabe&lautstärke:", nullptr},
      {LblVolumePProzent, u"0%", nullptr},
      {CBoxEcho, u"Echo", u"Echo aktivieren/deaktivieren"},
      {CBoxHall, u"Hall", u"Hall aktivieren/deaktivieren"},
  };
  for (const Text &t : texts) {
    if (t.caption) {
      const QString caption = QString::fromUtf16(t.caption);
      if (auto *label = qobject_cast<QLabel *>(t.control))
        label->setText(caption);
      else if (auto *button = qobject_cast<QAbstractButton *>(t.control))
        button->setText(caption);
    }
    if (t.hint) {
      t.control->setToolTip(QString::fromUtf16(t.hint));
      t.control->setToolTipDuration(2500);
    }
  }
  // Screen readers read the control's accessible name.
  CbInput->setAccessibleName(QStringLiteral("Aufnahmegeräte"));
  TbVolumeR->setAccessibleName(QStringLiteral("Aufnahmelautstärke"));
  CbOutput->setAccessibleName(QStringLiteral("Wiedergabegeräte"));
  TbVolumeP->setAccessibleName(QStringLiteral("Wiedergabelautstärke"));
  // The captions' "<" and ">" would be read as signs.
  BtnLeft->setAccessibleName(QStringLiteral("15 Sekunden zurück"));
  BtnRight->setAccessibleName(QStringLiteral("15 Sekunden vor"));
  // The time display is read by its text: it keeps no name of its own.
  LblPos->setText(
      QStringLiteral("%1 (%2)").arg(audio::DurationToStr(0), audio::SizeToStr(0)));
}

void TForm1_TW::TabOrdersZuweisen() {
  QWidget *order[] = {CbInput,  BtnRecord, TbVolumeR, CBoxEcho, CBoxHall, CbOutput,
                      BtnPlay,  TbVolumeP, BtnLeft,   BtnRight, LblPos,   BtnSave};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

void TForm1_TW::SchalterEinrichten() {
  // A plain readable placement: one row per group, top to bottom.
  const int rowHeight = fontMetrics().height() + 16;
  int y = 20;
  auto row = [&](std::initializer_list<QWidget *> widgets) {
    int x = 10;
    for (QWidget *w : widgets) {
      w->adjustSize();
      w->setGeometry(x, y, std::max(w->sizeHint().width(), 120), rowHeight);
      x += w->width() + 10;
    }
    y += rowHeight + 20;
  };
  row({LblInputText, CbInput, LblInputTyp});
  row({LblVolumeRText, TbVolumeR, LblVolumeRProzent, CBoxEcho, CBoxHall});
  row({LblPos, BtnLeft, BtnRight});
  row({LblOutputText, CbOutput});
  row({LblVolumePText, TbVolumeP, LblVolumePProzent});
  row({BtnRecord, BtnPlay, BtnSave});
  LblOutputTyp->setVisible(false);
}

} // namespace tw::app
