// The controls of the main window, their captions, hints and tab order, the
// user's font and colours, and the layout computed from them.

#include "app/Form1_TW.h"

#include "app/LevelMeterBar.h"
#include "audio/DurationText.h"
#include "dialogs/ControlFlow.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/TBackFontDlg.h"
#include "util/AccessibleWidgets.h"
#include "util/TextMeasure.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tw::app {

using dialogs::Bottom;
using dialogs::Make;
using dialogs::Right;
using util::GetCaptionWidth;
using util::GetControlHeight;
using util::StripAccelerators;

namespace {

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
  // The client area fills the window; it scrolls only when the user's font
  // is too large for the window even with the rows below each other.
  ClientScroll = new QScrollArea(this);
  ClientScroll->setObjectName(QStringLiteral("ClientScroll"));
  ClientScroll->setFrameShape(QFrame::NoFrame);
  ClientScroll->setWidgetResizable(false);
  ClientScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ClientScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  ClientScroll->setFocusPolicy(Qt::NoFocus);
  ClientScroll->viewport()->setBackgroundRole(QPalette::Window);
  auto *client = new QWidget;
  client->setObjectName(QStringLiteral("ClientArea"));
  ClientScroll->setWidget(client);
  ClientArea = client;
  setCentralWidget(ClientScroll);

  LblInputText = Make<QLabel>(client, "LblInputText");
  LblInputTyp = Make<QLabel>(client, "LblInputTyp");
  CbInput = Make<QComboBox>(client, "CbInput");
  LblVolumeRText = Make<QLabel>(client, "LblVolumeRText");
  TbVolumeR = MakeTrackBar(client, "TbVolumeR");
  LblVolumeRProzent = Make<QLabel>(client, "LblVolumeRProzent");
  CBoxEcho = Make<QCheckBox>(client, "CBoxEcho");
  CBoxHall = Make<QCheckBox>(client, "CBoxHall");
  LblPos = Make<QLabel>(client, "LblPos");
  LblPos->setTextInteractionFlags(Qt::TextSelectableByKeyboard);
  // The time display is reachable with Tab (set after the interaction
  // flags, which would make it a click-only focus).
  LblPos->setFocusPolicy(Qt::StrongFocus);
  // Heard as "Zeitanzeige" with what it shows, not as a label's text.
  util::ShowAsNamedValue(LblPos, QStringLiteral("Zeitanzeige"));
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
  // A list asks for room again when a longer device name arrives.
  for (QComboBox *list : {CbInput, CbOutput})
    list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  CreateLevelControls(client);
  BtnLeft->setEnabled(false);
  BtnRight->setEnabled(false);
  BtnPlay->setEnabled(false);
  BtnSave->setEnabled(false);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setSizeGripEnabled(false);
  setStatusBar(StatusBar1);
  // The two panels are placed by the layout, not by the status bar.
  StatusPanel0 = Make<QLabel>(StatusBar1, "StatusPanel0");
  StatusPanel1 = Make<QLabel>(StatusBar1, "StatusPanel1");
  for (QLabel *panel : {StatusPanel0, StatusPanel1}) {
    panel->setAlignment(Qt::AlignCenter);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  }
  // Labels that change their text ask the client area for room.
  client->installEventFilter(this);
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget *, QWidget *now) { ScrollFocusIntoView(now); });

  LblInputText->setBuddy(CbInput);
  LblInputTyp->setBuddy(CbInput);
  LblVolumeRText->setBuddy(TbVolumeR);
  LblOutputText->setBuddy(CbOutput);
  LblOutputTyp->setBuddy(CbOutput);
  LblVolumePText->setBuddy(TbVolumeP);

  // Both follow the time display, which shows whole seconds: TimerPos sets
  // its next look itself (TimerPosTimer), the tray icon's hint follows once
  // a second.
  TimerPos = MakeTimer(this, "TimerPos", 1000, false);
  TimerCtiHint = MakeTimer(this, "TimerCtiHint", 1000, false);
  TimerSoundcards = MakeTimer(this, "TimerSoundcards", 1000, true);
  TimerCbInputChange = MakeTimer(this, "TimerCbInputChange", 5, true);
  TimerCbOutputChange = MakeTimer(this, "TimerCbOutputChange", 5, true);
  TimerCloseProg = MakeTimer(this, "TimerCloseProg", 50, true);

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
  connect(TimerCloseProg, &QTimer::timeout, this, [this] { TimerCloseProgTimer(); });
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
      t.control->setAccessibleDescription(QString::fromUtf16(t.hint));
    }
  }
  // Screen readers read a control's accessible name.  Buttons, check boxes
  // and the labels whose texts change are named by what they show, so their
  // names follow their captions; the fixed labels are named without their
  // accelerator marks, and the lists and sliders after their labels.
  for (QLabel *label : {LblInputText, LblVolumeRText, LblOutputText, LblVolumePText})
    label->setAccessibleName(dialogs::AccessibleNameOf(label->text()));
  CbInput->setAccessibleName(LblInputText->accessibleName());
  TbVolumeR->setAccessibleName(LblVolumeRText->accessibleName());
  CbOutput->setAccessibleName(LblOutputText->accessibleName());
  TbVolumeP->setAccessibleName(LblVolumePText->accessibleName());
  // The captions' "<" and ">" would be read as signs.
  BtnLeft->setAccessibleName(QStringLiteral("15 Sekunden zurück"));
  BtnRight->setAccessibleName(QStringLiteral("15 Sekunden vor"));
  LblPos->setText(QStringLiteral("%1 (%2)").arg(audio::DurationToStr(0), audio::SizeToStr(0)));
}

