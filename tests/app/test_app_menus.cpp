// Menus, shortcuts, command states, the status bar and the spoken focus.

#include "AppTestSupport.h"

#include "access/TolkSRD.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

// A screen reader that is always running and keeps what it is told.
class RecordingDriver : public access::TScreenReaderDriver {
public:
  explicit RecordingDriver(std::vector<QString> *spoken)
      : TScreenReaderDriver(QStringLiteral("Test"), true, false), spoken_(spoken) {}
  bool Speak(const QString &s, bool) override {
    spoken_->push_back(s);
    return true;
  }
  bool Braille(const QString &) override { return false; }
  bool IsSpeaking() override { return false; }
  bool Silence() override { return true; }
  bool IsActive() override { return true; }
  bool Output(const QString &s, bool interrupt) override { return SpeakThenBraille(s, interrupt); }

private:
  std::vector<QString> *spoken_;
};

class MenusTest : public FormTest {
protected:
  app::TForm1_TW &MakeSpeakingForm() {
    auto reader = std::make_unique<access::TTolkSRD>(
        [this](access::TScreenReaderSlot slot) -> std::unique_ptr<access::TScreenReaderDriver> {
          if (slot == access::TScreenReaderSlot::Orca)
            return std::make_unique<RecordingDriver>(&spoken_);
          return nullptr;
        });
    form_ = std::make_unique<app::TForm1_TW>(nullptr, paths_, std::move(reader));
    form_->show();
    form_->activateWindow();
    QCoreApplication::processEvents();
    return *form_;
  }
  // Presses a key in the window, the way a user does.
  void Press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : form_.get();
    QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    QCoreApplication::processEvents();
  }
  QString Panel0() const { return form_->StatusPanel0->text(); }
  QString Panel1() const { return form_->StatusPanel1->text(); }
  std::vector<QString> spoken_;
};

