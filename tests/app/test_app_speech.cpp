// What a screen-reader user hears from the program itself, beside what the
// screen reader reads from the controls: confirmations of commands, the few
// texts the screen reader cannot say, when the program's speech stops, where
// the focus goes while controls are disabled, and the names and texts the
// screen reader reads.

#include "AppTestSupport.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QtTest/QTest>

#include <algorithm>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;

class SpeechTest : public FormTest {
protected:
  bool Said(const QString &text) const {
    return std::find(spoken_.begin(), spoken_.end(), text) != spoken_.end();
  }
  // The controls that take the focus from here on, in order.
  void RecordFocus() {
    focused_.clear();
    watcher_ = std::make_unique<QObject>();
    QObject::connect(qApp, &QApplication::focusChanged, watcher_.get(),
                     [this](QWidget *, QWidget *now) {
                       if (now)
                         focused_.push_back(now->objectName());
                     });
  }
  std::vector<QString> focused_;
  std::unique_ptr<QObject> watcher_;
};

TEST_F(SpeechTest, EnteringAControlSaysNothingTheScreenReaderReadsItself) {
  MakeForm();
  Widget("BtnRecord")->setFocus();
  spoken_.clear();
  PressKey(kF3);
  PressKey(kF4);
  PressKey({Qt::Key_Tab}); // the playback volume
  Widget("TbVolumeR")->setFocus();
  PressKey(kF2);
  ASSERT_TRUE(Widget("LblPos")->hasFocus());
  EXPECT_EQ(spoken_, std::vector<QString>{});
  // F2 on the time display reads it anew: the focus did not move, so the
  // screen reader has nothing to say.
  PressKey(kF2);
  EXPECT_EQ(spoken_, std::vector<QString>{Widget<QLabel>("LblPos")->text()});
}

TEST_F(SpeechTest, TheTimeDisplayIsATabStopBetweenTheSkipButtonsAndSave) {
  MakeForm();
  // Idle, before the first recording: the skip and save buttons are off.
  Widget("TbVolumeP")->setFocus();
  PressKey({Qt::Key_Tab});
  EXPECT_TRUE(Widget("LblPos")->hasFocus());
  PressKey({Qt::Key_Tab});
  EXPECT_TRUE(Widget("CbInput")->hasFocus());
  PressKey({Qt::Key_Backtab});
  EXPECT_TRUE(Widget("LblPos")->hasFocus());
}

TEST_F(SpeechTest, AKeyInTheClosedListSaysTheNewEntryTheOpenListDoesNot) {
  MakeForm();
  auto *input = Widget<QComboBox>("CbInput");
  ASSERT_GE(input->count(), 2);
  input->setFocus();
  input->setCurrentIndex(0);
  spoken_.clear();
  PressKey({Qt::Key_Down});
  ASSERT_TRUE(ProcessUntil([&] { return !spoken_.empty(); }));
  EXPECT_EQ(spoken_, std::vector<QString>{input->itemText(1)});
  // A key that chooses nothing new says nothing.
  spoken_.clear();
  input->setCurrentIndex(input->count() - 1);
  PressKey({Qt::Key_Down});
  ProcessFor(50ms);
  EXPECT_TRUE(spoken_.empty());
  // In the open list the screen reader reads the entries; choosing one
  // returns the focus to the list, which it reads as well.
  PressKey({Qt::Key_Down, Qt::AltModifier});
  ASSERT_TRUE(ProcessUntil([&] { return input->view()->isVisible(); }));
  // The keys go to the popup's list, where the user's keys go.
  QTest::keyClick(input->view(), Qt::Key_Up);
  QTest::keyClick(input->view(), Qt::Key_Return);
  ASSERT_TRUE(ProcessUntil([&] { return !input->view()->isVisible(); }));
  ProcessFor(50ms);
  EXPECT_EQ(input->currentIndex(), input->count() - 2);
  EXPECT_EQ(spoken_, std::vector<QString>{});
}

