/*
 * A dialog for choosing the font's name, size, boldness and color and the background color, with a
 * preview that shows the choice as it is made. The constructor stores texts and colors, then
 * FormCreate builds the controls and menus, fills the lists and sets the texts; FormShow selects
 * the current values, applies the current font, computes every geometry and centres the window.
 * Each change of list, check box, arrows or color list rebuilds the preview through UpdateEditTest
 * from GetNewFont and NewBackColor. The size field is checked while typing but only passed to the
 * arrows when it is left or the dialog closes, and a screen reader is told a control's value when
 * the focus enters it.
 */
#include "dialogs/TBackFontDlg.h"

#include "access/TolkSRD.h"
#include "dialogs/DialogSupport.h"
#include "dialogs/TLabeledEdit.h"
#include "dialogs/TUpDown.h"
#include "util/Beep.h"
#include "util/MessageBox.h"
#include "util/TextMeasure.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>

namespace tw::dialogs {

using util::GetCaptionWidth;
using util::GetControlHeight;
using util::StripAccelerators;

namespace {

// The delay between showing the window and moving the focus to the font list.
constexpr int kTolkDelayMs = 25;

// The preview: read-only, and entering it selects nothing, so the text is
// read as a whole and not as a selection.
class TPreviewEdit : public QLineEdit {
public:
  using QLineEdit::QLineEdit;

protected:
  void focusInEvent(QFocusEvent *AEvent) override {
    // After the base handling, a selection made on entering is removed, except when the focus
    // comes back from a popup such as the context menu, so a selection made for copying survives.
    QLineEdit::focusInEvent(AEvent);
    if (AEvent->reason() != Qt::PopupFocusReason && hasSelectedText())
      deselect();
  }
};

// "Schriftfarbe: %1" -> "Schriftfarbe": the name a spoken pattern gives its field.
QString NameOfPattern(const QString &APattern) {
  // The text before the first '%', made an accessible name; a pattern without '%' is taken whole.
  return AccessibleNameOf(APattern.section(u'%', 0, 0));
}

} // namespace

TBackFontDlg::TBackFontDlg(QWidget *AOwner, uint32_t AAktBackColor, const util::TAppFont &AAktFont,
                           access::TTolkSRD *ATolk)
    : TBackFontDlg(AOwner, AAktBackColor, AAktFont, DefaultBackFontDlgTexts(), ATolk) {}

// InitFontDialog must run first, as FormCreate reads FTexts and FColors.
TBackFontDlg::TBackFontDlg(QWidget *AOwner, uint32_t AAktBackColor, const util::TAppFont &AAktFont,
                           const TBackFontDlgTexts &ATexts, access::TTolkSRD *ATolk)
    : TFormDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                              Qt::MSWindowsFixedSizeDialogHint),
      FAktFont(AAktFont) {
  InitFontDialog(AAktBackColor, ATexts, ATolk);
  setObjectName(QStringLiteral("BackFontDlg"));
  FormCreate();
}

TBackFontDlg::~TBackFontDlg() = default;

void TBackFontDlg::InitFontDialog(uint32_t AAktBackColor, const TBackFontDlgTexts &ATexts,
                                  access::TTolkSRD *ATolk) {
  FTexts = CompleteBackFontDlgTexts(ATexts);
  FColors = TColors(FTexts.ColorNames, FTexts.BackgroundSuffix);
  FAktBackColor = AAktBackColor;
  FTolk = ATolk;
  // FLeer is the gap between the size field and its label, FRand the margin around and between
  // controls; ArrangeControls builds every position from these two.
  FLeer = 5;
  FRand = 10;
}