TEST_F(MenusTest, StatusBarNamesTheNextKeys) {
  auto &form = MakeSpeakingForm();
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+A=Aufnahme starten; Strg+D=Aufnahmedauer wählen"));
  EXPECT_FALSE(form.BtnSave->isEnabled());
  EXPECT_FALSE(form.BtnPlay->isEnabled());
  EXPECT_EQ(Panel1(), QString());

  Press(Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+A=Aufnahme stoppen"));
  // Commands whose buttons are disabled do nothing.
  const int volume = form.TbVolumeP->value();
  Press(Qt::Key_W, Qt::ControlModifier);
  Press(Qt::Key_S, Qt::ControlModifier);
  Press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(form.TbVolumeP->value(), volume);
  ProcessFor(300ms);
  Press(Qt::Key_A, Qt::ControlModifier);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+W=Wiedergabe starten; Strg+S=Speichern"));

  Press(Qt::Key_W, Qt::ControlModifier);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+W=Wiedergabe stoppen"));
  Press(Qt::Key_Up, Qt::ControlModifier);
  EXPECT_EQ(form.TbVolumeP->value(), volume + 2);
  Press(Qt::Key_W, Qt::ControlModifier);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MenusTest, SteuerungWhilePlayingShowsPlaybackCheckedAndRecordingDisabled) {
  auto &form = MakeSpeakingForm();
  FakeRecording(5);
  form.BtnPlay->click();
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  emit form.MM_Steuerung->aboutToShow();
  EXPECT_TRUE(form.MM_S_Play->isChecked());
  EXPECT_TRUE(form.MM_S_Play->isEnabled());
  EXPECT_FALSE(form.MM_S_Record->isEnabled());
  EXPECT_FALSE(form.MM_S_Record->isChecked());
  EXPECT_TRUE(form.MM_S_Left->isEnabled());
  EXPECT_FALSE(form.MM_S_RecordLauter->isEnabled()) << "the recording volume rests";
  EXPECT_FALSE(form.MM_S_Echo->isEnabled());
  form.BtnPlay->click();
}

TEST_F(MenusTest, ChangedShortcutChangesTheStatusTexts) {
  auto &form = MakeSpeakingForm();
  form.SetItemShortCut(form.MM_S_Record,
                       util::ShortCut('R', util::scCtrl | util::scShift));
  EXPECT_EQ(Panel0(),
            QStringLiteral("Umsch+Strg+R=Aufnahme starten; Strg+D=Aufnahmedauer wählen"));
  EXPECT_TRUE(form.MM_S_Record->text().endsWith(QStringLiteral("\tUmsch+Strg+R")));
  Press(Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle) << "the old key is free";
  Press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  Press(Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(MenusTest, TimedRecordingShowsItsDurationInTheRightPanel) {
  auto &form = MakeSpeakingForm();
  form.AufnahmedauerSettings.Aktiv = true;
  form.AufnahmedauerSettings.Seconds = 7200;
  form.UpdateStatusBar(0);
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 2:00:00"));
  form.AufnahmedauerSettings.Seconds = 0;
  form.UpdateStatusBar(0);
  EXPECT_EQ(Panel1(), QString());
}

TEST_F(MenusTest, FocusKeysMoveTheFocusAndSayWhereItIs) {
  auto &form = MakeSpeakingForm();
  form.BtnRecord->setFocus();
  spoken_.clear();
  Press(Qt::Key_F3);
  EXPECT_TRUE(form.CbInput->hasFocus());
  Press(Qt::Key_F4);
  EXPECT_TRUE(form.CbOutput->hasFocus());
  Press(Qt::Key_F2);
  EXPECT_TRUE(form.LblPos->hasFocus());
  form.TbVolumeR->setValue(75);
  form.TbVolumeR->setFocus();
  form.TbVolumeP->setFocus();
  EXPECT_EQ(spoken_, (std::vector<QString>{
                         QStringLiteral("Aufnahmegeräte"), QStringLiteral("Wiedergabegeräte"),
                         QStringLiteral("Aufnahmelautstärke: 75%"),
                         QStringLiteral("Wiedergabelautstärke: %1%").arg(form.TbVolumeP->value())}));
}

TEST_F(MenusTest, ReturningToTheSameControlSaysNothingAgain) {
  auto &form = MakeSpeakingForm();
  form.BtnRecord->setFocus();
  form.CbInput->setFocus();
  spoken_.clear();
  form.CbInput->showPopup();
  QCoreApplication::processEvents();
  form.CbInput->hidePopup();
  QCoreApplication::processEvents();
  form.CbInput->setFocus(Qt::ActiveWindowFocusReason);
  EXPECT_TRUE(spoken_.empty());
  form.BtnRecord->setFocus();
  form.CbInput->setFocus();
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Aufnahmegeräte")});
}

TEST_F(MenusTest, EnterClicksTheFocusedButton) {
  auto &form = MakeSpeakingForm();
  form.BtnRecord->setFocus();
  Press(Qt::Key_Return);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  Press(Qt::Key_Return);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(MenusTest, EveryControlHasANameForTheScreenReader) {
  auto &form = MakeSpeakingForm();
  for (QWidget *control : form.centralWidget()->findChildren<QWidget *>()) {
    if (control->focusPolicy() == Qt::NoFocus)
      continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << control->objectName().toStdString();
  }
  // The time display is read as what it shows.
  QAccessibleInterface *time = QAccessible::queryAccessibleInterface(form.LblPos);
  EXPECT_EQ(time->text(QAccessible::Name), form.LblPos->text());
}

TEST_F(MenusTest, MenusHoldEveryItemWithItsShortcutText) {
  auto &form = MakeSpeakingForm();
  const std::pair<QAction *, const char *> items[] = {
      {form.MM_D_Save, "&Speichern unter...\tStrg+S"},
      {form.MM_D_Minimieren, "In Symbolablage &minimieren\tStrg+F4"},
      {form.MM_D_Beenden, "&Beenden\tAlt+F4"},
      {form.MM_S_Echo, "&Echo\tF5"},
      {form.MM_S_Hall, "&Hall\tF6"},
      {form.MM_S_Record, "&Aufnahme\tStrg+A"},
      {form.MM_S_Aufnahmedauer, "Aufnahme&dauer wählen...\tStrg+D"},
      {form.MM_S_Play, "&Wiedergabe\tStrg+W"},
      {form.MM_S_Left, "15 Sekunden &links\tStrg+Links"},
      {form.MM_S_Right, "15 Sekunden &rechts\tStrg+Rechts"},
      {form.MM_S_RecordLauter, "A&ufnahme lauter\tUmsch+Auf"},
      {form.MM_S_RecordLeiser, "Au&fnahme leiser\tUmsch+Ab"},
      {form.MM_S_PlayLauter, "W&iedergabe lauter\tStrg+Auf"},
      {form.MM_S_PlayLeiser, "Wieder&gabe leiser\tStrg+Ab"},
      {form.MM_F_LblPos, "Fokus zur &Zeitanzeige\tF2"},
      {form.MM_F_CbOutput, "Fokus zu den &Aufnahmegeräten\tF3"},
      {form.MM_F_CbInput, "Fokus zu den &Wiedergabegeräten\tF4"},
      {form.MM_A_BackFont, "&Schrifteinstellungen..."},
      {form.MM_H_Hilfe, "&Hilfe...\tF1"},
      {form.MM_H_Kurztasten, "&Kurztasten..."},
      {form.MM_H_History, "&Änderungen..."},
      {form.MM_H_Info, "&Info"},
  };
  for (const auto &[action, text] : items)
    EXPECT_EQ(action->text(), QString::fromUtf8(text));
  // The stored values are key codes with modifier bits.
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(form.MM_D_Save), 16467);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(form.MM_D_Beenden), 32883);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(form.MM_S_RecordLauter), 8230);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(form.MM_S_Right), 16423);
}

TEST_F(MenusTest, EchoKeyTogglesTheCheckBoxAndFocusesIt) {
  auto &form = MakeSpeakingForm();
  Press(Qt::Key_F5);
  EXPECT_TRUE(form.CBoxEcho->isChecked());
  EXPECT_TRUE(form.CBoxEcho->hasFocus());
  Press(Qt::Key_F6);
  EXPECT_TRUE(form.CBoxHall->isChecked());
  Press(Qt::Key_F5);
  EXPECT_FALSE(form.CBoxEcho->isChecked());
}

} // namespace
} // namespace tw::test
