#include "dialogs/TTextShowDlg.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tw::dialogs {

TTextShowDlg::TTextShowDlg(QWidget *AOwner, TKind AKind, const QString &ATitle,
                           const QString &AIntro, const QString &AText)
    : TFormDialog(AOwner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("TTextShowDlg"));
  setWindowTitle(ATitle);
  // A layout of rows, so that the largest font reflows instead of pushing
  // the button off the window.
  auto *rows = new QVBoxLayout(this);
  QWidget *field = nullptr;
  if (!AIntro.isEmpty()) {
    LblIntro = new QLabel(AIntro, this);
    LblIntro->setObjectName(QStringLiteral("LblIntro"));
    LblIntro->setWordWrap(true);
    rows->addWidget(LblIntro);
  }
  if (AKind == TKind::Document) {
    MemoText = new QPlainTextEdit(this);
    MemoText->setObjectName(QStringLiteral("MemoText"));
    MemoText->setPlainText(AText);
    MemoText->setReadOnly(true);
    // A caret the arrow keys move: the screen reader reads the line it
    // enters, and the text can be marked and copied.
    MemoText->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    MemoText->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    field = MemoText;
    rows->addWidget(MemoText, 1);
  } else {
    EdText = new QLineEdit(AText, this);
    EdText->setObjectName(QStringLiteral("EdText"));
    EdText->setReadOnly(true);
    field = EdText;
    rows->addWidget(EdText);
  }
  field->setAccessibleName(ATitle);
  if (LblIntro)
    LblIntro->setBuddy(field);
  BtnClose = new QPushButton(QStringLiteral("Schließen"), this);
  BtnClose->setObjectName(QStringLiteral("BtnClose"));
  BtnClose->setAutoDefault(false);
  connect(BtnClose, &QPushButton::clicked, this, &QDialog::reject);
  rows->addWidget(BtnClose, 0, Qt::AlignRight);

  if (AKind == TKind::Document) {
    const QScreen *screen =
        AOwner && AOwner->screen() ? AOwner->screen() : QGuiApplication::primaryScreen();
    if (screen) {
      const QSize area = screen->availableGeometry().size();
      resize(area.width() * 3 / 4, area.height() * 3 / 4);
    }
  }
}

void TTextShowDlg::FormShow() {
  CenterOverOwner();
  // The text from its start, the caret on its first line.
  if (MemoText) {
    MemoText->moveCursor(QTextCursor::Start);
    MemoText->setFocus();
  } else if (EdText) {
    EdText->selectAll();
    EdText->setFocus();
  }
}

} // namespace tw::dialogs