// CreateControls must come before CreatePreviewMenu, which attaches to EditTest. Both color lists
// are filled from FColors here, and SelectCurrentValues and SelectedColor rely on a list's index
// being an FColors index.
void TBackFontDlg::FormCreate() {
  CreateControls();
  CreatePreviewMenu();
  UpDown1->SetRange(kMinFontSize, kMaxFontSize);
  // Together with the digits-only validator this caps the field at as many digits as kMaxFontSize
  // has; a number of that length can still lie outside the range, which LeSizeChange catches.
  LeSize->setMaxLength(static_cast<int>(QString::number(kMaxFontSize).size()));
  LvFonts->clear();
  LvFonts->setColumnCount(1);
  QStringList names;
  FColors.FillStringList(names, false);
  CoBoColors->addItems(names);
  FColors.FillStringList(names, true);
  CoBoBackColors->addItems(names);
  AssignTexts();
}

void TBackFontDlg::CreateControls() {
  // A flat list with a column header: screen readers read it as a list of
  // rows, without the row numbers a table would add.
  LvFonts = Make<QTreeWidget>(this, "LvFonts");
  LvFonts->setRootIsDecorated(false);
  LvFonts->setItemsExpandable(false);
  LvFonts->setUniformRowHeights(true);
  LvFonts->setAllColumnsShowFocus(true);
  LvFonts->header()->setStretchLastSection(true);
  LvFonts->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  LvFonts->header()->setSectionsMovable(false);
  LvFonts->setSelectionBehavior(QAbstractItemView::SelectRows);
  LvFonts->setSelectionMode(QAbstractItemView::SingleSelection);
  LvFonts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  LvFonts->setWordWrap(false);
  LvFonts->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

  // The validator allows digits only, or nothing; the event filter handles pasting and the arrow
  // keys.
  LeSize = new TLabeledEdit(this, QStringLiteral("LeSize"));
  LeSize->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), LeSize));
  LeSize->setAlignment(Qt::AlignCenter);
  LeSize->setAcceptDrops(false);
  LeSize->installEventFilter(this);
  LeSize->OnLabelClick = [this] { LeBreiteSubLabelClick(); };
  UpDown1 = Make<TUpDown>(this, "UpDown1");
  CbBold = Make<QCheckBox>(this, "CbBold");
  CoBoColors = Make<QComboBox>(this, "CoBoColors");
  CoBoBackColors = Make<QComboBox>(this, "CoBoBackColors");
  for (QComboBox *list : {CoBoColors, CoBoBackColors})
    list->setMaxVisibleItems(5);
  EditTest = new TPreviewEdit(this);
  EditTest->setObjectName(QStringLiteral("EditTest"));
  EditTest->setReadOnly(true);
  EditTest->setAlignment(Qt::AlignCenter);
  Btn1OK = Make<QPushButton>(this, "Btn1OK");
  Btn2Cancel = Make<QPushButton>(this, "Btn2Cancel");
  // OK is the default button; both buttons are auto-default, so the focused one reacts to Enter.
  Btn1OK->setDefault(true);
  for (QPushButton *button : {Btn1OK, Btn2Cancel})
    button->setAutoDefault(true);

  // The tags number the controls for Enters; the buttons reuse 1 and 2, so Enters also checks
  // which control it got.
  SetTag(LvFonts, 1);
  SetTag(CoBoColors, 2);
  SetTag(LeSize, 3);
  SetTag(CoBoBackColors, 4);
  SetTag(Btn1OK, 1);
  SetTag(Btn2Cancel, 2);

  // Pasting into the size field is refused: its own menu holds only an
  // invisible paste item whose key is caught in eventFilter.
  PuMenu1 = Make<QMenu>(this, "PuMenu1");
  PuEinfuegen = PuMenu1->addAction(QString());
  PuEinfuegen->setObjectName(QStringLiteral("PuEinfuegen"));
  PuEinfuegen->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  PuEinfuegen->setVisible(false);
  connect(PuEinfuegen, &QAction::triggered, this, [this] { PuEinfuegenClick(); });
  LeSize->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(LeSize, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
    PuMenu1->popup(LeSize->mapToGlobal(at)); // shows nothing while its only item is hidden
  });

  // Single-shot; FormShow starts it.
  TimerTolk = new QTimer(this);
  TimerTolk->setObjectName(QStringLiteral("TimerTolk"));
  TimerTolk->setSingleShot(true);
  TimerTolk->setInterval(kTolkDelayMs);
  connect(TimerTolk, &QTimer::timeout, this, [this] { TimerTolkTimer(); });

  connect(LvFonts, &QTreeWidget::itemSelectionChanged, this, [this] { LvFontsSelectItem(); });
  connect(CbBold, &QCheckBox::toggled, this, [this] { CbBoldClick(); });
  for (QComboBox *list : {CoBoColors, CoBoBackColors})
    connect(list, &QComboBox::currentIndexChanged, this, [this] { CoBoSelects(); });
  // A step of the arrows writes the field; typing in the field only enables or disables OK and
  // reaches the arrows when the field is left.
  connect(UpDown1, &TUpDown::Changed, this, [this](int position) { UpDown1Changed(position); });
  connect(LeSize, &QLineEdit::textChanged, this, [this] { LeSizeChange(); });
  connect(Btn1OK, &QPushButton::clicked, this, &QDialog::accept);
  connect(Btn2Cancel, &QPushButton::clicked, this, &QDialog::reject);

  // The tab order follows the reading order of the layout: list, size, arrows, bold, colors,
  // preview, buttons.
  QWidget *order[] = {LvFonts,        LeSize,   UpDown1, CbBold,    CoBoColors,
                      CoBoBackColors, EditTest, Btn1OK,  Btn2Cancel};
  for (size_t i = 1; i < std::size(order); ++i)
    setTabOrder(order[i - 1], order[i]);

  // The watcher is parented to the dialog; it reports the size field's exit before the next
  // control's enter.
  new TFocusWatcher(
      this, [this](QWidget *control) { Enters(control); },
      [this](QWidget *control) { Exits(control); });
}

