#pragma once
// A text shown in a window of the program's own, when nothing else can show
// it: a help document when no text editor could be started, or an address
// no mail program or browser took.  The text sits in a read-only field that
// a screen reader reads line by line (the caret moves with the arrow keys,
// and Strg+A, Strg+C copy it); Escape or "Schließen" closes the window.

#include "dialogs/TFormDialog.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tw::dialogs {

class TTextShowDlg : public TFormDialog {
  Q_OBJECT

public:
  enum class TKind {
    Document, // many lines: a multi-line field ("MemoText")
    Address,  // one line: a line field ("EdText"), with `AIntro` above it
  };
  // `ATitle`: the window's caption and the field's accessible name.
  TTextShowDlg(QWidget *AOwner, TKind AKind, const QString &ATitle, const QString &AIntro,
               const QString &AText);

protected:
  void FormShow() override;

private:
  QLabel *LblIntro = nullptr;
  QPlainTextEdit *MemoText = nullptr;
  QLineEdit *EdText = nullptr;
  QPushButton *BtnClose = nullptr;
};

} // namespace tw::dialogs
