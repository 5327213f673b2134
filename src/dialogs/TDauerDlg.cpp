/*
 * A dialog for automatic recording: whether recording stops after a set duration, and whether the
 * recording is then saved to a file, appended to it, and the program closed. The caller fills it
 * with SetAufnahmedauerSettings before showing it and reads the result with
 * GetAufnahmedauerSettings. FormShow applies the font, lays out the controls and sets which
 * controls are enabled. The duration lives in UD1: keys, the step buttons and the arrows all
 * change it through UD1, and its OnChangingEx handler rewrites the read-only text. The file name
 * lives in SaveDialog1, which only BtnFile or the space key opens. On accept, FormCloseQuery
 * insists on a file name when saving is on.
 */
#include "dialogs/TDauerDlg.h"

#include "access/TolkSRD.h"
#include "audio/DurationText.h"
#include "dialogs/ControlFlow.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/TLabeledEdit.h"
#include "dialogs/TUpDown.h"
#include "files/VkWave.h"
#include "util/MessageBox.h"
#include "util/TextMeasure.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace tw::dialogs {

using util::GetCaptionWidth;
using util::GetControlHeight;
using util::StripAccelerators;

// CustomizeWindowHint with only WindowTitleHint keeps the title bar but drops the buttons that are
// not listed. The fixed-size hint matches the setFixedSize call in SchalterEinrichten.
TDauerDlg::TDauerDlg(QWidget *AOwner, const util::TAppFont &AAktFont, uint32_t AAktBackColor,
                     access::TTolkSRD *ATolk)
    : TFormDialog(AOwner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      FAktFont(AAktFont), FAktBackColor(AAktBackColor), FTolk(ATolk) {
  setObjectName(QStringLiteral("DauerDlg"));
  FormCreate();
}

TDauerDlg::~TDauerDlg() = default;

void TDauerDlg::FormCreate() {
  CreateControls();
  CaptionZuweisen();
  TabOrdersZuweisen();
  // The range is set once the controls exist; SetAufnahmedauerSettings clamps stored seconds to
  // the same bounds.
  UD1->SetRange(kMinSeconds, kMaxSeconds);
}

void TDauerDlg::CreateControls() {
  CBoxAktiv = Make<QCheckBox>(this, "CBoxAktiv");
  LeDauer = new TLabeledEdit(this, QStringLiteral("LeDauer"));
  UD1 = Make<TUpDown>(this, "UD1");
  LeDauer->AttachUpDown(UD1);
  BtnMinM = Make<QPushButton>(this, "BtnMinM");
  BtnMaxM = Make<QPushButton>(this, "BtnMaxM");
  BtnMinH = Make<QPushButton>(this, "BtnMinH");
  BtnMaxH = Make<QPushButton>(this, "BtnMaxH");
  CBoxSaveFile = Make<QCheckBox>(this, "CBoxSaveFile");
  LeFilename = new TLabeledEdit(this, QStringLiteral("LeFilename"));
  BtnFile = Make<QPushButton>(this, "BtnFile");
  CBoxAppendFile = Make<QCheckBox>(this, "CBoxAppendFile");
  CBoxCloseProg = Make<QCheckBox>(this, "CBoxCloseProg");
  BtnOk = Make<QPushButton>(this, "BtnOk");
  BtnCancel = Make<QPushButton>(this, "BtnCancel");
  PopupMenu1 = Make<QMenu>(this, "PopupMenu1");

  // Tags 1 and 2 link each edit and its label to LeLabelsClick and Le_Enters. Tags 1 to 4 on the
  // step buttons index kDeltas in BtnMinMaxClicks.
  SetTag(LeDauer, 1);
  SetTag(LeDauer->EditLabel(), 1);
  SetTag(UD1, 1);
  SetTag(BtnMinM, 1);
  SetTag(BtnMaxM, 2);
  SetTag(BtnMinH, 3);
  SetTag(BtnMaxH, 4);
  SetTag(LeFilename, 2);
  SetTag(LeFilename->EditLabel(), 2);

  // Both edits are read-only. The duration changes only through UD1 and the keys in
  // LeDauerKeyDown, and the file name only through the save dialog. The event filter is what
  // routes their keys to those handlers.
  for (TLabeledEdit *edit : {LeDauer, LeFilename}) {
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
    edit->installEventFilter(this);
    edit->OnLabelClick = [this, edit] { LeLabelsClick(Tag(edit->EditLabel())); };
  }
  // The duration edit shows an empty menu of its own, never the standard one.
  LeDauer->setContextMenuPolicy(Qt::CustomContextMenu);
  // A right-click shows the menu only when it holds actions, so an empty menu never appears.
  connect(LeDauer, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    if (!PopupMenu1->isEmpty())
      PopupMenu1->popup(LeDauer->mapToGlobal(at));
  });

  BtnOk->setDefault(true);
  for (QPushButton *button : {BtnMinM, BtnMaxM, BtnMinH, BtnMaxH, BtnFile, BtnOk, BtnCancel})
    button->setAutoDefault(true); // Enter presses the focused button
  for (QPushButton *button : {BtnMinM, BtnMaxM, BtnMinH, BtnMaxH})
    connect(button, &QPushButton::clicked, this, [this, button] { BtnMinMaxClicks(button); });
  connect(BtnFile, &QPushButton::clicked, this, [this] { BtnFileClick(); });
  connect(BtnOk, &QPushButton::clicked, this, &QDialog::accept);
  connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Setting a check box in code counts as a click, as the user's does.
  connect(CBoxAktiv, &QCheckBox::toggled, this, [this] { CBoxAktivClick(); });
  connect(CBoxSaveFile, &QCheckBox::toggled, this, [this] { CBoxSaveFileClick(); });

  // UD1 asks this handler before each change. A false answer leaves the value unchanged; a true
  // answer has already updated the text and the step buttons.
  UD1->OnChangingEx = [this](int value, TUpDownDirection direction) {
    return UD1ChangingEx(value, direction);
  };
  // The number is turned into an hours-minutes-seconds text, the same form the edit shows.
  UD1->ValueText = [](int seconds) { return audio::SecondsToHms(seconds); };

  // Choosing an existing file asks about appending first; SaveDialog1CanClose can keep the save
  // dialog open.
  SaveDialog1.OnCanClose = [this](const QString &file) { return SaveDialog1CanClose(file); };

  // Each time the focus enters a control, ControlEntered runs and decides whether to speak.
  new TFocusWatcher(this, [this](QWidget *control) { ControlEntered(control); });
}