void TBackFontDlg::CreatePreviewMenu() {
  // The preview's own context menu with select all and copy, their items enabled anew each time it
  // opens.
  PuMenuVorschau = Make<QMenu>(this, "PuMenuVorschau");
  PuVorschauAllesMarkieren = PuMenuVorschau->addAction(QString());
  PuVorschauAllesMarkieren->setObjectName(QStringLiteral("PuVorschauAllesMarkieren"));
  PuVorschauAllesMarkieren->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
  connect(PuVorschauAllesMarkieren, &QAction::triggered, this,
          [this] { PuVorschauAllesMarkierenClick(); });
  PuVorschauKopieren = PuMenuVorschau->addAction(QString());
  PuVorschauKopieren->setObjectName(QStringLiteral("PuVorschauKopieren"));
  PuVorschauKopieren->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  connect(PuVorschauKopieren, &QAction::triggered, this, [this] { PuVorschauKopierenClick(); });
  connect(PuMenuVorschau, &QMenu::aboutToShow, this, [this] { PuMenuVorschauPopup(); });
  EditTest->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(EditTest, &QWidget::customContextMenuRequested, this,
          [this](const QPoint &at) { PuMenuVorschau->popup(EditTest->mapToGlobal(at)); });
}

// Also fills the font list, whose width depends on the column caption.
void TBackFontDlg::AssignTexts() {
  setWindowTitle(FTexts.WindowCaption);
  LvFonts->setHeaderLabels({FTexts.FontColumnCaption});
  LvFonts->setAccessibleName(AccessibleNameOf(FTexts.FontColumnCaption));
  FillFontList();
  // The size caption shows the range through its %1 and %2.
  LeSize->SetLabelCaption(FTexts.FontSizeCaption.arg(kMinFontSize).arg(kMaxFontSize));
  // The arrows take the size field's accessible name, so both are read alike.
  AssignHint(UpDown1, LeSize->accessibleName(), {});
  AssignCaption(CbBold, FTexts.BoldCaption);
  CoBoColors->setAccessibleName(NameOfPattern(FTexts.TolkFontColor));
  CoBoBackColors->setAccessibleName(NameOfPattern(FTexts.TolkBackColor));
  EditTest->setText(FTexts.PreviewText);
  EditTest->setCursorPosition(0);
  // Without a name a screen reader announces the preview as a bare text field.
  EditTest->setAccessibleName(QStringLiteral("Vorschau"));
  AssignCaption(Btn1OK, FTexts.OkCaption);
  AssignCaption(Btn2Cancel, FTexts.CancelCaption);
  PuEinfuegen->setText(FTexts.InsertCaption);
  PuVorschauKopieren->setText(FTexts.CopyCaption);
  PuVorschauAllesMarkieren->setText(FTexts.SelectAllCaption);
}