TEST_F(SpeechTest, TheProgramsSpeechStopsAtTheNextKeyAndWhenItsControlLosesTheFocus) {
  MakeForm();
  Widget("LblPos")->setFocus();
  PressKey(kF2);
  ASSERT_EQ(spoken_.size(), 1u);
  // Any key stops it, as the screen reader stops its own speech.
  silences_ = 0;
  PressKey({Qt::Key_Shift});
  EXPECT_EQ(silences_, 1);
  // Stopped once: more keys have nothing left to stop.
  PressKey({Qt::Key_Shift});
  EXPECT_EQ(silences_, 1);
  // A text about the time display ends when the focus leaves it, by any way.
  PressKey(kF2);
  silences_ = 0;
  Widget("BtnRecord")->setFocus();
  EXPECT_EQ(silences_, 1);
  // A confirmation does not end with the focus: it is about a command.
  spoken_.clear();
  PressKey(kStrgA);
  ASSERT_EQ(form_->AudioState(), TAudioState::arsRecording);
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Aufnahme gestartet")});
  silences_ = 0;
  Widget("TbVolumeR")->setFocus();
  EXPECT_EQ(silences_, 0);
  PressKey(kStrgA);
}

TEST_F(SpeechTest, AKeyThatArrivesLateDoesNotStopTheTextOfTheKeyAfterIt) {
  // While the screen reader judges a key, Qt holds it back: Ctrl of Strg+S
  // may be delivered after the save it began has been confirmed.
  auto &form = MakeForm();
  FakeRecording(1);
  auto pressAt = [](Qt::Key key, ulong time) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    press.setTimestamp(time);
    QApplication::sendEvent(QApplication::focusWidget(), &press);
  };
  pressAt(Qt::Key_S, 5000);
  ASSERT_TRUE(form.SaveFile(QString::fromStdString((temp_->path() / "a.wav").string()), 1, false));
  silences_ = 0;
  pressAt(Qt::Key_Control, 4990);
  EXPECT_EQ(silences_, 0);
  pressAt(Qt::Key_Control, 5010);
  EXPECT_EQ(silences_, 1);
}

TEST_F(SpeechTest, AConfirmationOutlivesTheCopiesOfItsOwnKeys) {
  // Under a screen reader Qt holds each key back while the screen reader
  // judges it, and delivers a copy later, without its time: the key's
  // shortcut has run (and spoken) on the key itself.  Those copies, of the
  // key and of the rest of its chord, stop nothing; a key pressed later does.
  auto &form = MakeForm();
  Widget("CbInput")->setFocus();
  spoken_.clear();
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  ASSERT_EQ(spoken_, std::vector<QString>{QStringLiteral("Aufnahme gestartet")});
  silences_ = 0;
  struct Copy {
    QEvent::Type type;
    Qt::Key key;
  };
  const Copy copies[] = {{QEvent::KeyPress, Qt::Key_Control},
                         {QEvent::KeyPress, Qt::Key_A},
                         {QEvent::KeyRelease, Qt::Key_A},
                         {QEvent::KeyRelease, Qt::Key_Control}};
  for (const Copy &copy : copies) {
    SCOPED_TRACE(copy.key);
    // Posted, as the bridge does: not spontaneous, no time.
    QCoreApplication::postEvent(QApplication::focusWidget(),
                                new QKeyEvent(copy.type, copy.key, Qt::ControlModifier));
    QCoreApplication::processEvents();
    EXPECT_EQ(silences_, 0);
  }
  PressKey({Qt::Key_Shift});
  EXPECT_EQ(silences_, 1);
  PressKey(kStrgA);
}

TEST_F(SpeechTest, CommandsConfirmWhatTheyDid) {
  auto &form = MakeForm();
  Widget("CbInput")->setFocus();
  spoken_.clear();
  ASSERT_TRUE(RecordFor(1200ms));
  ASSERT_EQ(spoken_.size(), 2u);
  EXPECT_EQ(spoken_[0], QStringLiteral("Aufnahme gestartet"));
  EXPECT_TRUE(spoken_[1] == QStringLiteral("Aufnahme gestoppt, 1 Sekunde") ||
              spoken_[1] == QStringLiteral("Aufnahme gestoppt, 2 Sekunden"))
      << spoken_[1].toStdString();

  FakeRecording(40);
  auto *playVolume = Widget<QSlider>("TbVolumeP");
  playVolume->setValue(50);
  struct Step {
    const char *what;
    Key key;
    QString said;
  };
  const Step steps[] = {
      {"play", kStrgW, QStringLiteral("Wiedergabe gestartet")},
      {"forward", kStrgRechts, QStringLiteral("Position 15 Sekunden")},
      {"back", kStrgLinks, QStringLiteral("Position 0 Sekunden")},
      {"quieter", kStrgAb, QStringLiteral("Wiedergabelautstärke 48 Prozent")},
      {"louder", kStrgAuf, QStringLiteral("Wiedergabelautstärke 50 Prozent")},
      {"stop", kStrgW, QStringLiteral("Wiedergabe gestoppt")},
      {"recording louder",
       {Qt::Key_Up, Qt::ShiftModifier},
       QStringLiteral("Aufnahmelautstärke %1 Prozent")
           .arg(std::min(100, Widget<QSlider>("TbVolumeR")->value() + 2))},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    spoken_.clear();
    PressKey(step.key);
    EXPECT_EQ(spoken_, std::vector<QString>{step.said});
  }
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);

  // The focused slider's new value is read by the screen reader.
  playVolume->setFocus();
  spoken_.clear();
  PressKey(kStrgAb);
  EXPECT_EQ(playVolume->value(), 48);
  EXPECT_TRUE(spoken_.empty());

  const QString target = QString::fromStdString((temp_->path() / "Probe.wav").string());
  spoken_.clear();
  ASSERT_TRUE(form.SaveFile(target, 1, false));
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Gespeichert: Probe.wav")});
  // Appending says so: the file kept its earlier recording.
  spoken_.clear();
  ASSERT_TRUE(form.SaveFile(target, 1, true));
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Angehängt an Probe.wav")});
}