void TDauerDlg::CaptionZuweisen() {
  setWindowTitle(QStringLiteral("Aufnahmedauer wählen"));
  struct Text {
    QWidget *control;
    const char16_t *caption;
    const char16_t *hint;
  };
  const Text texts[] = {
      {CBoxAktiv, u"Au&tomatisches Stoppen aktivieren",
       u"Aktiviert/deaktiviert die automatische Aufnahmedauer"},
      {BtnMinM, u"&-1M", u"1 Minute weniger"},
      {BtnMaxM, u"&+1M", u"1 Minute mehr"},
      {BtnMinH, u"-&1H", u"1 Stunde weniger"},
      {BtnMaxH, u"+1&H", u"1 Stunde mehr"},
      {CBoxSaveFile, u"Automatisches &Speichern aktivieren",
       u"Aktiviert/deaktiviert die automatische Speicherung"},
      {BtnFile, u"&Wählen", u"Dateiname für die Speicherung wählen"},
      {CBoxAppendFile, u"An &vorhandene Datei anhängen",
       u"Aktiviert/deaktiviert das Anhängen an eine vorhandene Datei"},
      {CBoxCloseProg, u"&Programm nach dem Speichern schließen",
       u"Aktiviert/deaktiviert das automatische Beenden des Programms nach erfolgreichem "
       u"Speichern"},
      {BtnOk, u"O&K", u"Übernimmt die vorgenommenen Einstellungen"},
      {BtnCancel, u"&Abbrechen", u"Schließt das Fenster und verwirft die vorgenommenen Änderungen"},
  };
  for (const Text &t : texts)
    AssignCaption(t.control, QString::fromUtf16(t.caption), QString::fromUtf16(t.hint));

  // The edits take their captions through their labels, so AssignCaption gives them only a hint
  // (empty caption).
  LeDauer->SetLabelCaption(QStringLiteral("Aufnahme&dauer:"));
  AssignCaption(LeDauer, {}, QStringLiteral("Wie lange aufgenommen werden soll"));
  LeFilename->SetLabelCaption(QStringLiteral("Datei&name:"));
  AssignCaption(LeFilename, {}, QStringLiteral("Aufnahme wird in diese Datei gespeichert"));
  // The arrows change the same duration: a screen reader names them alike.
  AssignHint(UD1, LeDauer->accessibleName(), LeDauer->accessibleDescription());
}

