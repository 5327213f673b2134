// The main window's layout computed from the user's font, the right status
// panel of the timed recording, size changes and minimising, and the font
// and colour dialog's choice reaching every control.

#include "AppTestSupport.h"
#include "LayoutChecks.h"

#include "util/TextMeasure.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStatusBar>
#include <QTreeWidget>
#include <QtTest/QTest>
#include <cmath>
#include <functional>

namespace tw::test {
namespace {

using util::GetCaptionWidth;
using util::GetControlHeight;

int Right(const QWidget *w) { return w->x() + w->width(); }
int Bottom(const QWidget *w) { return w->y() + w->height(); }

class LayoutTest : public FormTest {
protected:
  // The settings file the window starts with.
  void WriteSettings(const char *text) {
    ASSERT_TRUE(QDir().mkpath(paths_.TempDir));
    QFile file(paths_.TempDir + QStringLiteral("Tonwiege.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }
  int ClientWidth() const { return Widget("ClientArea")->width(); }

  // What every layout holds, whatever the font and the window's size.
  void ExpectLayoutFollowsTheFont() {
    const int cw = ClientWidth();
    // All buttons as wide as the longest caption needs.
    for (const char *name : {"BtnRecord", "BtnPlay", "BtnSave", "BtnLeft", "BtnRight"}) {
      auto *button = Widget<QPushButton>(name);
      EXPECT_EQ(button->width(), GetCaptionWidth(button->font(), QStringLiteral("WiedergabeMM")))
          << name;
      EXPECT_EQ(button->height(), GetControlHeight(button->font(), button)) << name;
    }
    // The four captions end in one column; their controls start 5 pixels on.
    const int column = Right(Widget("LblInputText"));
    for (const char *name : {"LblVolumeRText", "LblOutputText", "LblVolumePText"})
      EXPECT_EQ(Right(Widget(name)), column) << name;
    EXPECT_EQ(Widget("CbInput")->x(), column + 5);
    EXPECT_EQ(Widget("TbVolumeR")->x(), column + 5);
    // Lists take 60 %, the volume sliders 15 % of the room left in their row.
    EXPECT_EQ(Widget("CbInput")->width(), static_cast<int>((cw - column - 5) / 100.0 * 60));
    EXPECT_EQ(Widget("CbOutput")->width(), Widget("CbInput")->width());
    auto *volumeR = Widget<QSlider>("TbVolumeR");
    const int roomR = cw - volumeR->x() - 5 - Widget("LblVolumeRProzent")->width() - 10;
    EXPECT_EQ(volumeR->width(), static_cast<int>(roomR / 100.0 * 15));
    EXPECT_EQ(Widget("TbVolumeP")->width(), volumeR->width());
    EXPECT_EQ(Widget("LblVolumeRProzent")->x(), Right(volumeR) + 5);
    // The effects at the right edge, the time display under the slider.
    EXPECT_EQ(Right(Widget("CBoxHall")), cw - 10);
    EXPECT_EQ(Right(Widget("CBoxEcho")), Widget("CBoxHall")->x() - 10);
    EXPECT_EQ(Widget("LblPos")->x(), volumeR->x());
    // The skip buttons in their place right of the middle, unless that
    // would cover the time display: then just behind it.
    auto *skipLeft = Widget("BtnLeft");
    auto *skipRight = Widget("BtnRight");
    auto *time = Widget("LblPos");
    const int planned = cw - 3 * skipRight->width() - 10;
    if (skipRight->x() != planned) {
      EXPECT_LT(planned - skipLeft->width() - 20, Right(time) + 20);
    }
    EXPECT_GE(skipLeft->x(), Right(time) + 20);
    EXPECT_EQ(skipRight->x() - Right(skipLeft), 20);
    EXPECT_EQ(skipRight->y(), time->y() + (time->height() - skipRight->height()) / 2);
    // The three main buttons at equal gaps across the width.
    auto *record = Widget("BtnRecord");
    const int gap = (cw - 3 * record->width()) / 4;
    EXPECT_EQ(record->x(), gap);
    EXPECT_EQ(Widget("BtnPlay")->x() - Right(record), gap);
    EXPECT_EQ(Widget("BtnSave")->x() - Right(Widget("BtnPlay")), gap);
    EXPECT_EQ(Widget("BtnSave")->y(), record->y());
    // Rows top to bottom.
    EXPECT_EQ(Widget("CbInput")->y(), 20);
    EXPECT_EQ(Widget("LblVolumeRText")->y(), Bottom(Widget("CbInput")) + 20);
    EXPECT_EQ(Widget("LblPos")->y(), Bottom(Widget("CBoxEcho")) + 30);
    // The level meter under the time display, its text beside it to the
    // right edge, with room for two lines.
    auto *meter = Widget("PbPegel");
    auto *levelText = Widget<QLabel>("LblPegel");
    EXPECT_EQ(meter->x(), time->x());
    EXPECT_EQ(meter->y(), Bottom(time) + 10);
    EXPECT_EQ(meter->size(), meter->sizeHint());
    EXPECT_EQ(levelText->x(), Right(meter) + 10);
    EXPECT_EQ(levelText->y(), meter->y());
    EXPECT_EQ(Right(levelText), std::max(cw - 10, levelText->x())); // none left: no width
    EXPECT_GE(levelText->height(), 2 * levelText->fontMetrics().lineSpacing());
    EXPECT_EQ(Widget("CbOutput")->y(), Bottom(levelText) + 30);
    EXPECT_FALSE(Widget("LblOutputTyp")->isVisible());
    // The status bar as high as its font needs, the left panel as wide as it.
    auto *bar = Widget<QStatusBar>("StatusBar1");
    EXPECT_EQ(bar->height(), GetControlHeight(bar->font(), bar));
    EXPECT_EQ(Widget("StatusPanel0")->x(), 0);
  }

  // Opens the font dialog from its menu and chooses typeface, size, bold and
  // the two colours (by their places in the colour lists).
  void ChooseFont(const QString &family, int size, int fontColor, int backColor) {
    PressKey({Qt::Key_A, Qt::AltModifier}); // &Ansicht
    auto *menu = Widget<QMenu>("MM_Ansicht");
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    ASSERT_TRUE(InDialog({Qt::Key_S}, [&](QDialog &dialog) { // &Schrifteinstellungen...
      ASSERT_TRUE(ProcessUntil([] { return FocusName() == QStringLiteral("LvFonts"); }));
      auto *fonts = dialog.findChild<QTreeWidget *>(QStringLiteral("LvFonts"));
      int row = -1;
      for (int i = 0; i < fonts->topLevelItemCount(); ++i)
        if (fonts->topLevelItem(i)->text(0).remove(u'*') == family)
          row = i;
      ASSERT_GE(row, 0) << family.toStdString();
      PressKey({Qt::Key_Home});
      for (int i = 0; i < row; ++i)
        PressKey({Qt::Key_Down});
      TabTo("LeSize");
      PressKey({Qt::Key_A, Qt::ControlModifier});
      PressKey({Qt::Key_Delete});
      QTest::keyClicks(QApplication::focusWidget(), QString::number(size));
      TabTo("CbBold");
      PressKey({Qt::Key_Space});
      TabTo("CoBoColors");
      PressKey({Qt::Key_Home});
      for (int i = 0; i < fontColor; ++i)
        PressKey({Qt::Key_Down});
      TabTo("CoBoBackColors");
      PressKey({Qt::Key_Home});
      for (int i = 0; i < backColor; ++i)
        PressKey({Qt::Key_Down});
      PressKey({Qt::Key_Return});
    }));
  }
};

// The typeface that stands for Arial here.
QString ArialOrItsStandIn() {
  for (const char *family : {"Arial", "Liberation Sans", "Nimbus Sans", "DejaVu Sans"})
    if (QFontDatabase::families().contains(QLatin1String(family)))
      return QLatin1String(family);
  return QFontDatabase::families().value(0);
}

TEST_F(LayoutTest, DefaultFontLaysTheWindowOutFromItsCaptions) {
  auto &form = MakeForm();
  ASSERT_TRUE(form.isMaximized());
  ExpectLayoutFollowsTheFont();
  EXPECT_EQ(Widget("StatusPanel0")->width(), ClientWidth());
  EXPECT_FALSE(Widget("StatusPanel1")->isVisible());
  EXPECT_EQ(Widget("BtnRight")->x(), ClientWidth() - 3 * Widget("BtnRight")->width() - 10);
  // The time display is two points larger than the rest.
  EXPECT_EQ(Widget("LblPos")->font().pointSize(), 14);
}

TEST_F(LayoutTest, TimedRecordingGivesTheRightPanelItsWidth) {
  MakeForm();
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space});
    PressKey({Qt::Key_Return});
  }));
  auto *left = Widget<QLabel>("StatusPanel0");
  auto *right = Widget<QLabel>("StatusPanel1");
  const int needed =
      GetCaptionWidth(Widget("LblInputText")->font(), QStringLiteral("AD: 0:00:00M"));
  EXPECT_TRUE(right->isVisible());
  EXPECT_EQ(right->width(), needed);
  EXPECT_EQ(left->width(), ClientWidth() - needed);
  EXPECT_EQ(right->x(), Right(left));
  EXPECT_EQ(right->text(), QStringLiteral("AD: 0:00:15"));

  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space}); // off
    PressKey({Qt::Key_Return});
  }));
  EXPECT_FALSE(right->isVisible());
  EXPECT_EQ(left->width(), ClientWidth());
}

