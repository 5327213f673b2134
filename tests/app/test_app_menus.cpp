// Menus, shortcuts, command states and the status bar.

#include "AppTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

class MenusTest : public FormTest {
protected:
  // Reads the left status panel, which names the keys of the commands that can be used next and
  // changes with the audio state.
  QString Panel0() const { return Widget<QLabel>("StatusPanel0")->text(); }
  // Reads the right status panel, which stays empty unless a timed recording is set and then shows
  // its duration as "AD: h:mm:ss".
  QString Panel1() const { return Widget<QLabel>("StatusPanel1")->text(); }
};

TEST_F(MenusTest, StatusBarNamesTheNextKeys) {
  auto &form = MakeForm();
  auto *volume = Widget<QSlider>("TbVolumeP");
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+A=Aufnahme starten; Strg+D=Aufnahmedauer wählen"));
  EXPECT_FALSE(Widget("BtnSave")->isEnabled());
  EXPECT_FALSE(Widget("BtnPlay")->isEnabled());
  // Without a timed recording the right panel is empty; the timed-recording test below sets and
  // clears it.
  EXPECT_EQ(Panel1(), QString());

  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+A=Aufnahme stoppen"));
  // Commands whose buttons are disabled do nothing.
  const int level = volume->value();
  PressKey(kStrgW);
  PressKey(kStrgS);
  PressKey(kStrgAuf);
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(volume->value(), level);
  // Runs the event loop for 300 ms while recording, before the second Strg+A stops it.
  ProcessFor(300ms);
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsIdle);
  // Once stopped, the left panel offers playback and saving instead of recording.
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+W=Wiedergabe starten; Strg+S=Speichern"));

  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  EXPECT_EQ(Panel0(), QStringLiteral("Strg+W=Wiedergabe stoppen"));
  // The playback volume moves in steps of 2: one Strg+Auf while playing raises it from level to
  // level + 2.
  PressKey(kStrgAuf);
  EXPECT_EQ(volume->value(), level + 2);
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MenusTest, SteuerungWhilePlayingShowsPlaybackCheckedAndRecordingDisabled) {
  auto &form = MakeForm();
  FakeRecording(5);
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  auto *menu = Widget<QMenu>("MM_Steuerung");
  // Alt+S is the mnemonic of the Steuerung menu; the menu is shown through the event loop, so the
  // test waits for it.
  PressKey({Qt::Key_S, Qt::AltModifier});
  ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); })) << "Alt+S opens the menu";
  EXPECT_TRUE(Action("MM_S_Play")->isChecked());
  EXPECT_TRUE(Action("MM_S_Play")->isEnabled());
  EXPECT_FALSE(Action("MM_S_Record")->isEnabled());
  EXPECT_FALSE(Action("MM_S_Record")->isChecked());
  EXPECT_TRUE(Action("MM_S_Left")->isEnabled());
  EXPECT_FALSE(Action("MM_S_RecordLauter")->isEnabled()) << "the recording volume rests";
  EXPECT_FALSE(Action("MM_S_Echo")->isEnabled());
  // Escape closes the menu; the test waits until it is hidden before the next Strg+W.
  PressKey({Qt::Key_Escape});
  ASSERT_TRUE(ProcessUntil([&] { return !menu->isVisible(); }));
  PressKey(kStrgW);
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(MenusTest, ChangedShortcutChangesTheStatusTexts) {
  auto &form = MakeForm();
  QAction *record = Action("MM_S_Record");
  // Moves the record command to Umsch+Strg+R; the status text and the tab-separated key text of
  // the menu item both follow the new key.
  form.SetItemShortCut(record, util::ShortCut('R', util::scCtrl | util::scShift));
  EXPECT_EQ(Panel0(), QStringLiteral("Umsch+Strg+R=Aufnahme starten; Strg+D=Aufnahmedauer wählen"));
  EXPECT_TRUE(record->text().endsWith(QStringLiteral("\tUmsch+Strg+R")));
  PressKey(kStrgA);
  // Strg+A no longer starts anything, because the shortcut was replaced, not added.
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle) << "the old key is free";
  // The new key toggles recording just as Strg+A did: the first press starts it, the second stops
  // it.
  PressKey({Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  PressKey({Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(MenusTest, TimedRecordingShowsItsDurationInTheRightPanelAndChecksItsItem) {
  MakeForm();
  QAction *item = Action("MM_S_Aufnahmedauer");
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space}); // Automatisches Stoppen
    TabTo("LeDauer");
    // Alt+1 takes one hour off 3:00:00, so the field must reach 2:00:00 before Return confirms.
    PressKey({Qt::Key_Home});               // 3:00:00
    PressKey({Qt::Key_1, Qt::AltModifier}); // "-&1H", pressed a moment later
    auto *duration = Widget<QLineEdit>("LeDauer");
    EXPECT_TRUE(ProcessUntil([&] { return duration->text() == QStringLiteral("2:00:00"); }));
    PressKey({Qt::Key_Return});
  }));
  // The confirmed duration shows in the right panel and checks the menu item.
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 2:00:00"));
  EXPECT_TRUE(item->isChecked());

  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) { PressKey({Qt::Key_Escape}); }));
  EXPECT_EQ(Panel1(), QStringLiteral("AD: 2:00:00")) << "Abbrechen changes nothing";
  EXPECT_TRUE(item->isChecked());

  // Space clears "Automatisches Stoppen" again; after Return the panel is empty and the item is
  // unchecked.
  ASSERT_TRUE(InDialog(kStrgD, [&](QDialog &) {
    PressKey({Qt::Key_Space}); // off again
    PressKey({Qt::Key_Return});
  }));
  EXPECT_EQ(Panel1(), QString());
  EXPECT_FALSE(item->isChecked());
  EXPECT_TRUE(Messages().empty());
}