// Each setTabOrder call puts order[i] right after order[i-1], so the tab order follows the array.
void TDauerDlg::TabOrdersZuweisen() {
  QWidget *order[] = {CBoxAktiv,      LeDauer,       UD1,          BtnMinM,    BtnMaxM,
                      BtnMinH,        BtnMaxH,       CBoxSaveFile, LeFilename, BtnFile,
                      CBoxAppendFile, CBoxCloseProg, BtnOk,        BtnCancel};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);
}

void TDauerDlg::SetAufnahmedauerSettings(const TAufnahmedauerSettings &AAufnahmedauerSettings,
                                         const util::TSaveDialog &ASaveDialog) {
  const TAufnahmedauerSettings &s = AAufnahmedauerSettings;
  SaveDialog1.Title = ASaveDialog.Title;
  SaveDialog1.DefaultExt = ASaveDialog.DefaultExt;
  SaveDialog1.Filter = ASaveDialog.Filter;
  SaveDialog1.FilterIndex = s.FilterIndex;
  // A stored file name decides the start folder: "C:/rec/a.wav" gives InitialDir "C:/rec/". With
  // no name, the caller's InitialDir is used.
  const QString folder = s.Filename.isEmpty() ? QString() : QFileInfo(s.Filename).path();
  SaveDialog1.InitialDir = folder.isEmpty() ? ASaveDialog.InitialDir : folder + u'/';
  SaveDialog1.FileName = s.Filename;

  // While these values are set, the toggled handlers may run with values not yet set. FormShow
  // calls CBoxAktivClick again, so the enabled states end up matching all of them.
  CBoxAktiv->setChecked(s.Aktiv);
  // The value is clamped as a 64-bit number before narrowing, so a stored value past either bound
  // lands on that bound instead of wrapping.
  UD1->SetPosition(static_cast<int>(std::clamp<int64_t>(s.Seconds, kMinSeconds, kMaxSeconds)));
  CBoxSaveFile->setChecked(s.SaveFileS);
  LeFilename->setText(s.Filename);
  CBoxAppendFile->setChecked(s.AppendFileS);
  CBoxCloseProg->setChecked(s.CloseProgS);
}

TAufnahmedauerSettings TDauerDlg::GetAufnahmedauerSettings() const {
  TAufnahmedauerSettings s;
  s.Aktiv = CBoxAktiv->isChecked();
  s.Seconds = UD1->Position();
  s.SaveFileS = CBoxSaveFile->isChecked();
  // The file name comes from SaveDialog1, the value LeFilename only displays.
  s.Filename = SaveDialog1.FileName;
  s.FilterIndex = SaveDialog1.FilterIndex;
  s.AppendFileS = CBoxAppendFile->isChecked();
  s.CloseProgS = CBoxCloseProg->isChecked();
  return s;
}