TEST_F(SpeechTest, PlaybackThatReachesTheEndSaysSo) {
  auto &form = MakeForm();
  FakeRecording(0.5);
  PressKey(kStrgW);
  ASSERT_EQ(form.AudioState(), TAudioState::arsPlaying);
  spoken_.clear();
  ASSERT_TRUE(ProcessUntil([&] { return form.AudioState() == TAudioState::arsIdle; }));
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Wiedergabe beendet")});
}

TEST_F(SpeechTest, DisabledControlsHandTheFocusStraightToTheButtonThatActs) {
  auto &form = MakeForm();
  FakeRecording(20);
  struct Case {
    const char *what;
    const char *focusFirst;
    Key key;
    TAudioState state;
    const char *focusAfter;
  };
  const Case cases[] = {
      {"playback from the recording devices", "CbInput", kStrgW, TAudioState::arsPlaying,
       "BtnPlay"},
      {"its stop from the skip button", "BtnLeft", kStrgW, TAudioState::arsIdle, "BtnPlay"},
      {"playback from the recording volume", "TbVolumeR", kStrgW, TAudioState::arsPlaying,
       "BtnPlay"},
      {"its stop from the skip button forward", "BtnRight", kStrgW, TAudioState::arsIdle,
       "BtnPlay"},
      {"a recording from the playback devices", "CbOutput", kStrgA, TAudioState::arsRecording,
       "BtnRecord"},
      {"its stop from the record button", "BtnRecord", kStrgA, TAudioState::arsIdle, "BtnPlay"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Widget(c.focusFirst)->setFocus();
    ASSERT_TRUE(Widget(c.focusFirst)->hasFocus());
    RecordFocus();
    PressKey(c.key);
    ASSERT_EQ(form.AudioState(), c.state);
    // Straight there: no control the focus would only pass on its way.
    EXPECT_EQ(focused_, std::vector<QString>{QString::fromLatin1(c.focusAfter)});
  }
}

TEST_F(SpeechTest, F10OpensTheMenuBarAtTheFirstItemThatCanBeChosen) {
  MakeForm();
  auto *file = Widget<QMenu>("MM_Datei");
  spoken_.clear();
  PressKey({Qt::Key_F10});
  ASSERT_TRUE(ProcessUntil([&] { return file->isVisible(); }));
  // Before a recording "Speichern unter..." is disabled.
  EXPECT_EQ(file->activeAction(), Action("MM_D_Minimieren"));
  // The screen reader reads the item; which menu opened is the program's to say.
  EXPECT_EQ(spoken_, std::vector<QString>{QStringLiteral("Datei Menü")});
  // Right and Left move between the menus, each said by its name.
  const std::pair<Qt::Key, const char *> moves[] = {{Qt::Key_Right, "MM_Steuerung"},
                                                    {Qt::Key_Right, "MM_Fenster"},
                                                    {Qt::Key_Right, "MM_Ansicht"},
                                                    {Qt::Key_Left, "MM_Fenster"}};
  for (const auto &[key, name] : moves) {
    SCOPED_TRACE(name);
    auto *menu = Widget<QMenu>(name);
    spoken_.clear();
    PressKey({key});
    ASSERT_TRUE(ProcessUntil([&] { return menu->isVisible(); }));
    EXPECT_EQ(spoken_, std::vector<QString>{menu->accessibleName() + QStringLiteral(" Menü")});
  }
  PressKey({Qt::Key_Escape});
  PressKey({Qt::Key_Escape});
  EXPECT_TRUE(ProcessUntil([&] { return !Widget<QMenu>("MM_Fenster")->isVisible(); }));
}

TEST_F(SpeechTest, ScreenReadersReadNamesWithoutSignsAndDots) {
  MakeForm();
  auto nameOf = [](QObject *object) {
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(object);
    return accessible ? accessible->text(QAccessible::Name) : QStringLiteral("(none)");
  };
  // The captions stay as they are shown.
  EXPECT_EQ(Widget<QPushButton>("BtnLeft")->text(), QStringLiteral("<15 Sek."));
  EXPECT_EQ(nameOf(Widget("BtnLeft")), QStringLiteral("15 Sekunden zurück"));
  EXPECT_EQ(nameOf(Widget("BtnRight")), QStringLiteral("15 Sekunden vor"));
  EXPECT_EQ(Action("MM_D_Save")->text(), QStringLiteral("&Speichern unter...\tStrg+S"));
  const std::pair<const char *, const char *> items[] = {
      {"MM_D_Save", "Speichern unter\tStrg+S"},
      {"MM_S_Aufnahmedauer", "Aufnahmedauer wählen\tStrg+D"},
      {"MM_A_BackFont", "Schrifteinstellungen"},
      {"MM_H_Hilfe", "Hilfe\tF1"},
      {"MM_S_Record", "Aufnahme\tStrg+A"},
  };
  for (const auto &[name, spoken] : items)
    EXPECT_EQ(nameOf(Action(name)), QString::fromUtf8(spoken)) << name;
  // Read through the menu, as a screen reader walks it.
  QAccessibleInterface *file = QAccessible::queryAccessibleInterface(Widget<QMenu>("MM_Datei"));
  ASSERT_NE(file, nullptr);
  ASSERT_GT(file->childCount(), 0);
  EXPECT_EQ(file->child(0)->text(QAccessible::Name), QStringLiteral("Speichern unter\tStrg+S"));
  EXPECT_EQ(file->child(0)->role(), QAccessible::MenuItem);
  EXPECT_TRUE(file->child(0)->state().disabled);
  QAccessibleInterface *echo = QAccessible::queryAccessibleInterface(Action("MM_S_Echo"));
  ASSERT_NE(echo, nullptr);
  EXPECT_TRUE(echo->state().checkable);
  // An unticked check item says so (Orca says only the ticked state).
  const bool ticked = Action("MM_S_Echo")->isChecked();
  EXPECT_EQ(echo->text(QAccessible::Description),
            ticked ? QString() : QStringLiteral("nicht ausgewählt"));
  Action("MM_S_Echo")->setChecked(!ticked);
  EXPECT_EQ(echo->text(QAccessible::Description),
            !ticked ? QString() : QStringLiteral("nicht ausgewählt"));
  Action("MM_S_Echo")->setChecked(ticked);
  // The menus are named as their titles.
  EXPECT_EQ(file->text(QAccessible::Name), QStringLiteral("Datei"));
}

TEST_F(SpeechTest, ADropDownListOffersItsEntryAsTextAndKeepsItsLabel) {
  MakeForm();
  for (const char *name : {"CbInput", "CbOutput"}) {
    SCOPED_TRACE(name);
    auto *list = Widget<QComboBox>(name);
    ASSERT_GE(list->count(), 2);
    list->setCurrentIndex(1);
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::ComboBox);
    QAccessibleTextInterface *text = accessible->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), list->itemText(1));
    EXPECT_EQ(accessible->text(QAccessible::Value), list->itemText(1));
    list->setCurrentIndex(0);
    EXPECT_EQ(text->text(0, text->characterCount()), list->itemText(0));
    // The list of entries is its child; its label names it.
    ASSERT_EQ(accessible->childCount(), 1);
    EXPECT_EQ(accessible->child(0)->object(), list->view());
    QStringList labels;
    for (const auto &[other, relation] : accessible->relations(QAccessible::Label))
      labels << other->object()->objectName();
    EXPECT_TRUE(
        labels.contains(name == QLatin1String("CbInput") ? "LblInputText" : "LblOutputText"))
        << labels.join(u',').toStdString();
  }
}

} // namespace
} // namespace tw::test