TEST_F(MenusTest, FocusKeysMoveTheFocus) {
  MakeForm();
  // Starts from the record button so that each F-key visibly moves the focus away from where it
  // was.
  Widget("BtnRecord")->setFocus();
  PressKey(kF3);
  EXPECT_TRUE(Widget("CbInput")->hasFocus());
  PressKey(kF4);
  EXPECT_TRUE(Widget("CbOutput")->hasFocus());
  PressKey(kF2);
  EXPECT_TRUE(Widget("LblPos")->hasFocus());
}

TEST_F(MenusTest, TabVisitsTheControlsInTheirOrder) {
  MakeForm();
  FakeRecording(5); // playback and saving are possible: fewer controls are skipped
  Widget("CbInput")->setFocus();
  std::vector<QString> visited{FocusName()};
  // The starting control plus nine Tab presses gives the ten names expected below.
  for (int i = 0; i < 9; ++i) {
    PressKey({Qt::Key_Tab});
    visited.push_back(FocusName());
  }
  // The skip buttons are off while nothing plays.
  EXPECT_EQ(visited,
            (std::vector<QString>{"CbInput", "BtnRecord", "TbVolumeR", "CBoxEcho", "CBoxHall",
                                  "CbOutput", "BtnPlay", "TbVolumeP", "LblPos", "BtnSave"}));
}

TEST_F(MenusTest, EnterClicksTheFocusedButton) {
  auto &form = MakeForm();
  Widget("BtnRecord")->setFocus();
  // Return on the focused record button acts as a click: the first press starts recording, the
  // second stops it.
  PressKey({Qt::Key_Return});
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  PressKey({Qt::Key_Return});
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
}