void TDauerDlg::FormShow() {
  // The font and layout are set first, so every size is known before the text and the enabled
  // states are set.
  SchriftartZuweisen();
  LeDauer->setText(audio::SecondsToHms(UD1->Position()));
  // The caret stands where every change puts it: a screen reader that saw
  // it move at the first change would read the field a second time.
  LeDauer->setCursorPosition(0);
  // CBoxAktivClick runs once here so the enabled states match the loaded settings; the toggled
  // signals did not fire for values that did not change.
  CBoxAktiv->setFocus();
  CBoxAktivClick();
  LeFilename->setCursorPosition(0);
}

void TDauerDlg::SchriftartZuweisen() {
  for (QWidget *control :
       {static_cast<QWidget *>(CBoxAktiv), static_cast<QWidget *>(CBoxSaveFile),
        static_cast<QWidget *>(CBoxAppendFile), static_cast<QWidget *>(CBoxCloseProg)})
    util::ApplyFontAndColors(control, FAktFont, FAktBackColor);
  for (TLabeledEdit *edit : {LeDauer, LeFilename}) {
    util::ApplyFontAndColors(edit, FAktFont, FAktBackColor);
    util::ApplyFontAndColors(edit->EditLabel(), FAktFont, FAktBackColor);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignCenter);
  }
  for (QPushButton *button : {BtnMinM, BtnMaxM, BtnMinH, BtnMaxH, BtnFile, BtnOk, BtnCancel})
    util::ApplyButtonFont(button, FAktFont);
  SchalterEinrichten();
}

void TDauerDlg::SchalterEinrichten() {
  // The layout computes widths first. It then tries the designed arrangement and falls back to
  // flowing rows when that arrangement has faults.
  const QFont aktFont = util::ToQFont(FAktFont);
  const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
  // As wide as the design says, but never wider than the screen.
  int clientWidth = std::min((owner ? owner->width() : 850) - 50, AvailableClientWidth());
  // A caption that the designed width would cut widens the dialog, as far
  // as the screen allows.
  for (const QCheckBox *box : {CBoxAktiv, CBoxSaveFile, CBoxAppendFile, CBoxCloseProg})
    clientWidth =
        std::max(clientWidth, std::min(NeededSize(box).width() + 20, AvailableClientWidth()));

  // Check boxes as wide as their captions, and at least as wide as their
  // boxes and captions need.
  QCheckBox *const checkBoxes[] = {CBoxAktiv, CBoxSaveFile, CBoxAppendFile, CBoxCloseProg};
  // Each check box gets its caption plus "MM" of room, capped at clientWidth - 20. It is never
  // narrower than its size hint.
  for (QCheckBox *box : checkBoxes) {
    const int designed =
        GetCaptionWidth(box->font(), StripAccelerators(box->text()) + QStringLiteral("MM"));
    const int needed = NeededSize(box).width();
    box->resize(std::max(std::min(designed, clientWidth - 20), needed),
                GetControlHeight(box->font(), box));
  }

  // Every button as wide as the longest caption (the first of equally long
  // ones); the step buttons and the file button get their own widths below.
  SizeButtonsAlike({BtnMinM, BtnMaxM, BtnMinH, BtnMaxH, BtnFile, BtnOk, BtnCancel});
  // The label spacing must be set before PlaceLabel, which positions each label against its edit.
  for (TLabeledEdit *edit : {LeDauer, LeFilename}) {
    edit->SetLabelSpacing(5);
    edit->resize(edit->width(), GetControlHeight(edit->font(), edit));
    edit->PlaceLabel();
  }
  const int stepWidth = GetCaptionWidth(aktFont, QStringLiteral("MMM"));
  // Step buttons keep at least three M widths even when the shared button width is smaller.
  for (QPushButton *button : {BtnMinM, BtnMaxM, BtnMinH, BtnMaxH})
    button->resize(std::max(stepWidth, NeededSize(button).width()), button->height());
  BtnFile->resize(
      std::max(GetCaptionWidth(aktFont, StripAccelerators(BtnFile->text()) + QStringLiteral("MM")),
               NeededSize(BtnFile).width()),
      BtnFile->height());

  int clientHeight = PlaceRowsAsDesigned(clientWidth);
  // Any fault that LayoutFaults finds in the client rectangle switches to the flowing layout.
  if (!LayoutFaults(this, QRect(0, 0, clientWidth, clientHeight)).isEmpty())
    clientHeight = PlaceRowsBelowEachOther(clientWidth);
  setFixedSize(clientWidth, clientHeight);
  FensterEinrichten();
}

