// Large print: at every size the font dialog offers, bold and regular, the
// main window, the timed-recording dialog and the font and colour dialog
// show every control wholly on the screen, none on top of another and every
// text whole.  Rows that no longer fit beside each other stand below each
// other in the same reading order; only when even that does not fit does the
// main window scroll, and then the focused control is always in view.  CTest
// runs this on each common screen size (TW_TEST_SCREEN).

#include "AppTestSupport.h"
#include "LayoutChecks.h"

#include "dialogs/TBackFontDlg.h"
#include "dialogs/TDauerDlg.h"
#include "util/MessageBox.h"
#include "util/SaveDialog.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolTip>

namespace tw::test {
namespace {

// The main window's controls in reading order, as the rows stand.
const std::vector<const char *> kMainReadingOrder = {
    "LblInputText", "CbInput",           "LblInputTyp", "LblVolumeRText",
    "TbVolumeR",    "LblVolumeRProzent", "CBoxEcho",    "CBoxHall",
    "LblPos",       "BtnLeft",           "BtnRight",    "PbPegel",
    "LblPegel",     "LblOutputText",     "CbOutput",    "LblVolumePText",
    "TbVolumeP",    "LblVolumePProzent", "BtnRecord",   "BtnPlay",
    "BtnSave"};

std::string Join(const QStringList &AFaults) {
  return AFaults.join(QStringLiteral("\n  ")).toStdString();
}

class LargePrintTest : public FormTest {
protected:
  // The settings file with the font; LoadIni applies it as at start-up.
  void UseFont(int ASize, bool ABold) {
    ASSERT_TRUE(QDir().mkpath(paths_.TempDir));
    QFile file(paths_.TempDir + QStringLiteral("Tonwiege.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QStringLiteral("[MainForm]\nWindowState=2\nFontName=Arial\nFontSize=%1\n"
                              "FontStyle=%2\n")
                   .arg(ASize)
                   .arg(ABold ? 1 : 0)
                   .toUtf8());
    file.close();
    ASSERT_TRUE(form_->LoadIni());
    QCoreApplication::processEvents();
  }

  QRect Work() const { return form_->screen()->availableGeometry(); }

  // The main window: on the screen, its controls readable in their rows'
  // reading order; scrolling only when needed, and then Tab brings every
  // control into view.
  void ExpectMainWindowReadable() {
    EXPECT_TRUE(Work().contains(form_->frameGeometry())) << "the window leaves the screen";
    auto *scroll = Widget<QScrollArea>("ClientScroll");
    QWidget *client = Widget("ClientArea");
    const bool scrolls = scroll->verticalScrollBar()->isVisible();
    EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
    EXPECT_LE(client->width(), scroll->viewport()->width()) << "nothing may lie beside the view";
    const QRect visible =
        scrolls ? QRect(QPoint(), client->size()) : QRect(QPoint(), scroll->viewport()->size());
    EXPECT_EQ(Join(ReadabilityFaults(client, visible)), std::string());
    // The status bar's panels: whole texts, inside the bar.
    auto *bar = Widget<QStatusBar>("StatusBar1");
    EXPECT_EQ(Join(ReadabilityFaults(bar, QRect(QPoint(), bar->size()), 0)), std::string());
    EXPECT_EQ(Join(ReadingOrderFaults(client, kMainReadingOrder)), std::string());
    if (!scrolls)
      return;
    // Scrolling: the focused control is always in view.
    form_->activateWindow();
    ASSERT_TRUE(ProcessUntil([&] { return form_->isActiveWindow(); }));
    Widget("CbInput")->setFocus();
    for (int i = 0; i < 14; ++i) {
      QWidget *focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      const QRect shown(focus->mapTo(scroll->viewport(), QPoint()), focus->size());
      EXPECT_TRUE(QRect(QPoint(), scroll->viewport()->size()).contains(shown))
          << focus->objectName().toStdString() << " is focused out of view";
      PressKey({Qt::Key_Tab});
    }
  }