TEST_F(LayoutTest, MinimisingRunsNoLayoutAndRestoringDoes) {
  WriteSettings("[MainForm]\nWindowState=0\nWidth=1600\nHeight=900\n");
  auto &form = MakeForm();
  ASSERT_FALSE(form.isMaximized());
  ASSERT_EQ(form.width(), 1600);
  auto *save = Widget("BtnSave");
  const QPoint wide = save->pos();

  form.showMinimized();
  ASSERT_TRUE(ProcessUntil([&] { return form.isMinimized(); }));
  form.resize(1200, 900);
  ASSERT_TRUE(ProcessUntil([&] { return form.width() == 1200; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(save->pos(), wide) << "no layout while minimised";

  form.showNormal();
  ASSERT_TRUE(ProcessUntil([&] { return !form.isMinimized(); }));
  EXPECT_NE(save->pos(), wide);
  ExpectLayoutFollowsTheFont();

  form.resize(1400, 900); // resizing lays out again
  ASSERT_TRUE(ProcessUntil([&] { return form.width() == 1400; }));
  ExpectLayoutFollowsTheFont();
}

TEST_F(LayoutTest, AWindowTooNarrowForItsFontPutsItsRowsBelowEachOtherAndScrolls) {
  WriteSettings("[MainForm]\nWindowState=0\nWidth=1000\nHeight=700\nFontSize=35\nFontStyle=1\n");
  auto &form = MakeForm();
  ASSERT_EQ(form.width(), 1000);
  auto *scroll = Widget<QScrollArea>("ClientScroll");
  QWidget *client = Widget("ClientArea");
  // Nothing outside, covered or cut; the rows in their reading order.
  EXPECT_EQ(ReadabilityFaults(client, QRect(QPoint(), client->size())).join(u'\n').toStdString(),
            "");
  EXPECT_EQ(ReadingOrderFaults(client, {"LblInputText",   "CbInput",       "LblInputTyp",
                                        "LblVolumeRText", "TbVolumeR",     "LblVolumeRProzent",
                                        "CBoxEcho",       "CBoxHall",      "LblPos",
                                        "BtnLeft",        "BtnRight",      "PbPegel",
                                        "LblPegel",       "LblOutputText", "CbOutput",
                                        "LblVolumePText", "TbVolumeP",     "LblVolumePProzent",
                                        "BtnRecord",      "BtnPlay",       "BtnSave"})
                .join(u'\n')
                .toStdString(),
            "");
  // Too high even so: the client area scrolls, up and down only.
  EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
  EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible());
  EXPECT_GT(client->height(), scroll->viewport()->height());
  EXPECT_LE(client->width(), scroll->viewport()->width());
  // The tab order stays, and the focused control is always in view.
  Widget("CbInput")->setFocus();
  const QStringList order = {"CbInput",  "BtnRecord", "TbVolumeR", "CBoxEcho",
                             "CBoxHall", "CbOutput",  "TbVolumeP", "LblPos"};
  for (const QString &name : order) {
    SCOPED_TRACE(name.toStdString());
    ASSERT_TRUE(ProcessUntil([&] { return FocusName() == name; }));
    QWidget *focus = QApplication::focusWidget();
    const QRect shown(focus->mapTo(scroll->viewport(), QPoint()), focus->size());
    EXPECT_TRUE(QRect(QPoint(), scroll->viewport()->size()).contains(shown));
    PressKey({Qt::Key_Tab});
  }
  // Wide enough again, the rows stand beside each other as designed.
  form.resize(1900, 1000);
  ASSERT_TRUE(ProcessUntil([&] { return form.width() == 1900; }));
  WriteSettings("[MainForm]\nWindowState=0\nWidth=1900\nHeight=1000\nFontSize=12\n");
  ASSERT_TRUE(form.LoadIni());
  EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
  ExpectLayoutFollowsTheFont();
}

// A window once found whole is judged again only when something it is judged
// by changes: a text that grows after the layout (a device's long name or
// type, a longer time display) still gets its room, in both layouts.
TEST_F(LayoutTest, TextsThatGrowAfterTheLayoutStillGetTheirRoom) {
  const struct {
    const char *Setting;
    const char *Settings;
  } settings[] = {
      {"rows as designed", "[MainForm]\nWindowState=0\nWidth=1200\nHeight=900\nFontSize=12\n"},
      {"rows below each other",
       "[MainForm]\nWindowState=0\nWidth=1000\nHeight=700\nFontSize=35\nFontStyle=1\n"},
  };
  const QString longName = QStringLiteral("Eingebautes Audio Analog Stereo mit sehr langem Namen");
  const struct {
    const char *Change;
    std::function<void()> Apply;
  } changes[] = {
      {"a long device type",
       [&] { Widget<QLabel>("LblInputTyp")->setText(QStringLiteral("(USB-Mikrofon, Kanal 2)")); }},
      {"a long device name",
       [&] {
         auto *list = Widget<QComboBox>("CbInput");
         list->addItem(longName);
         list->setCurrentIndex(list->count() - 1);
       }},
      {"the time display's longest text",
       [&] { Widget<QLabel>("LblPos")->setText(QStringLiteral("59:59m / 59:59m (999,99 MB)")); }},
      {"the time display short again",
       [&] { Widget<QLabel>("LblPos")->setText(QStringLiteral("0:01m (0,17 MB)")); }},
  };
  for (const auto &setting : settings) {
    SCOPED_TRACE(setting.Setting);
    CloseForm();
    WriteSettings(setting.Settings);
    MakeForm();
    QWidget *client = Widget("ClientArea");
    auto faults = [&] {
      return ReadabilityFaults(client, QRect(QPoint(), client->size())).join(u'\n');
    };
    ASSERT_EQ(faults().toStdString(), "");
    for (const auto &change : changes) {
      SCOPED_TRACE(change.Change);
      change.Apply();
      EXPECT_TRUE(ProcessUntil([&] { return faults().isEmpty(); })) << faults().toStdString();
    }
  }
}

TEST_F(LayoutTest, TheFontDialogsChoiceReachesEveryControl) {
  MakeForm();
  const QString family = ArialOrItsStandIn();
  const QPalette system = QApplication::palette();
  ChooseFont(family, 14, /*Gelb*/ 2, /*Marineblau*/ 4);

  const QColor yellow(255, 255, 0);
  const QColor navy(0, 0, 128);
  for (const char *name : {"LblInputText", "LblInputTyp", "LblVolumeRText", "LblVolumeRProzent",
                           "LblOutputText", "LblVolumePText", "LblVolumePProzent", "LblPegel",
                           "CbInput", "CbOutput", "CBoxEcho", "CBoxHall", "StatusPanel0"}) {
    SCOPED_TRACE(name);
    QWidget *control = Widget(name);
    EXPECT_EQ(control->font().family(), family);
    EXPECT_EQ(control->font().pointSize(), 14);
    EXPECT_TRUE(control->font().bold());
    EXPECT_EQ(control->palette().color(QPalette::Active, QPalette::WindowText), yellow);
    EXPECT_EQ(control->palette().color(QPalette::Window), navy);
    EXPECT_TRUE(control->autoFillBackground());
  }
  for (const char *name : {"CbInput", "CbOutput"}) {
    SCOPED_TRACE(name);
    auto *list = Widget<QComboBox>(name);
    EXPECT_EQ(list->palette().color(QPalette::Active, QPalette::Text), yellow);
    EXPECT_EQ(list->palette().color(QPalette::Base), navy);
    // The opened list shows the same.
    EXPECT_EQ(list->view()->palette().color(QPalette::Base), navy);
    EXPECT_EQ(list->view()->font().pointSize(), 14);
  }
  for (const char *name : {"BtnRecord", "BtnPlay", "BtnSave", "BtnLeft", "BtnRight"}) {
    SCOPED_TRACE(name);
    QWidget *button = Widget(name);
    EXPECT_EQ(button->font().family(), family);
    EXPECT_EQ(button->font().pointSize(), 14);
    EXPECT_TRUE(button->font().bold());
    EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::ButtonText),
              system.color(QPalette::Active, QPalette::ButtonText));
    EXPECT_EQ(button->palette().color(QPalette::Active, QPalette::Button),
              system.color(QPalette::Active, QPalette::Button));
  }
  EXPECT_EQ(Widget("LblPos")->font().pointSize(), 16);
  EXPECT_EQ(Widget("LblPos")->palette().color(QPalette::Window), navy);
  // The level meter: its bar in the font colour on the background colour.
  QWidget *meter = Widget("PbPegel");
  EXPECT_EQ(meter->font().family(), family);
  EXPECT_EQ(meter->font().pointSize(), 14);
  EXPECT_EQ(meter->palette().color(QPalette::Text), yellow);
  EXPECT_EQ(meter->palette().color(QPalette::Base), navy);
  // Sliders and the window itself keep their colours.
  EXPECT_EQ(Widget("TbVolumeR")->palette().color(QPalette::Window), system.color(QPalette::Window));
  EXPECT_EQ(Widget("ClientArea")->palette().color(QPalette::Window),
            system.color(QPalette::Window));
  // And the layout follows the new font.
  ExpectLayoutFollowsTheFont();
  EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace tw::test