int TDauerDlg::PlaceRowsAsDesigned(int AClientWidth) {
  const QFont aktFont = util::ToQFont(FAktFont);
  CBoxAktiv->move(10, 10);

  // Each row starts below the bottom of the row above it, and the method returns the total client
  // height.
  const int stepTop = Bottom(CBoxAktiv) + 20;
  // LeDauer's left edge leaves room for its label at margin 10. The edit is centred on the
  // buttons' row: a button 30 high and an edit 24 high put the edit 3 pixels lower.
  LeDauer->setGeometry(LeDauer->EditLabel()->width() + LeDauer->LabelSpacing() + 10,
                       stepTop + (BtnMinM->height() - LeDauer->height()) / 2,
                       GetCaptionWidth(aktFont, QStringLiteral("MMMMMMM")), LeDauer->height());
  // The arrows stand against the edit's right edge, as tall as the edit.
  UD1->setGeometry(Right(LeDauer), LeDauer->y(),
                   std::max(UD1->sizeHint().width(), LeDauer->height() / 2), LeDauer->height());
  int left = Right(UD1) + 5;
  for (QPushButton *button : {BtnMinM, BtnMaxM, BtnMinH, BtnMaxH}) {
    button->move(left, stepTop);
    left = Right(button) + 5;
  }

  CBoxSaveFile->move(10, Bottom(BtnMinM) + 20);
  // BtnFile gets its row first so LeFilename can be centred on it; its x is fixed once
  // LeFilename's width is known.
  BtnFile->move(BtnFile->x(), Bottom(CBoxSaveFile) + 10);
  const int fileLeft = LeFilename->EditLabel()->width() + LeFilename->LabelSpacing() + 10;
  // The 25 covers the 5 gap before the button, the 10 before the check box and the 10 right
  // margin. With client 800, fileLeft 90, button 100 and check box 200, the edit is 385 wide; a
  // negative width becomes 0.
  LeFilename->setGeometry(
      fileLeft, BtnFile->y() + (BtnFile->height() - LeFilename->height()) / 2,
      std::max(AClientWidth - fileLeft - BtnFile->width() - CBoxAppendFile->width() - 25, 0),
      LeFilename->height());
  BtnFile->move(Right(LeFilename) + 5, BtnFile->y());
  CBoxAppendFile->move(Right(BtnFile) + 10, LeFilename->y());

  CBoxCloseProg->move(10, Bottom(BtnFile) + 10);

  const int okTop = Bottom(CBoxCloseProg) + 20;
  // Three equal gaps around the two buttons: with client 800 and buttons 100 wide, OK starts at
  // 200 and Abbrechen at 500.
  const int okLeft = (AClientWidth - 2 * BtnOk->width()) / 3;
  BtnOk->move(okLeft, okTop);
  BtnCancel->move(BtnOk->width() + 2 * okLeft, okTop);
  return Bottom(BtnOk) + 10;
}