void TForm1_TW::TabOrdersZuweisen() {
  QWidget *order[] = {CbInput, BtnRecord, TbVolumeR, CBoxEcho, CBoxHall, CbOutput,
                      BtnPlay, TbVolumeP, BtnLeft,   BtnRight, LblPos,   BtnSave};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

void TForm1_TW::SchriftartZuweisen() {
  // Everything that shows text takes the whole font and both colours;
  // buttons keep the system's colours and take the typeface, size and
  // weight only; sliders and the window itself stay as they are.
  for (QWidget *control : std::initializer_list<QWidget *>{
           LblInputText, LblInputTyp, CbInput, LblVolumeRText, LblVolumeRProzent, CBoxEcho,
           CBoxHall, LblPos, LblPegel, LblOutputText, LblOutputTyp, CbOutput, LblVolumePText,
           LblVolumePProzent, StatusBar1, StatusPanel0, StatusPanel1})
    util::ApplyFontAndColors(control, AktFont, AktBackColor);
  PbPegel->SetFontAndColors(AktFont, AktBackColor);
  for (QPushButton *button : {BtnLeft, BtnRight, BtnRecord, BtnPlay, BtnSave})
    util::ApplyButtonFont(button, AktFont);
  // Menus, boxes, the save dialog and tooltips are read in the same size.
  util::ApplyProgramFont(AktFont, AktBackColor);
  util::ApplyProgramLook(menuBar(), util::TProgramPart::Menu);
  for (QMenu *menu : menuBar()->findChildren<QMenu *>())
    util::ApplyProgramLook(menu, util::TProgramPart::Menu);
  // The time display stands out by two points.
  QFont timeFont = LblPos->font();
  if (timeFont.pointSizeF() > 0)
    timeFont.setPointSizeF(timeFont.pointSizeF() + 2);
  LblPos->setFont(timeFont);
  SchalterEinrichten();
}

void TForm1_TW::AutoSizeLabels() {
  for (QLabel *label : ClientArea->findChildren<QLabel *>(Qt::FindDirectChildrenOnly)) {
    if (label->wordWrap())
      continue; // it keeps the width the layout gives it
    labelFit_.Fit(label);
  }
}

namespace {

// Gaps of the rows placed below each other: the window's edge, between
// controls of a line, between the lines of a row and between rows.
constexpr int kEdge = 10;
constexpr int kGap = 10;
constexpr int kRowGap = 20;

// The time display's longest text (while playing), so that the controls
// beside it need not move while it runs.
const QString &LongestTimeText() {
  static const QString text = QStringLiteral(u"59:59m / 59:59m (999,99 MB)");
  return text;
}

} // namespace

void TForm1_TW::SchalterEinrichten() {
  if (FLayingOut)
    return;
  FLayingOut = true;
  QScrollArea *scroll = ClientScroll;
  // Labels fit their captions in their fonts, on one line as designed (rows
  // below each other may have broken a long one into lines).
  for (QLabel *label : ClientArea->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
    if (label != LblPegel)
      label->setWordWrap(false);
  AutoSizeLabels();
  SizeControlsToTheirTexts();

  // The status bar first: the window places it and the client area at once,
  // so that the rows below see the room left.
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FitStatusBarToText();
  if (layout())
    layout()->activate();
  const QSize room = scroll->viewport()->size();
  ClientArea->resize(room);

  // The design's rows where everything fits in them.
  PlaceRowsAsDesigned(room.width(), room.height());
  if (!dialogs::LayoutFaults(ClientArea, QRect(QPoint(), room)).isEmpty()) {
    // Otherwise the rows' controls below each other, and only when even
    // that is too high for the window, the client area scrolls.
    int height = PlaceRowsBelowEachOther(room.width());
    if (height > room.height()) {
      scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      const int width = scroll->viewport()->width();
      height = PlaceRowsBelowEachOther(width);
      ClientArea->resize(width, std::max(height, scroll->viewport()->height()));
    }
    ScrollFocusIntoView(QApplication::focusWidget());
  }
  FLayingOut = false;
}

void TForm1_TW::SizeControlsToTheirTexts() {
  // 1. Check boxes as wide as their captions.
  for (QCheckBox *box : {CBoxEcho, CBoxHall})
    box->resize(std::max(GetCaptionWidth(box->font(),
                                         StripAccelerators(box->text()) + QStringLiteral("MM")),
                         dialogs::NeededSize(box).width()),
                GetControlHeight(box->font(), box));
  // 3. All buttons as wide as the longest caption (the first of equally
  // long ones) needs.
  dialogs::SizeButtonsAlike({BtnLeft, BtnRight, BtnRecord, BtnPlay, BtnSave});
}

bool TForm1_TW::FitStatusBarToText() {
  const int before = StatusBar1->height();
  // 11. The right status panel holds the timed recording's countdown.
  const int barWidth = width();
  int panel1Width = 0;
  if (AufnahmedauerSettings.Aktiv && AufnahmedauerSettings.Seconds > 0) {
    const int needed = GetCaptionWidth(util::ToQFont(AktFont),
                                       QStringLiteral("AD: %1").arg(QStringLiteral("0:00:00M")));
    const int panel0Width = barWidth - needed;
    panel1Width = barWidth - panel0Width;
  }
  // 2. The status bar is as high as its font needs; a text wider than the
  // window goes on as many lines as it needs instead of being cut.
  const int panel0Width = barWidth - panel1Width;
  StatusPanel0->setWordWrap(false);
  const bool wraps = StatusPanel0->sizeHint().width() > panel0Width;
  StatusPanel0->setWordWrap(wraps);
  const int barHeight = std::max(GetControlHeight(StatusBar1->font(), StatusBar1),
                                 wraps ? StatusPanel0->heightForWidth(panel0Width) : 0);
  StatusBar1->setFixedHeight(barHeight);
  StatusPanel0->setGeometry(0, 0, panel0Width, barHeight);
  StatusPanel1->setGeometry(panel0Width, 0, panel1Width, barHeight);
  StatusPanel1->setVisible(panel1Width > 0);
  return StatusBar1->height() != before;
}

void TForm1_TW::PlaceRowsAsDesigned(int cw, int statusBarTop) {
  // 4. The label column: the four captions end at X.
  QLabel *const columnLabels[] = {LblInputText, LblVolumeRText, LblOutputText, LblVolumePText};
  int x = 0;
  for (QLabel *label : columnLabels)
    x = std::max(x, label->width());
  x += 10;
  auto endAtX = [x](QLabel *label, int top) { label->move(x - label->width(), top); };
  auto centredOn = [](const QWidget *own, const QWidget *other) {
    return other->y() + (other->height() - own->height()) / 2;
  };
  // Widths in per cent of what is left, truncated.
  auto percentOf = [](int room, double percent) {
    return static_cast<int>(std::trunc(room / 100.0 * percent));
  };

  // 5. Recording devices.  A drop-down list keeps the height its font gives
  // it.
  CbInput->setGeometry(CbInput->x(), 20, CbInput->width(), CbInput->sizeHint().height());
  endAtX(LblInputText, centredOn(LblInputText, CbInput));
  const int inputLeft = Right(LblInputText) + 5;
  CbInput->setGeometry(inputLeft, CbInput->y(), percentOf(cw - inputLeft, 60), CbInput->height());
  LblInputTyp->move(Right(CbInput) + 10, LblInputText->y());

  // 6. Recording volume and the effects.
  endAtX(LblVolumeRText, Bottom(CbInput) + 20);
  const int volumeRLeft = Right(LblVolumeRText) + 5;
  TbVolumeR->setGeometry(volumeRLeft, LblVolumeRText->y(),
                         percentOf(cw - volumeRLeft - 5 - LblVolumeRProzent->width() - 10, 15),
                         LblVolumeRText->height());
  LblVolumeRProzent->move(Right(TbVolumeR) + 5, TbVolumeR->y());
  CBoxHall->move(cw - CBoxHall->width() - 10, centredOn(CBoxHall, LblVolumeRText));
  CBoxEcho->move(CBoxHall->x() - CBoxEcho->width() - 10, CBoxHall->y());

  // 7. The time display and the skip buttons.
  LblPos->move(TbVolumeR->x(), Bottom(CBoxEcho) + 30);
  BtnRight->move(cw - 3 * BtnRight->width() - 10, centredOn(BtnRight, LblPos));
  BtnLeft->move(BtnRight->x() - BtnLeft->width() - 20, BtnRight->y());
  // A large font would let the skip buttons cover the time display: they
  // then start behind the room that its longer texts (while playing) need.
  const int timeTextWidth =
      std::max(LblPos->width(), util::GetTextPixelWidth(LblPos->font(), LongestTimeText()));
  const int timeRoomEnd = LblPos->x() + timeTextWidth + 20;
  if (BtnLeft->x() < timeRoomEnd) {
    BtnLeft->move(timeRoomEnd, BtnLeft->y());
    BtnRight->move(Right(BtnLeft) + 20, BtnRight->y());
  }

  // 7a. The level meter under the time display, as large as its font needs;
  // beside it the last level text or warning, with room for two lines of
  // it across the rest of the row.
  PbPegel->resize(PbPegel->sizeHint());
  PbPegel->move(LblPos->x(), Bottom(LblPos) + 10);
  const int levelTextLeft = Right(PbPegel) + 10;
  LblPegel->setGeometry(levelTextLeft, PbPegel->y(), std::max(cw - levelTextLeft - 10, 0),
                        std::max(PbPegel->height(), 2 * LblPegel->fontMetrics().lineSpacing()));

  // 8. Playback devices.
  CbOutput->setGeometry(CbOutput->x(), Bottom(LblPegel) + 30, CbOutput->width(),
                        CbOutput->sizeHint().height());
  endAtX(LblOutputText, centredOn(LblOutputText, CbOutput));
  CbOutput->setGeometry(Right(LblOutputText) + 5, CbOutput->y(), CbInput->width(),
                        CbOutput->height());
  LblOutputTyp->setVisible(false);
  LblOutputTyp->move(Right(CbOutput) + 10, LblOutputText->y());

  // 9. Playback volume.
  endAtX(LblVolumePText, Bottom(CbOutput) + 20);
  TbVolumeP->setGeometry(Right(LblVolumePText) + 5, LblVolumePText->y(), TbVolumeR->width(),
                         LblVolumePText->height());
  LblVolumePProzent->move(Right(TbVolumeP) + 5, TbVolumeP->y());

  // 10. The three main buttons at equal gaps, halfway down the room left.
  const int rowTop = Bottom(TbVolumeP);
  const int free = statusBarTop - rowTop - BtnRecord->height();
  const int gap = (cw - 3 * BtnRecord->width()) / 4;
  BtnRecord->move(gap, rowTop + free / 2);
  BtnPlay->move(2 * gap + BtnRecord->width(), BtnRecord->y());
  BtnSave->move(Right(BtnPlay) + gap, BtnRecord->y());
}

int TForm1_TW::PlaceRowsBelowEachOther(int width) {
  using dialogs::TFlowItem;
  const int line = std::max(width - 2 * kEdge, 1);
  const QFont font = util::ToQFont(AktFont);
  const auto sized = [line](QWidget *control, int wantedWidth, int height) {
    return TFlowItem{control, std::min(wantedWidth, line), height};
  };
  // A label keeps its text's size; one wider than a whole line breaks into
  // lines instead of being cut.
  const auto label = [&](QLabel *control) {
    control->setWordWrap(false);
    QSize size = control->sizeHint();
    if (size.width() > line) {
      control->setWordWrap(true);
      size = QSize(line, control->heightForWidth(line));
    }
    return sized(control, size.width(), size.height());
  };
  // A list as wide as its longest entry, where the window allows.
  const int shortest = GetCaptionWidth(font, QStringLiteral("MMMMMMMMMM"));
  const auto list = [&](QComboBox *control) {
    return sized(control, std::max(dialogs::NeededSize(control).width(), shortest),
                 control->sizeHint().height());
  };
  const auto slider = [&](QSlider *control, const QLabel *caption) {
    return sized(control, std::max(control->width(), 4 * caption->height()), caption->height());
  };
  const auto own = [&](QWidget *control) {
    return sized(control, control->width(), control->height());
  };
  // The time display keeps the room of its longest text.
  TFlowItem time = label(LblPos);
  if (!LblPos->wordWrap())
    time.Width = std::min(
        line, std::max(time.Width, util::GetTextPixelWidth(LblPos->font(), LongestTimeText())));
  // The level text beside the meter when two lines of a few words fit there.
  PbPegel->resize(PbPegel->sizeHint());
  const int levelRoom = line - PbPegel->width() - kGap;
  const int levelWidth =
      levelRoom >= GetCaptionWidth(LblPegel->font(), QString(16, u'M')) ? levelRoom : line;
  const TFlowItem levelText{
      LblPegel, levelWidth,
      std::max(LblPegel->heightForWidth(levelWidth), 2 * LblPegel->fontMetrics().lineSpacing())};

  LblOutputTyp->setVisible(false);
  const std::vector<std::vector<TFlowItem>> rows = {
      {label(LblInputText), list(CbInput), label(LblInputTyp)},
      {label(LblVolumeRText), slider(TbVolumeR, LblVolumeRText), label(LblVolumeRProzent),
       own(CBoxEcho), own(CBoxHall)},
      {time, own(BtnLeft), own(BtnRight)},
      {own(PbPegel), levelText},
      {label(LblOutputText), list(CbOutput)},
      {label(LblVolumePText), slider(TbVolumeP, LblVolumePText), label(LblVolumePProzent)},
      {own(BtnRecord), own(BtnPlay), own(BtnSave)},
  };
  int top = kRowGap;
  for (const std::vector<TFlowItem> &row : rows)
    top = dialogs::PlaceInLines(row, kEdge, top, line, kGap, kGap) + kRowGap;
  return top - kRowGap + kEdge;
}

void TForm1_TW::ClientAreaAsksForRoom() {
  AutoSizeLabels();
  if (FLayingOut || IsClosing || !isVisible() || isMinimized())
    return;
  if (FitStatusBarToText()) {
    FLayoutFoundWhole = {};
    SchalterEinrichten();
    return;
  }
  // Most requests come from the time display's new second, which changes
  // nothing the layout is judged by: the controls' texts are not measured
  // again then.
  const QRect room(QPoint(), ClientArea->size());
  // (AutoSizeLabels has just fitted every label on one line.)
  dialogs::TLayoutInputs inputs = dialogs::LayoutInputs(ClientArea, room, true);
  // The time display's width follows its digits from second to second.  Both
  // layouts keep the room of its longest text beside it: while that room is
  // inside the window and free of other controls, any width within it is
  // judged as the whole room, and the next second asks nothing.
  if (!LblPos->wordWrap()) {
    const auto isTime = [this](const dialogs::TLayoutInputs::TControl &c) {
      return c.Control == LblPos;
    };
    const auto time = std::find_if(inputs.Controls.begin(), inputs.Controls.end(), isTime);
    if (time != inputs.Controls.end()) {
      QRect timeRoom = time->Box;
      timeRoom.setWidth(
          std::max(timeRoom.width(), util::GetTextPixelWidth(LblPos->font(), LongestTimeText())));
      const bool free =
          room.contains(timeRoom) &&
          std::none_of(inputs.Controls.begin(), inputs.Controls.end(), [&](const auto &c) {
            return c.Control != LblPos && c.Box.intersects(timeRoom);
          });
      if (free)
        time->Box = timeRoom;
    }
  }
  if (!FLayoutFoundWhole.Controls.empty() && inputs == FLayoutFoundWhole)
    return;
  if (dialogs::LayoutFaults(ClientArea, room).isEmpty()) {
    FLayoutFoundWhole = std::move(inputs);
    return;
  }
  FLayoutFoundWhole = {};
  SchalterEinrichten();
}

void TForm1_TW::ScrollFocusIntoView(QWidget *now) {
  if (now && ClientScroll && ClientArea->isAncestorOf(now) &&
      ClientScroll->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOn)
    ClientScroll->ensureWidgetVisible(now, 0, kEdge);
}

void TForm1_TW::resizeEvent(QResizeEvent *event) {
  QMainWindow::resizeEvent(event);
  WMSize();
}

void TForm1_TW::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // Coming back from the task bar changes no size, yet the window may have
  // been resized while it was minimised.
  if (event->type() == QEvent::WindowStateChange) {
    const Qt::WindowStates old = static_cast<QWindowStateChangeEvent *>(event)->oldState();
    if (isMinimized() && !(old & Qt::WindowMinimized))
      FStateBeforeMinimise = old;
    WMSize();
  }
}

void TForm1_TW::WMSize() {
  if (IsClosing || !isVisible() || isMinimized())
    return;
  SchalterEinrichten();
}

void TForm1_TW::FensterEinrichten() {
  // The window manager places a maximised window itself.
  if (isMaximized() || isFullScreen())
    return;
  QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect work = screen->availableGeometry();
  const QSize outer = frameGeometry().size();
  move(work.left() + (work.width() - outer.width()) / 2,
       work.top() + (work.height() - outer.height()) / 2);
}

void TForm1_TW::MM_A_BackFontClick() {
  dialogs::TBackFontDlg dlg(this, AktBackColor, AktFont, FScreenReaderOutput.get());
  if (dlg.exec() != QDialog::Accepted)
    return;
  AktBackColor = dlg.NewBackColor();
  dlg.GetNewFont(AktFont);
  SchriftartZuweisen();
}

} // namespace tw::app