TEST_F(MenusTest, EveryControlHasANameForTheScreenReader) {
  auto &form = MakeForm();
  // The window's own controls (a list's popup parts are the list's).
  for (QWidget *control :
       form.centralWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
    // Only controls that can take the focus are checked; the others are never reached by the
    // keyboard.
    if (control->focusPolicy() == Qt::NoFocus)
      continue;
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
    ASSERT_NE(accessible, nullptr) << control->objectName().toStdString();
    EXPECT_FALSE(accessible->text(QAccessible::Name).isEmpty())
        << control->objectName().toStdString();
    // The hint is read as the description.
    EXPECT_EQ(accessible->text(QAccessible::Description),
              control->toolTip().isEmpty() ? accessible->text(QAccessible::Description)
                                           : control->toolTip())
        << control->objectName().toStdString();
  }
  // The expected screen-reader names of some controls.
  const std::pair<const char *, const char *> named[] = {
      {"TbVolumeR", "Aufnahmelautstärke"},
      {"TbVolumeP", "Wiedergabelautstärke"},
      {"BtnRecord", "Aufnahme"},
      {"BtnSave", "Speichern"},
      {"CBoxEcho", "Echo"},
      {"LblInputText", "Aufnahmegeräte"},
  };
  for (const auto &[name, text] : named)
    EXPECT_EQ(QAccessible::queryAccessibleInterface(Widget(name))->text(QAccessible::Name),
              QString::fromUtf8(text))
        << name;
  // A list is read as its device and labelled by its label.
  for (const auto &[name, label] :
       {std::pair{"CbInput", "Aufnahmegeräte"}, std::pair{"CbOutput", "Wiedergabegeräte"}}) {
    // Each device list must have a label relation whose first entry carries the label's text.
    const auto labels =
        QAccessible::queryAccessibleInterface(Widget(name))->relations(QAccessible::Label);
    ASSERT_FALSE(labels.isEmpty()) << name;
    EXPECT_EQ(labels[0].first->text(QAccessible::Name), QString::fromUtf8(label)) << name;
  }
  EXPECT_EQ(
      QAccessible::queryAccessibleInterface(Widget("BtnRecord"))->text(QAccessible::Description),
      QStringLiteral("Aufnahme starten/stoppen"));
  // A button is read as what it shows now.
  PressKey(kStrgA);
  // While recording, the record button shows "Stoppen", and the name follows it; the next Strg+A
  // stops the recording again.
  EXPECT_EQ(QAccessible::queryAccessibleInterface(Widget("BtnRecord"))->text(QAccessible::Name),
            QStringLiteral("Stoppen"));
  PressKey(kStrgA);
  // The time display is a read-only value named "Zeitanzeige": its value,
  // and its text whole, follow what it shows, also after it changed.
  auto *timeDisplay = Widget<QLabel>("LblPos");
  QAccessibleInterface *time = QAccessible::queryAccessibleInterface(timeDisplay);
  ASSERT_NE(time, nullptr);
  // The label is exposed as editable text that is read-only and focusable but not editable.
  EXPECT_EQ(time->role(), QAccessible::EditableText);
  EXPECT_TRUE(time->state().readOnly);
  EXPECT_TRUE(time->state().focusable);
  EXPECT_FALSE(time->state().editable);
  // Checks the label's current text and a longer one, so the interface is shown to follow setText.
  for (const QString shown : {timeDisplay->text(), QStringLiteral("1:23m (13,9 MB)")}) {
    SCOPED_TRACE(shown.toStdString());
    timeDisplay->setText(shown);
    EXPECT_EQ(time->text(QAccessible::Name), QStringLiteral("Zeitanzeige"));
    EXPECT_EQ(time->text(QAccessible::Value), shown);
    QAccessibleTextInterface *text = time->textInterface();
    ASSERT_NE(text, nullptr);
    // For "1:23m (13,9 MB)" the count is 15, the whole string.
    EXPECT_EQ(text->characterCount(), shown.size());
    EXPECT_EQ(text->text(0, text->characterCount()), shown);
    int start = -1, end = -1;
    // The text is a single line, so the line at offset -2 spans the whole text: start 0, end equal
    // to its length (15 for the second text).
    EXPECT_EQ(text->textAtOffset(-2, QAccessible::LineBoundary, &start, &end), shown)
        << "the line at the caret";
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, shown.size());
    // The attribute run at the last character must end at the text's length, so the text is one
    // run.
    text->attributes(shown.size() - 1, &start, &end);
    EXPECT_EQ(end, shown.size()) << "one run to the last character";
  }
  // Its text stays selectable from the keyboard, and the selection is told.
  EXPECT_TRUE(timeDisplay->textInteractionFlags() & Qt::TextSelectableByKeyboard);
  // After the loop the label holds "1:23m (13,9 MB)", so selecting offsets 0 to 4 covers "1:23".
  time->textInterface()->setSelection(0, 0, 4);
  int start = -1, end = -1;
  time->textInterface()->selection(0, &start, &end);
  EXPECT_EQ(timeDisplay->selectedText(), QStringLiteral("1:23"));
  EXPECT_EQ(std::make_pair(start, end), std::make_pair(0, 4));
}