int TDauerDlg::PlaceRowsBelowEachOther(int AClientWidth) {
  const QFont aktFont = util::ToQFont(FAktFont);
  constexpr int kEdge = 10;
  constexpr int kGap = 5;
  constexpr int kLineGap = 10;
  // line is the usable width inside both edges, kept at least 1 for very narrow clients.
  const int line = std::max(AClientWidth - 2 * kEdge, 1);
  const auto own = [](QWidget *AControl) {
    return TFlowItem{AControl, AControl->width(), AControl->height()};
  };
  // An edit field keeps its label's room on its left.
  const auto labelled = [&](TLabeledEdit *AEdit, int AWidth) {
    const int labelRoom = AEdit->EditLabel()->width() + AEdit->LabelSpacing();
    // The edit's width is capped so that the label and the edit together fit on one line.
    return TFlowItem{AEdit, std::min(AWidth, line - labelRoom), AEdit->height(), labelRoom};
  };
  TFlowItem arrows = own(UD1);
  // A gap of 0 keeps the arrows flush against the duration edit, as in the designed layout.
  arrows.GapBefore = 0;
  // The file name as wide as the line allows beside its label, the button
  // and the check box, and at least a good part of a path wide.
  const int fileRoom = line - LeFilename->EditLabel()->width() - LeFilename->LabelSpacing() -
                       BtnFile->width() - CBoxAppendFile->width() - 2 * kGap;
  const int fileWidth = std::max(
      {fileRoom, GetCaptionWidth(aktFont, QString(16, u'M')), NeededSize(LeFilename).width()});
  const std::vector<std::vector<TFlowItem>> rows = {
      {own(CBoxAktiv)},
      {labelled(LeDauer, LeDauer->width()), arrows, own(BtnMinM), own(BtnMaxM), own(BtnMinH),
       own(BtnMaxH)},
      {own(CBoxSaveFile)},
      {labelled(LeFilename, fileWidth), own(BtnFile), own(CBoxAppendFile)},
      {own(CBoxCloseProg)},
  };
  int top = kEdge;
  // Each row starts kLineGap below the point where the previous row's flow ended.
  for (const std::vector<TFlowItem> &row : rows)
    top = PlaceInLines(row, kEdge, top, line, kGap, kLineGap) + kLineGap;
  // OK and Abbrechen as designed when they fit beside each other.
  const std::vector<TFlowItem> buttons = {own(BtnOk), own(BtnCancel)};
  // When both buttons fit on one line with 2 * kGap between them, they keep the designed three-gap
  // spacing; otherwise they flow like the other rows.
  if (FitOnOneLine(buttons, line, 2 * kGap)) {
    const int okLeft = (AClientWidth - 2 * BtnOk->width()) / 3;
    BtnOk->move(okLeft, top + kLineGap);
    BtnCancel->move(BtnOk->width() + 2 * okLeft, BtnOk->y());
    return Bottom(BtnOk) + kEdge;
  }
  return PlaceInLines(buttons, kEdge, top + kLineGap, line, kGap, kLineGap) + kEdge;
}

void TDauerDlg::FensterEinrichten() { CenterOverOwner(); }

void TDauerDlg::CBoxAktivClick() {
  // The enabling cascades: Aktiv gates the duration, the save box and the step buttons, and
  // CBoxSaveFileClick then gates the file controls on both boxes.
  const bool aktiv = CBoxAktiv->isChecked();
  LeDauer->setEnabled(aktiv);
  CBoxSaveFile->setEnabled(aktiv);
  BtnMinMaxEnabled(UD1->Position());
  CBoxSaveFileClick();
}

void TDauerDlg::CBoxSaveFileClick() {
  const bool save = CBoxAktiv->isChecked() && CBoxSaveFile->isChecked();
  LeFilename->setEnabled(save);
  BtnFile->setEnabled(save);
  CBoxCloseProg->setEnabled(save);
  // Appending is offered only when the chosen file already exists.
  CBoxAppendFile->setEnabled(save && !SaveDialog1.FileName.isEmpty() &&
                             QFileInfo::exists(SaveDialog1.FileName));
}

