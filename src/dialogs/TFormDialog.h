#pragma once
// A modal dialog form as both dialogs are built: set up once on its first
// show (FormShow), asked before it closes with OK (FormCloseQuery; Cancel
// always closes), and centred over the window that owns it.

#include <QDialog>

namespace tw::dialogs {

class TFormDialog : public QDialog {
  Q_OBJECT

public:
  TFormDialog(QWidget *AOwner, Qt::WindowFlags AFlags);

  // Closing with OK goes through FormCloseQuery first.  Every close ends
  // with util::NotifyModalEnd, as every box of the program does.
  void done(int AResult) override;

protected:
  // Runs once, when the dialog is first shown.
  virtual void FormShow() = 0;
  // Whether the dialog may close with OK; false keeps it open.
  virtual bool FormCloseQuery() { return true; }
  // Centres the dialog over its owner's window (nothing without an owner),
  // moved as far as needed to lie wholly on the owner's screen.
  void CenterOverOwner();
  // The room for the dialog's client area on its owner's screen (the
  // work area without the window's frame).
  QSize AvailableClientSize() const;
  int AvailableClientWidth() const { return AvailableClientSize().width(); }

  void showEvent(QShowEvent *AEvent) override;

private:
  bool FShown = false;
};

} // namespace tw::dialogs
