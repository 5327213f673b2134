#pragma once
// The font and colour dialog: typeface, size and bold, and the text and
// background colours of the display, chosen by name from the table of
// TColors.  Every field announces itself through the screen reader when it
// takes the focus; a preview shows the choice.
//
// Use (the main window's command):
//   TBackFontDlg dlg(this, AktBackColor, AktFont, ScreenReaderOutput());
//   if (dlg.exec() == QDialog::Accepted) {
//     AktBackColor = dlg.NewBackColor();
//     dlg.GetNewFont(AktFont);
//     SchriftartZuweisen();
//   }
//
// The dialog keeps a reference to the caller's font and reads it while it
// is open; it changes nothing of the caller's.  Colours are 0x00BBGGRR.

#include "dialogs/TBackFontDlgTexts.h"
#include "dialogs/TColors.h"
#include "util/AppFont.h"

#include "dialogs/TFormDialog.h"

#include <QStringList>
#include <cstdint>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QTimer;

namespace tw::access {
class TTolkSRD;
}

namespace tw::dialogs {

class TLabeledEdit;
class TUpDown;

class TBackFontDlg : public TFormDialog {
  Q_OBJECT

public:
  static constexpr int kMinFontSize = 5;
  static constexpr int kMaxFontSize = 35;

  // With the default texts.  ATolk may be null: nothing is spoken then.
  TBackFontDlg(QWidget *AOwner, uint32_t AAktBackColor, const util::TAppFont &AAktFont,
               access::TTolkSRD *ATolk);
  // With ATexts, their empty fields taken from the defaults.
  TBackFontDlg(QWidget *AOwner, uint32_t AAktBackColor, const util::TAppFont &AAktFont,
               const TBackFontDlgTexts &ATexts, access::TTolkSRD *ATolk);
  ~TBackFontDlg() override;

  // Writes the chosen font into AFont: a copy of the caller's font with the
  // chosen typeface, size, weight and colour.
  void GetNewFont(util::TAppFont &AFont) const;
  // The chosen background colour.
  uint32_t NewBackColor() const;
  // Shows the current choice in the preview.
  void UpdateEditTest();

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void InitFontDialog(uint32_t AAktBackColor, const TBackFontDlgTexts &ATexts,
                      access::TTolkSRD *ATolk);
  void FormCreate();
  void CreateControls();
  void CreatePreviewMenu();
  void AssignTexts();
  void FillFontList();
  void FormShow() override;
  void SelectCurrentValues();
  void AssignFontAndColors();
  void ArrangeControls();
  // Parts of the layout: every button as wide as the longest caption; the
  // controls as designed (returning the client size); the rows' controls
  // below each other when they do not fit beside each other, in a client
  // area at most AMaxClientWidth wide (returning the client size).
  void SizeButtons();
  QSize PlaceAsDesigned();
  QSize PlaceBelowEachOther(int AMaxClientWidth, int AMaxClientHeight);
  void CenterOnOwner();
  bool FormCloseQuery() override;

  void LvFontsSelectItem();
  void CbBoldClick();
  void CoBoSelects();
  void UpDown1Changed(int APosition);
  void LeSizeChange();
  void LeSizeExit();
  void LeBreiteSubLabelClick();
  void Enters(QWidget *AControl);
  void Exits(QWidget *AControl);
  void TimerTolkTimer();
  void PuEinfuegenClick();
  void PuMenuVorschauPopup();
  void PuVorschauAllesMarkierenClick();
  void PuVorschauKopierenClick();
  bool LeSizeKeyDown(const QKeyEvent *AKey);
  void Speak(const QString &AText);
  // The colour of the selected entry of a colour list (entry 0 when none).
  uint32_t SelectedColor(const QComboBox *AList) const;
  // The size field's number, or -1 when it holds none.
  int SizeFieldNumber() const;

  const util::TAppFont &FAktFont;
  uint32_t FAktBackColor = 0xFFFFFF;
  TColors FColors;
  TBackFontDlgTexts FTexts;
  access::TTolkSRD *FTolk = nullptr;
  int FRand = 10;
  int FLeer = 5;
  int FMaxLvFontsWidth = 0;
  QStringList FFontNames; // the installed typefaces, in the list's order
  // The row of the caller's typeface, or of the face shown in its place when
  // it is not installed; -1 when there is none.
  int FCurrentFontRow = -1;

  QTreeWidget *LvFonts = nullptr;
  TLabeledEdit *LeSize = nullptr;
  TUpDown *UpDown1 = nullptr;
  QCheckBox *CbBold = nullptr;
  QComboBox *CoBoColors = nullptr;
  QComboBox *CoBoBackColors = nullptr;
  QLineEdit *EditTest = nullptr;
  QPushButton *Btn1OK = nullptr;
  QPushButton *Btn2Cancel = nullptr;
  QMenu *PuMenu1 = nullptr;
  QAction *PuEinfuegen = nullptr;
  QMenu *PuMenuVorschau = nullptr;
  QAction *PuVorschauAllesMarkieren = nullptr;
  QAction *PuVorschauKopieren = nullptr;
  QTimer *TimerTolk = nullptr;
};

} // namespace tw::dialogs