// Example: at 90 seconds, -1M is enabled (90 > 60) and -1H is not. +1M needs 90 + 60 to stay
// within UD1's maximum.
void TDauerDlg::BtnMinMaxEnabled(int NewUdPosition) {
  const bool aktiv = CBoxAktiv->isChecked();
  const int max = UD1->Max();
  BtnMinM->setEnabled(aktiv && NewUdPosition > 60);
  BtnMaxM->setEnabled(aktiv && NewUdPosition + 60 <= max);
  BtnMinH->setEnabled(aktiv && NewUdPosition > 3600);
  BtnMaxH->setEnabled(aktiv && NewUdPosition + 3600 <= max);
}

bool TDauerDlg::UD1ChangingEx(int ANewValue, TUpDownDirection ADirection) {
  // A step that would leave the range is dropped, never clipped.
  if (ADirection == TUpDownDirection::updNone)
    return false;
  // The caret goes back to 0 as in FormShow, so a screen reader does not read the field twice.
  LeDauer->setText(audio::SecondsToHms(ANewValue));
  LeDauer->setCursorPosition(0);
  BtnMinMaxEnabled(ANewValue);
  return true;
}

void TDauerDlg::BtnMinMaxClicks(QPushButton *ASender) {
  // Index 0 is unused so that tags 1 to 4 index the deltas directly: tag 1 is -60, tag 4 is +3600.
  static constexpr int kDeltas[] = {0, -60, 60, -3600, 3600};
  const int tag = Tag(ASender);
  if (tag < 1 || tag > 4)
    return;
  const bool stepped = UD1->Step(kDeltas[tag]);
  BtnMinMaxEnabled(UD1->Position());
  // When the step just disabled the pressed button, the focus moves to the duration field instead
  // of resting on a disabled control.
  if (!ASender->isEnabled() && LeDauer->isEnabled())
    LeDauer->setFocus();
  // The screen reader follows a new duration only in the focused field (it
  // reads the field anew when the focus moves there): a button, or its
  // accelerator pressed elsewhere, has the new duration said here.
  if (stepped && !LeDauer->hasFocus())
    Speak(QStringLiteral("Aufnahmedauer %1").arg(audio::DurationToSpeech(UD1->Position())));
}

bool TDauerDlg::LeDauerKeyDown(const QKeyEvent *AKey) {
  // A true result makes eventFilter swallow the key, so the read-only edit never handles these
  // keys itself. PageUp and PageDown step by 15 seconds, the arrows by 1, and End and Home propose
  // UD1's minimum and maximum.
  switch (AKey->key()) {
  case Qt::Key_PageUp:
    UD1->Step(15);
    return true;
  case Qt::Key_PageDown:
    UD1->Step(-15);
    return true;
  case Qt::Key_Up:
    UD1->Step(1);
    return true;
  case Qt::Key_Down:
    UD1->Step(-1);
    return true;
  case Qt::Key_End:
    UD1->Propose(UD1->Min());
    return true;
  case Qt::Key_Home:
    UD1->Propose(UD1->Max());
    return true;
  default:
    return false;
  }
}

bool TDauerDlg::LeFilenameKeyPress(const QKeyEvent *AKey) {
  // Only a space opens the save dialog. It is swallowed even when the button is disabled, and
  // every other key passes through.
  if (AKey->text() != QStringLiteral(" "))
    return false;
  if (BtnFile->isEnabled())
    BtnFileClick();
  return true;
}

void TDauerDlg::BtnFileClick() {
  // After a choice, the append box is re-evaluated because the new file may exist. After a cancel,
  // the focus returns to the button.
  if (SaveDialog1.Execute(this)) {
    LeFilename->setText(SaveDialog1.FileName);
    LeFilename->setCursorPosition(0);
    CBoxSaveFileClick();
    LeFilename->setFocus();
  } else {
    BtnFile->setFocus();
  }
}