// Each item text carries its mnemonic (&) and, after a tab, the key text in German; items without
// a shortcut have no tab part.
TEST_F(MenusTest, MenusHoldEveryItemWithItsShortcutText) {
  MakeForm();
  const std::pair<const char *, const char *> items[] = {
      {"MM_D_Save", "&Speichern unter...\tStrg+S"},
      {"MM_D_Minimieren", "In Symbolablage &minimieren\tStrg+F4"},
      {"MM_D_Beenden", "&Beenden\tAlt+F4"},
      {"MM_S_Echo", "&Echo\tF5"},
      {"MM_S_Hall", "&Hall\tF6"},
      {"MM_S_Record", "&Aufnahme\tStrg+A"},
      {"MM_S_Aufnahmedauer", "Aufnahme&dauer wählen...\tStrg+D"},
      {"MM_S_Play", "&Wiedergabe\tStrg+W"},
      {"MM_S_Left", "15 Sekunden &links\tStrg+Links"},
      {"MM_S_Right", "15 Sekunden &rechts\tStrg+Rechts"},
      {"MM_S_RecordLauter", "A&ufnahme lauter\tUmsch+Auf"},
      {"MM_S_RecordLeiser", "Au&fnahme leiser\tUmsch+Ab"},
      {"MM_S_PlayLauter", "W&iedergabe lauter\tStrg+Auf"},
      {"MM_S_PlayLeiser", "Wieder&gabe leiser\tStrg+Ab"},
      {"MM_F_LblPos", "Fokus zur &Zeitanzeige\tF2"},
      {"MM_F_CbOutput", "Fokus zu den &Aufnahmegeräten\tF3"},
      {"MM_F_CbInput", "Fokus zu den &Wiedergabegeräten\tF4"},
      {"MM_A_BackFont", "&Schrifteinstellungen..."},
      {"MM_H_Hilfe", "&Hilfe...\tF1"},
      {"MM_H_Kurztasten", "&Kurztasten..."},
      {"MM_H_History", "&Änderungen..."},
      {"MM_H_Info", "&Info"},
  };
  for (const auto &[name, text] : items)
    EXPECT_EQ(Action(name)->text(), QString::fromUtf8(text)) << name;
  // The stored values are key codes with modifier bits.
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(Action("MM_D_Save")), 16467);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(Action("MM_D_Beenden")), 32883);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(Action("MM_S_RecordLauter")), 8230);
  EXPECT_EQ(app::TForm1_TW::ItemShortCut(Action("MM_S_Right")), 16423);
}

TEST_F(MenusTest, EchoKeyTogglesTheCheckBoxAndFocusesIt) {
  MakeForm();
  auto *echo = Widget<QCheckBox>("CBoxEcho");
  // F5 toggles Echo and puts the focus on its check box; F6 does the same for Hall; a second F5
  // clears Echo.
  PressKey(kF5);
  EXPECT_TRUE(echo->isChecked());
  EXPECT_TRUE(echo->hasFocus());
  PressKey(kF6);
  EXPECT_TRUE(Widget<QCheckBox>("CBoxHall")->isChecked());
  PressKey(kF5);
  EXPECT_FALSE(echo->isChecked());
}

} // namespace
} // namespace tw::test