// Lists the families that are not private; FFontNames keeps the plain names in the list's row
// order, so GetNewFont gets a name without the '*' that marks the current font here.
void TBackFontDlg::FillFontList() {
  FFontNames.clear();
  for (const QString &family : QFontDatabase::families())
    if (!QFontDatabase::isPrivateFamily(family))
      FFontNames << family;
  QString longest = FTexts.FontColumnCaption;
  int current = -1;
  for (int row = 0; row < FFontNames.size(); ++row) {
    QString text = FFontNames[row];
    // Only the first case-insensitive match is marked and remembered.
    if (current < 0 && text.compare(FAktFont.Name, Qt::CaseInsensitive) == 0) {
      current = row;
      text.prepend(u'*');
    }
    auto *item = new QTreeWidgetItem(LvFonts, {text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren);
    // Longest by character count, starting from the column caption, so the header always fits as
    // well.
    if (text.size() > longest.size())
      longest = text;
  }
  // The current font's row, or row 0 when the current font is not among the families, is made
  // current and scrolled into view; an empty list is left without a current row.
  if (!FFontNames.isEmpty()) {
    const int row = current >= 0 ? current : 0;
    LvFonts->setCurrentItem(LvFonts->topLevelItem(row));
    LvFonts->scrollToItem(LvFonts->topLevelItem(row));
  }
  // The list's width: the longest text plus "MM", measured in the current font that
  // AssignFontAndColors gives the list.
  FMaxLvFontsWidth = GetCaptionWidth(util::ToQFont(FAktFont), longest + QStringLiteral("MM"));
}

// The order matters: values first, then fonts, on which the geometry depends, then arranging, then
// centring the finished size, and the preview last, built from the selected values.
void TBackFontDlg::FormShow() {
  SelectCurrentValues();
  AssignFontAndColors();
  ArrangeControls();
  CenterOnOwner();
  UpdateEditTest();
  // The list takes the focus a moment after the window, so that the screen
  // reader first reads the window and then the selected font.
  Btn2Cancel->setFocus();
  TimerTolk->start(kTolkDelayMs);
}

void TBackFontDlg::SelectCurrentValues() {
  // The field is written from the arrows' position, so it shows the value the arrows hold rather
  // than FAktFont.Size itself.
  UpDown1->SetPosition(FAktFont.Size);
  LeSize->setText(QString::number(UpDown1->Position()));
  CbBold->setChecked(FAktFont.Bold);
  const std::pair<QComboBox *, uint32_t> lists[] = {{CoBoColors, FAktFont.Color},
                                                    {CoBoBackColors, FAktBackColor}};
  for (const auto &[list, color] : lists) {
    TColorName found;
    // A color found among the entries is marked with '*' and selected; an unknown color selects
    // entry 0.
    if (FColors.FindColor(color, found)) {
      list->setItemText(found.Index, u'*' + list->itemText(found.Index));
      list->setCurrentIndex(found.Index);
    } else {
      list->setCurrentIndex(0);
    }
  }
}

void TBackFontDlg::AssignFontAndColors() {
  for (QWidget *control :
       {static_cast<QWidget *>(LvFonts), static_cast<QWidget *>(LeSize),
        static_cast<QWidget *>(LeSize->EditLabel()), static_cast<QWidget *>(CbBold),
        static_cast<QWidget *>(CoBoColors), static_cast<QWidget *>(CoBoBackColors)})
    util::ApplyFontAndColors(control, FAktFont, FAktBackColor);
  // The label spacing and the centred alignment are set again after the font has been applied.
  LeSize->SetLabelSpacing(FLeer);
  LeSize->setAlignment(Qt::AlignCenter);
  for (QPushButton *button : {Btn1OK, Btn2Cancel})
    util::ApplyButtonFont(button, FAktFont);
}

// Heights come first: the check box and the buttons get their font's control height, then both
// buttons the width of the longer caption plus "MM" in the current font.
void TBackFontDlg::ArrangeControls() {
  const QFont aktFont = util::ToQFont(FAktFont);
  CbBold->resize(CbBold->width(), GetControlHeight(CbBold->font(), CbBold));
  QString longest;
  for (QPushButton *button : {Btn1OK, Btn2Cancel}) {
    button->resize(button->width(), GetControlHeight(button->font(), button));
    const QString caption = StripAccelerators(button->text());
    if (caption.size() > longest.size())
      longest = caption;
  }
  LeSize->SetLabelSpacing(FLeer);
  for (QPushButton *button : {Btn1OK, Btn2Cancel})
    button->resize(GetCaptionWidth(aktFont, longest + QStringLiteral("MM")), button->height());

  // The list is six button heights tall, so it grows with the buttons' font.
  LvFonts->setGeometry(FRand, FRand, FMaxLvFontsWidth, 6 * Btn1OK->height());

  EditTest->move(LvFonts->x(), Bottom(LvFonts) + 2 * FRand);
  // The buttons stand five preview heights below the preview's top, which leaves room for the
  // preview to grow when a larger font is chosen; the client height ends one margin below them.
  Btn1OK->move(Btn1OK->x(), EditTest->y() + 5 * EditTest->height() + 2 * FRand);
  Btn2Cancel->move(Btn2Cancel->x(), Btn1OK->y());
  const int clientHeight = Bottom(Btn1OK) + FRand;

  LeSize->resize(GetCaptionWidth(aktFont, QStringLiteral("MM")),
                 GetControlHeight(LeSize->font(), LeSize));
  // The size field's label stands right of the list, so the field goes a margin plus the label's
  // width and spacing further right, and a third of the list's spare height down.
  LeSize->move(LeSize->EditLabel()->width() + Right(LvFonts) + FRand + LeSize->LabelSpacing(),
               LvFonts->y() + (LvFonts->height() - LeSize->height()) / 3);
  // The arrows stand against the field's right edge, as tall as the field.
  UpDown1->setGeometry(Right(LeSize), LeSize->y(),
                       std::max(UpDown1->sizeHint().width(), LeSize->height() / 2),
                       LeSize->height());

  CbBold->setGeometry(
      Right(UpDown1) + FRand, LeSize->y(),
      GetCaptionWidth(aktFont, StripAccelerators(CbBold->text()) + QStringLiteral("MM")),
      CbBold->height());
  // The bold box is the rightmost control, so its right edge plus a margin fixes the client width.
  const int clientWidth = Right(CbBold) + FRand;

  const int listLeft = Right(LvFonts) + FRand;
  // Both color lists reach from a margin right of the font list to a margin before the client's
  // right edge.
  const int listWidth = clientWidth - listLeft - FRand;
  CoBoColors->setGeometry(listLeft, Bottom(LeSize) + 2 * FRand, listWidth,
                          CoBoColors->sizeHint().height());
  CoBoBackColors->setGeometry(listLeft, Bottom(CoBoColors) + 2 * FRand, listWidth,
                              CoBoBackColors->sizeHint().height());

  // The preview keeps its left margin on the right as well.
  EditTest->resize(clientWidth - 2 * EditTest->x(), EditTest->height());

  // Three equal gaps, left of, between and right of the two buttons: with client width 600 and
  // buttons 120 wide, OK goes to 120, Cancel to 360, and 120 stay free on the right.
  const int okLeft = (clientWidth - 2 * Btn1OK->width()) / 3;
  Btn1OK->move(okLeft, Btn1OK->y());
  Btn2Cancel->move(2 * okLeft + Btn1OK->width(), Btn2Cancel->y());

  // The window is fixed at the size computed above.
  setFixedSize(clientWidth, clientHeight);
}

void TBackFontDlg::CenterOnOwner() { CenterOverOwner(); }

void TBackFontDlg::GetNewFont(util::TAppFont &AFont) const {
  // Starts from the current font, so whatever the dialog does not set keeps its value; the name
  // changes only when a row is selected and lies within FFontNames, and the size comes from the
  // arrows, not from the field's text.
  util::TAppFont font = FAktFont;
  const QModelIndexList rows = LvFonts->selectionModel()->selectedRows();
  if (!rows.isEmpty() && rows.first().row() < FFontNames.size())
    font.Name = FFontNames[rows.first().row()];
  font.Size = UpDown1->Position();
  font.Bold = CbBold->isChecked();
  font.Color = SelectedColor(CoBoColors);
  AFont = font;
}

uint32_t TBackFontDlg::NewBackColor() const { return SelectedColor(CoBoBackColors); }

uint32_t TBackFontDlg::SelectedColor(const QComboBox *AList) const {
  return FColors.Get(AList->currentIndex()).Color; // none selected: entry 0
}

void TBackFontDlg::UpdateEditTest() {
  util::TAppFont font;
  GetNewFont(font);
  // The preview shows the chosen font on the chosen background.
  util::ApplyFontAndColors(EditTest, font, NewBackColor());
  // The preview grows with its font, as an edit field sized by its font does.
  EditTest->resize(EditTest->width(), GetControlHeight(EditTest->font(), EditTest));
}

void TBackFontDlg::LvFontsSelectItem() { UpdateEditTest(); }

void TBackFontDlg::CbBoldClick() { UpdateEditTest(); }

void TBackFontDlg::CoBoSelects() { UpdateEditTest(); }

void TBackFontDlg::UpDown1Changed(int APosition) {
  // The field shows the arrows' number, as an edit bound to them does.
  LeSize->setText(QString::number(APosition));
  UpdateEditTest();
}

// -1 for an empty field or a text that does not parse; the validator lets only digits in.
int TBackFontDlg::SizeFieldNumber() const {
  bool ok = false;
  const int number = LeSize->text().toInt(&ok);
  return ok ? number : -1;
}

void TBackFontDlg::LeSizeChange() {
  const int number = SizeFieldNumber();
  // OK is disabled while the field is empty or out of range, for instance between two digits
  // typed.
  Btn1OK->setEnabled(number >= kMinFontSize && number <= kMaxFontSize);
}

// An empty field falls back to kMinFontSize; the field is then rewritten from the arrows'
// position, so it shows the number they hold.
void TBackFontDlg::LeSizeExit() {
  const int number = SizeFieldNumber();
  UpDown1->SetPosition(number < 0 ? kMinFontSize : number);
  LeSize->setText(QString::number(UpDown1->Position()));
  UpdateEditTest();
}

void TBackFontDlg::LeBreiteSubLabelClick() { LeSize->setFocus(Qt::MouseFocusReason); }

bool TBackFontDlg::LeSizeKeyDown(const QKeyEvent *AKey) {
  // The paste keys trigger the paste item, which only beeps.
  if (AKey->matches(QKeySequence::Paste)) {
    PuEinfuegen->trigger();
    return true;
  }
  if (AKey->key() == Qt::Key_Up || AKey->key() == Qt::Key_Down) {
    // The arrows step from the number the field shows.
    const int number = SizeFieldNumber();
    // A field without a number leaves the arrows where they are before they step.
    if (number >= 0)
      UpDown1->SetPosition(number);
    UpDown1->Step(AKey->key() == Qt::Key_Up ? 1 : -1);
    return true;
  }
  return false;
}

// Pasting is refused with a beep.
void TBackFontDlg::PuEinfuegenClick() { util::MessageBeep(); }

void TBackFontDlg::PuMenuVorschauPopup() {
  // Select all needs text; copy needs a selection.
  PuVorschauAllesMarkieren->setEnabled(!EditTest->text().isEmpty());
  PuVorschauKopieren->setEnabled(EditTest->hasSelectedText());
}

void TBackFontDlg::PuVorschauAllesMarkierenClick() {
  // The preview takes the focus first, so the selection is shown.
  EditTest->setFocus();
  EditTest->selectAll();
}

void TBackFontDlg::PuVorschauKopierenClick() {
  EditTest->setFocus();
  EditTest->copy();
}

void TBackFontDlg::TimerTolkTimer() {
  TimerTolk->stop();
  LvFonts->setFocus();
  // The cancel button held the focus for a moment and so became the button
  // Enter presses.  When the window was not yet active as the focus moved
  // on, it lost the focus without being told and stayed so: Enter in the
  // list would then cancel the user's choice.  OK is the default again.
  Btn1OK->setDefault(true);
}

void TBackFontDlg::Enters(QWidget *AControl) {
  // Nothing is said without a screen reader.
  if (!FTolk)
    return;
  switch (Tag(AControl)) {
  case 1:
    if (AControl == LvFonts) {
      // The selected row's shown text is spoken, a '*' mark included; without a selection an empty
      // name is spoken.
      const QModelIndexList rows = LvFonts->selectionModel()->selectedRows();
      const QString text =
          rows.isEmpty() ? QString() : LvFonts->topLevelItem(rows.first().row())->text(0);
      Speak(FTexts.TolkFontName.arg(text));
    }
    break;
  case 2:
    // Each case checks the control too, as the buttons carry the same tags.
    if (AControl == CoBoColors)
      Speak(FTexts.TolkFontColor.arg(CoBoColors->currentText()));
    break;
  case 3:
    // The size pattern gets the range and then the field's present text.
    if (AControl == LeSize)
      Speak(FTexts.TolkFontSize.arg(kMinFontSize).arg(kMaxFontSize).arg(LeSize->text()));
    break;
  case 4:
    if (AControl == CoBoBackColors)
      Speak(FTexts.TolkBackColor.arg(CoBoBackColors->currentText()));
    break;
  default:
    break;
  }
}

void TBackFontDlg::Exits(QWidget *AControl) {
  // Leaving the size field hands its number to the arrows and the preview.
  if (AControl == LeSize)
    LeSizeExit();
}

void TBackFontDlg::Speak(const QString &AText) {
  if (FTolk)
    FTolk->Output(AText, false);
}

bool TBackFontDlg::FormCloseQuery() {
  // A number typed and confirmed with Enter counts as if the field was left.
  LeSizeExit();
  // Both lists map an index through the same FColors, so equal indices mean the same color for
  // font and background; only then is the user asked.
  if (CoBoColors->currentIndex() != CoBoBackColors->currentIndex())
    return true;
  if (util::ShowMessage(this, FTexts.EqualColorsQuestion, util::MsgKind::Question,
                        util::MsgButtons::YesNo) == util::MsgResult::Yes)
    return true;
  // On No the dialog stays open with the focus on the font color list.
  CoBoColors->setFocus();
  return false;
}

bool TBackFontDlg::eventFilter(QObject *AWatched, QEvent *AEvent) {
  if (AWatched == LeSize) {
    switch (AEvent->type()) {
    // Accepting the override keeps the paste key from acting as a shortcut, so it arrives as a key
    // press.
    case QEvent::ShortcutOverride:
      // The paste key must reach the field's own handling below.
      if (static_cast<QKeyEvent *>(AEvent)->matches(QKeySequence::Paste)) {
        AEvent->accept();
        return true;
      }
      break;
    case QEvent::KeyPress:
      if (LeSizeKeyDown(static_cast<QKeyEvent *>(AEvent)))
        return true;
      break;
    case QEvent::MouseButtonRelease:
      // No pasting of the selection with the middle button either.
      if (static_cast<QMouseEvent *>(AEvent)->button() == Qt::MiddleButton) {
        PuEinfuegen->trigger();
        return true;
      }
      break;
    default:
      break;
    }
  }
  // Every other event, and any other watched object, goes to the base class.
  return QDialog::eventFilter(AWatched, AEvent);
}

} // namespace tw::dialogs