bool TDauerDlg::SaveDialog1CanClose(const QString &AFilename) {
  // This runs while the save dialog is still open. Returning false keeps that dialog open for
  // another choice.
  if (!QFileInfo::exists(AFilename))
    return true; // nothing to ask: the append choice stays as it is
  // The question belongs to the open save dialog.
  QWidget *owner = QApplication::activeModalWidget() ? QApplication::activeModalWidget() : this;
  const util::MsgResult answer = util::ShowMessage(
      owner,
      QStringLiteral("Die Datei \"%1\" existiert bereits!\rSoll nach der Aufnahme an die "
                     "bestehende Datei angehängt werden?\rJa=Anhängen; Nein=Überschreiben; "
                     "Abbrechen=Keine Aktion")
          .arg(AFilename),
      util::MsgKind::Question, util::MsgButtons::YesNoCancel);
  switch (answer) {
  case util::MsgResult::Yes: {
    // The append target is checked according to whether the file ends in .wav (any case), and any
    // result other than Ok is shown as an error.
    const bool isWav =
        QFileInfo(AFilename).suffix().compare(QStringLiteral("wav"), Qt::CaseInsensitive) == 0;
    const std::string target = AFilename.toStdString();
    const files::CheckResult result = files::CheckAppendTarget(target, isWav);
    if (result != files::CheckResult::Ok) {
      util::ShowError(owner, QString::fromStdString(files::CheckMessage(result, target)));
      return false; // the save dialog stays open for another choice
    }
    CBoxAppendFile->setChecked(true);
    return true;
  }
  // No means overwrite, so appending is switched off. Cancel keeps the save dialog open.
  case util::MsgResult::No:
    CBoxAppendFile->setChecked(false);
    return true;
  default:
    return false;
  }
}

bool TDauerDlg::FormCloseQuery() {
  // Closing is allowed unless auto-save is on and the path has no file part; a bare folder such as
  // "C:/rec/" counts as no name.
  if (!CBoxAktiv->isChecked() || !CBoxSaveFile->isChecked() ||
      !QFileInfo(SaveDialog1.FileName).fileName().isEmpty())
    return true;
  util::ShowMessage(this, QStringLiteral("Es muss ein Dateiname angegeben werden!"),
                    util::MsgKind::Information);
  if (LeFilename->isEnabled())
    LeFilename->setFocus();
  return false;
}

void TDauerDlg::LeLabelsClick(int ATag) {
  // Tag 1 is the duration field and tag 2 the file name; a disabled field does not take the focus.
  TLabeledEdit *edit = ATag == 1 ? LeDauer : ATag == 2 ? LeFilename : nullptr;
  if (edit && edit->isEnabled())
    edit->setFocus(Qt::MouseFocusReason);
}

void TDauerDlg::ControlEntered(QWidget *AControl) {
  if (AControl == LeDauer || AControl == LeFilename)
    Le_Enters(Tag(AControl));
  else if (AControl == BtnFile)
    BtnFileEnter();
}

// Only tag 2 speaks; the duration field is left to the screen reader's own reading.
void TDauerDlg::Le_Enters(int ATag) {
  // The duration field is read by the screen reader with its name and value
  // (a spin button, see ValueEditAccessible.h): a text of the program's own
  // would say its name a second time.
  if (ATag == 2)
    Speak(QStringLiteral("Dateiname"));
}

void TDauerDlg::BtnFileEnter() { Speak(QStringLiteral("Dateiname wählen")); }

void TDauerDlg::Speak(const QString &AText) {
  // Without a TTolkSRD instance nothing is spoken, and nothing fails.
  if (FTolk)
    FTolk->Output(AText, false);
}

bool TDauerDlg::eventFilter(QObject *AWatched, QEvent *AEvent) {
  // Only key presses on the two edits are handled here; every other event goes on to QDialog.
  if (AEvent->type() == QEvent::KeyPress) {
    const auto *key = static_cast<QKeyEvent *>(AEvent);
    if (AWatched == LeDauer && LeDauerKeyDown(key))
      return true;
    if (AWatched == LeFilename && LeFilenameKeyPress(key))
      return true;
  }
  return QDialog::eventFilter(AWatched, AEvent);
}

} // namespace tw::dialogs