  // Runs AOpen with the real boxes and dialogs (no scripted answers) and
  // returns the font of the modal window of class AClass that it opens,
  // which is closed again as soon as it is up.
  QFont FontOfModal(const char *AClass, const std::function<void()> &AOpen) {
    util::SetMessageHandler(nullptr);
    util::SetSaveDialogHandler(nullptr);
    QFont font;
    int tries = 0;
    std::function<void()> closeWhenUp = [&] {
      QWidget *modal = nullptr;
      for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(AClass))
          modal = w;
      if (modal) {
        font = modal->font();
        static_cast<QDialog *>(modal)->reject();
      } else if (++tries < 6000) { // a minute
        QTimer::singleShot(10, closeWhenUp);
      } else {
        ADD_FAILURE() << AClass << " did not show";
      }
    };
    QTimer::singleShot(0, closeWhenUp);
    AOpen();
    return font;
  }

  void ExpectDialogReadable(QDialog &ADialog) {
    ADialog.show();
    ASSERT_TRUE(ProcessUntil([&] { return ADialog.isVisible(); }));
    EXPECT_TRUE(Work().contains(ADialog.frameGeometry()))
        << ADialog.objectName().toStdString() << " leaves the screen";
    EXPECT_EQ(Join(ReadabilityFaults(&ADialog, QRect(QPoint(), ADialog.size()))), std::string());
    ADialog.reject();
  }
};

TEST_F(LargePrintTest, EverySizeOfTheFontDialogIsReadableOnThisScreen) {
  MakeForm();
  const QRect screen = form_->screen()->geometry();
  SCOPED_TRACE(
      QStringLiteral("screen %1x%2").arg(screen.width()).arg(screen.height()).toStdString());
  dialogs::TAufnahmedauerSettings timed;
  timed.Aktiv = true;
  timed.SaveFileS = true;
  timed.Seconds = 3600;
  timed.Filename =
      QDir::homePath() + QStringLiteral("/Musik/Aufnahmen/Interview mit Frau Berger.wav");
  for (const bool bold : {false, true}) {
    for (int size = dialogs::TBackFontDlg::kMinFontSize;
         size <= dialogs::TBackFontDlg::kMaxFontSize; ++size) {
      SCOPED_TRACE(QStringLiteral("%1 pt%2").arg(size).arg(bold ? " bold" : "").toStdString());
      UseFont(size, bold);
      ExpectMainWindowReadable();
      const util::TAppFont font{QStringLiteral("Arial"), size, bold, 0x000000, 0};
      {
        dialogs::TDauerDlg timedDialog(form_.get(), font, 0xFFFFFF, nullptr);
        timedDialog.SetAufnahmedauerSettings(timed, util::TSaveDialog());
        ExpectDialogReadable(timedDialog);
      }
      {
        dialogs::TBackFontDlg fontDialog(form_.get(), 0xFFFFFF, font, nullptr);
        ExpectDialogReadable(fontDialog);
      }
      if (HasFailure())
        return; // one size's faults say enough
    }
  }
}

TEST_F(LargePrintTest, MenusBoxesAndTooltipsFollowTheChosenSize) {
  MakeForm();
  for (const int size : {5, 24, 35}) {
    SCOPED_TRACE(size);
    UseFont(size, true);
    for (QWidget *w : std::initializer_list<QWidget *>{form_->menuBar(), Widget<QMenu>("MM_Datei"),
                                                       Widget("StatusPanel0")}) {
      SCOPED_TRACE(w->objectName().toStdString());
      EXPECT_EQ(w->font().pointSize(), size);
      EXPECT_TRUE(w->font().bold());
    }
    EXPECT_EQ(QToolTip::font().pointSize(), size);
    // The program's real box and save dialog, read as soon as they are up.
    for (const char *what : {"QMessageBox", "QFileDialog"}) {
      SCOPED_TRACE(what);
      EXPECT_EQ(FontOfModal(what,
                            [&] {
                              if (QByteArray(what) == "QMessageBox")
                                util::ShowMessage(form_.get(), QStringLiteral("Probe"),
                                                  util::MsgKind::Information, util::MsgButtons::Ok);
                              else
                                util::TSaveDialog().Execute(form_.get());
                            })
                    .pointSize(),
                size);
    }
  }
}

} // namespace
} // namespace tw::test
