#pragma once
// The timed-recording dialog: the user switches the automatic stop on or
// off, sets the duration (1 second to 3 hours) with keys and step buttons,
// and chooses whether and where the recording is saved when the time is up,
// whether it is appended to that file and whether the program then closes.
//
// Use (the main window's command):
//   TDauerDlg dlg(this, AktFont, AktBackColor, ScreenReaderOutput());
//   dlg.SetAufnahmedauerSettings(AufnahmedauerSettings, SaveDialog1);
//   if (dlg.exec() == QDialog::Accepted)
//     AufnahmedauerSettings = dlg.GetAufnahmedauerSettings();
//
// The dialog lays itself out from the owner's size and centres itself over
// it.  Message boxes go through util::ShowMessage, the file choice through
// util::TSaveDialog, spoken texts through the facade given (may be null).

#include "dialogs/TAufnahmedauerSettings.h"
#include "util/AppFont.h"
#include "util/SaveDialog.h"

#include "dialogs/TFormDialog.h"

#include <cstdint>

class QCheckBox;
class QKeyEvent;
class QMenu;
class QPushButton;

namespace tw::access {
class TTolkSRD;
}

namespace tw::dialogs {

class TLabeledEdit;
class TUpDown;
enum class TUpDownDirection;

class TDauerDlg : public TFormDialog {
  Q_OBJECT

public:
  static constexpr int kMinSeconds = 1;
  static constexpr int kMaxSeconds = 10800; // three hours

  // AOwner is the main window: the dialog takes its width from it and is
  // centred over it.  AAktFont and AAktBackColor are the user's font and
  // background colour; ATolk speaks the texts of the fields (may be null).
  TDauerDlg(QWidget *AOwner, const util::TAppFont &AAktFont, uint32_t AAktBackColor,
            access::TTolkSRD *ATolk);
  ~TDauerDlg() override;

  // Loads the dialog from the settings and from the main window's save
  // dialog (title, extension and filter; its folder when the settings name
  // no file).
  void SetAufnahmedauerSettings(const TAufnahmedauerSettings &AAufnahmedauerSettings,
                                const util::TSaveDialog &ASaveDialog);
  // The settings as the dialog shows them; the file name and type are those
  // of the dialog's own save dialog.
  TAufnahmedauerSettings GetAufnahmedauerSettings() const;

  // Enables the four step buttons for the duration NewUdPosition.
  void BtnMinMaxEnabled(int NewUdPosition);

protected:
  bool eventFilter(QObject *AWatched, QEvent *AEvent) override;

private:
  void FormCreate();
  void CreateControls();
  void CaptionZuweisen();
  void TabOrdersZuweisen();
  void SchriftartZuweisen();
  void SchalterEinrichten();
  // Parts of the layout: the rows as designed, returning the client
  // height; and the rows' controls below each other where they do not fit
  // beside each other, returning the height they take.
  int PlaceRowsAsDesigned(int AClientWidth);
  int PlaceRowsBelowEachOther(int AClientWidth);
  void FensterEinrichten();
  void FormShow() override;
  bool FormCloseQuery() override;

  void CBoxAktivClick();
  void CBoxSaveFileClick();
  void BtnMinMaxClicks(QPushButton *ASender);
  bool LeDauerKeyDown(const QKeyEvent *AKey);
  bool UD1ChangingEx(int ANewValue, TUpDownDirection ADirection);
  void BtnFileClick();
  void BtnFileEnter();
  void Le_Enters(int ATag);
  void LeLabelsClick(int ATag);
  bool LeFilenameKeyPress(const QKeyEvent *AKey);
  bool SaveDialog1CanClose(const QString &AFilename);
  void ControlEntered(QWidget *AControl);
  void Speak(const QString &AText);

  const util::TAppFont FAktFont;
  const uint32_t FAktBackColor;
  access::TTolkSRD *FTolk;

  QCheckBox *CBoxAktiv = nullptr;
  TLabeledEdit *LeDauer = nullptr;
  TUpDown *UD1 = nullptr;
  QPushButton *BtnMinM = nullptr;
  QPushButton *BtnMaxM = nullptr;
  QPushButton *BtnMinH = nullptr;
  QPushButton *BtnMaxH = nullptr;
  QCheckBox *CBoxSaveFile = nullptr;
  TLabeledEdit *LeFilename = nullptr;
  QPushButton *BtnFile = nullptr;
  QCheckBox *CBoxAppendFile = nullptr;
  QCheckBox *CBoxCloseProg = nullptr;
  QPushButton *BtnOk = nullptr;
  QPushButton *BtnCancel = nullptr;
  QMenu *PopupMenu1 = nullptr;
  util::TSaveDialog SaveDialog1;
};

} // namespace tw::dialogs
