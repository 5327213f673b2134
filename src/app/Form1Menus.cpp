// The main menu, its shortcuts and refresh handlers, the focus commands and
// the label clicks.

#include "app/Form1_TW.h"

#include "util/AccessibleWidgets.h"
#include "util/TextMeasure.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QStatusBar>

namespace tw::app {

using util::scAlt;
using util::scCtrl;
using util::scShift;
using util::ShortCut;
using util::TShortCut;
namespace vk = util::vk;

namespace {

// Holds the item's shortcut as an unsigned number; ItemShortCut reads it back.
constexpr char kShortCutProperty[] = "twShortCut";
// Keeps the bare caption, so that SetItemShortCut can rebuild the text each time without adding a
// second tab and key text to an earlier one.
constexpr char kCaptionProperty[] = "twCaption";
// Links each menu action to the QShortcut that dispatches its key, so that a changed shortcut
// reaches that object.
constexpr char kShortcutObjectProperty[] = "twShortcutObject";

// Used by the window menu: a focus command is offered only when its control is enabled, visible
// and accepts the keyboard focus at all.
bool CanTakeFocus(const QWidget *widget) {
  return widget->isEnabled() && widget->isVisible() && widget->focusPolicy() != Qt::NoFocus;
}

} // namespace

// An action that never had the property set yields an invalid QVariant, whose toUInt gives 0.
TShortCut TForm1_TW::ItemShortCut(const QAction *item) {
  return static_cast<TShortCut>(item->property(kShortCutProperty).toUInt());
}

// Stores the shortcut, then rebuilds the item text as caption, tab and key text, or the caption
// alone when the key text is empty; both properties must be set beforehand, as addItems does.
void TForm1_TW::SetItemShortCut(QAction *item, TShortCut shortCut) {
  item->setProperty(kShortCutProperty, static_cast<unsigned>(shortCut));
  const QString caption = item->property(kCaptionProperty).toString();
  const QString text = util::ShortCutToText(shortCut);
  item->setText(text.isEmpty() ? caption : caption + u'\t' + text);
  auto *shortcut = item->property(kShortcutObjectProperty).value<QShortcut *>();
  // Before addItems links the QShortcut, only the text changes.
  if (shortcut)
    shortcut->setKey(util::ShortCutToKeySequence(shortCut));
  // Runs once per item while the menus are built, and again after every later change.
  UpdateStatusBar(0);
}

// Builds the five menus from tables; each entry yields an action stored in its field, a caption
// without key text, and a window-wide QShortcut that refreshes the menu before running the
// command.
void TForm1_TW::CreateMenus() {
  // An entry with a null field is a separator; only its name is used then.
  struct Item {
    QAction **field;
    const char *name;
    const char16_t *caption;
    TShortCut shortCut;
    bool checkable;
    std::function<void()> command;
  };
  // The menu pointer is passed by reference so that the member field is filled before the menu's
  // aboutToShow connection captures it.
  auto addMenu = [this](QMenu *&menu, const char *name, const char16_t *caption) {
    menu = menuBar()->addMenu(QString::fromUtf16(caption));
    menu->setObjectName(QLatin1String(name));
    // The open menu is named as its title, so that a screen reader says
    // which menu the user has moved into.
    menu->setAccessibleName(util::StripAccelerators(menu->title()));
    // Refresh comes before speech, so enabled and checked states are current when the first item
    // is read.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
      RefreshMenu(menu);
      // Orca reads the menu's first item but not which menu opened (it
      // leaves out a popup menu's name): the program says it.
      Speak(QStringLiteral("%1 Menü").arg(menu->accessibleName()));
    });
  };
  // Items are appended in table order, which is also the order the screen reader and OpenMenuBar
  // meet them.
  auto addItems = [this](QMenu *menu, std::initializer_list<Item> items) {
    for (const Item &item : items) {
      if (!item.field) {
        menu->addSeparator()->setObjectName(QLatin1String(item.name));
        continue;
      }
      // The caption keeps its ampersand accelerator; only the menu title is stripped of it for the
      // accessible name.
      QAction *action = menu->addAction(QString::fromUtf16(item.caption));
      *item.field = action;
      action->setObjectName(QLatin1String(item.name));
      action->setCheckable(item.checkable);
      action->setProperty(kCaptionProperty, QString::fromUtf16(item.caption));
      util::MarkMenuItemForSpeech(action);
      // A null command leaves the action without a triggered connection, so activating it does
      // nothing.
      if (item.command)
        connect(action, &QAction::triggered, this, item.command);
      // Keys are dispatched by our own shortcut, so that the menu's refresh
      // runs first and a disabled item's command never runs.
      auto *shortcut = new QShortcut(this);
      // Fires whenever this window is active, whichever control has the focus.
      shortcut->setContext(Qt::WindowShortcut);
      connect(shortcut, &QShortcut::activated, this,
              [this, menu, action] { RunShortcut(menu, action); });
      action->setProperty(kShortcutObjectProperty, QVariant::fromValue(shortcut));
      // Must come last: it reads the caption and shortcut-object properties set just above and
      // sets the QShortcut's key.
      SetItemShortCut(action, item.shortCut);
    }
  };

  // Entries sharing a key code differ by modifier: none, Ctrl or Alt give three separate
  // shortcuts.
  addMenu(MM_Datei, "MM_Datei", u"&Datei");
  addItems(MM_Datei, {
                         {&MM_D_Save, "MM_D_Save", u"&Speichern unter...", ShortCut('S', scCtrl),
                          false, [this] { BtnSave->click(); }},
                         {nullptr, "N1_D", nullptr, 0, false, nullptr},
                         {&MM_D_Minimieren, "MM_D_Minimieren", u"In Symbolablage &minimieren",
                          ShortCut(vk::F1 + 3, scCtrl), false, [this] { MM_D_MinimierenClick(); }},
                         {&MM_D_Beenden, "MM_D_Beenden", u"&Beenden", ShortCut(vk::F1 + 3, scAlt),
                          false, [this] { close(); }},
                     });
  addMenu(MM_Steuerung, "MM_Steuerung", u"&Steuerung");
  // Echo and Hall pass tags 1 and 2 to one shared handler; the same pattern is used for left/right
  // and louder/quieter.
  addItems(MM_Steuerung,
           {
               {&MM_S_Echo, "MM_S_Echo", u"&Echo", ShortCut(vk::F1 + 4), true,
                [this] { MM_S_EchoHallClick(1); }},
               {&MM_S_Hall, "MM_S_Hall", u"&Hall", ShortCut(vk::F1 + 5), true,
                [this] { MM_S_EchoHallClick(2); }},
               {nullptr, "N1_S", nullptr, 0, false, nullptr},
               {&MM_S_Record, "MM_S_Record", u"&Aufnahme", ShortCut('A', scCtrl), true,
                [this] { BtnRecord->click(); }},
               {&MM_S_Aufnahmedauer, "MM_S_Aufnahmedauer", u"Aufnahme&dauer wählen...",
                ShortCut('D', scCtrl), true, [this] { MM_S_AufnahmedauerClick(); }},
               {&MM_S_Play, "MM_S_Play", u"&Wiedergabe", ShortCut('W', scCtrl), true,
                [this] { BtnPlay->click(); }},
               {&MM_S_Left, "MM_S_Left", u"15 Sekunden &links", ShortCut(vk::Left, scCtrl), false,
                [this] { BtnLeftRightClick(1); }},
               {&MM_S_Right, "MM_S_Right", u"15 Sekunden &rechts", ShortCut(vk::Right, scCtrl),
                false, [this] { BtnLeftRightClick(2); }},
               {nullptr, "N2_S", nullptr, 0, false, nullptr},
               {&MM_S_RecordLauter, "MM_S_RecordLauter", u"A&ufnahme lauter",
                ShortCut(vk::Up, scShift), false, [this] { MM_S_RecordLauterLeiserClick(1); }},
               {&MM_S_RecordLeiser, "MM_S_RecordLeiser", u"Au&fnahme leiser",
                ShortCut(vk::Down, scShift), false, [this] { MM_S_RecordLauterLeiserClick(2); }},
               {&MM_S_PlayLauter, "MM_S_PlayLauter", u"W&iedergabe lauter",
                ShortCut(vk::Up, scCtrl), false, [this] { MM_S_PlayLauterLeiserClick(1); }},
               {&MM_S_PlayLeiser, "MM_S_PlayLeiser", u"Wieder&gabe leiser",
                ShortCut(vk::Down, scCtrl), false, [this] { MM_S_PlayLauterLeiserClick(2); }},
               {nullptr, "N3_S", nullptr, 0, false, nullptr},
               {&MM_S_Pegel, "MM_S_Pegel", u"&Pegel ansagen", ShortCut(vk::F1 + 6), false,
                [this] { MM_S_PegelClick(); }},
               {&MM_S_Aufnahmestatus, "MM_S_Aufnahmestatus", u"Aufnahme&status ansagen",
                ShortCut(vk::F1 + 7), false, [this] { MM_S_AufnahmestatusClick(); }},
               {&MM_S_WarnungStille, "MM_S_WarnungStille", u"Warnung bei S&tille", 0, true,
                [this] { MM_S_WarnungClick(1); }},
               {&MM_S_WarnungUebersteuerung, "MM_S_WarnungUebersteuerung",
                u"Warnung bei Ü&bersteuerung", 0, true, [this] { MM_S_WarnungClick(2); }},
           });
  addMenu(MM_Fenster, "MM_Fenster", u"&Fenster");
  // The item captioned for recording devices sends tag 2, which focuses CbInput; the playback one
  // sends tag 3, which focuses CbOutput.
  addItems(MM_Fenster, {
                           {&MM_F_LblPos, "MM_F_LblPos", u"Fokus zur &Zeitanzeige",
                            ShortCut(vk::F1 + 1), false, [this] { MM_F_Clicks(1); }},
                           {&MM_F_CbOutput, "MM_F_CbOutput", u"Fokus zu den &Aufnahmegeräten",
                            ShortCut(vk::F1 + 2), false, [this] { MM_F_Clicks(2); }},
                           {&MM_F_CbInput, "MM_F_CbInput", u"Fokus zu den &Wiedergabegeräten",
                            ShortCut(vk::F1 + 3), false, [this] { MM_F_Clicks(3); }},
                       });
  addMenu(MM_Ansicht, "MM_Ansicht", u"&Ansicht");
  // No branch in RefreshMenu handles this menu, so its single item keeps its built state.
  addItems(MM_Ansicht, {
                           {&MM_A_BackFont, "MM_A_BackFont", u"&Schrifteinstellungen...", 0, false,
                            [this] { MM_A_BackFontClick(); }},
                       });
  addMenu(MM_Hilfe, "MM_Hilfe", u"&Hilfe");
  addItems(MM_Hilfe,
           {
               {&MM_H_Hilfe, "MM_H_Hilfe", u"&Hilfe...", ShortCut(vk::F1), false,
                [this] { MM_H_HilfeKurztastenHistoryClick(1); }},
               {&MM_H_Kurztasten, "MM_H_Kurztasten", u"&Kurztasten...", 0, false,
                [this] { MM_H_HilfeKurztastenHistoryClick(2); }},
               {&MM_H_History, "MM_H_History", u"&Änderungen...", 0, false,
                [this] { MM_H_HilfeKurztastenHistoryClick(3); }},
               {&MM_H_Mail, "MM_H_Mail", u"&Mail an den Programmierer...", 0, false,
                [this] { MM_H_MailHomepageSpendenClick(1); }},
               {&MM_H_Homepage, "MM_H_Homepage", u"Home&page...", 0, false,
                [this] { MM_H_MailHomepageSpendenClick(2); }},
               {&MM_H_Spenden, "MM_H_Spenden", u"&Spenden...", 0, false,
                [this] { MM_H_MailHomepageSpendenClick(3); }},
               {&MM_H_Update, "MM_H_Update", u"&Aktualisierung...", 0, false,
                [this] { MM_H_UpdateClick(); }},
               {&MM_H_Info, "MM_H_Info", u"&Info", 0, false, [this] { MM_H_InfoClick(); }},
           });

  // F10 opens the menu bar, as in other desktop programs.
  auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  // Named so that it can be found among the window's children like the menu objects.
  menuKey->setObjectName(QStringLiteral("MenuBarKey"));
  menuKey->setContext(Qt::WindowShortcut);
  connect(menuKey, &QShortcut::activated, this, [this] { OpenMenuBar(); });
}

// Opens the first menu through the menu bar and selects its first usable item instead of leaving
// no item selected.
void TForm1_TW::OpenMenuBar() {
  // The first menu opens with its first usable item selected, as Alt+D
  // opens it.
  menuBar()->setActiveAction(MM_Datei->menuAction());
  // Skips separators, disabled and hidden items; if none is left, only the menu title is active.
  for (QAction *item : MM_Datei->actions()) {
    if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
      MM_Datei->setActiveAction(item);
      break;
    }
  }
}

// Each menu brings its items in line with the controls they stand for; a menu without a branch is
// left unchanged.
void TForm1_TW::RefreshMenu(QMenu *menu) {
  if (menu == MM_Datei)
    MM_DateiClick();
  else if (menu == MM_Steuerung)
    MM_SteuerungClick();
  else if (menu == MM_Fenster)
    MM_FensterClick();
  else if (menu == MM_Hilfe)
    MM_HilfeClick();
}

// Shared by every menu shortcut: the item's enabled state is recomputed from the buttons before
// the key is allowed to act.
void TForm1_TW::RunShortcut(QMenu *menu, QAction *item) {
  // A shortcut acts only when its item is enabled after the same refresh
  // that opening its menu runs.
  RefreshMenu(menu);
  // trigger() on a disabled action would be ignored anyway; the check keeps the intent explicit
  // after the refresh.
  if (item->isEnabled())
    item->trigger();
}

// The save item follows the save button's state.
void TForm1_TW::MM_DateiClick() { MM_D_Save->setEnabled(BtnSave->isEnabled()); }

// Enabled states follow the matching buttons, checkboxes and sliders; check marks follow the audio
// state and the settings, so the duration and warning items are never disabled here.
void TForm1_TW::MM_SteuerungClick() {
  MM_S_Record->setEnabled(BtnRecord->isEnabled());
  MM_S_Record->setChecked(FAudioState == TAudioState::arsRecording);
  MM_S_Aufnahmedauer->setChecked(AufnahmedauerSettings.Aktiv);
  MM_S_Play->setEnabled(BtnPlay->isEnabled());
  MM_S_Play->setChecked(FAudioState == TAudioState::arsPlaying);
  MM_S_Left->setEnabled(BtnLeft->isEnabled());
  MM_S_Right->setEnabled(BtnRight->isEnabled());
  MM_S_Echo->setEnabled(CBoxEcho->isEnabled());
  MM_S_Echo->setChecked(CBoxEcho->isChecked());
  MM_S_Hall->setEnabled(CBoxHall->isEnabled());
  MM_S_Hall->setChecked(CBoxHall->isChecked());
  MM_S_RecordLauter->setEnabled(TbVolumeR->isEnabled());
  MM_S_RecordLeiser->setEnabled(TbVolumeR->isEnabled());
  MM_S_PlayLauter->setEnabled(TbVolumeP->isEnabled());
  MM_S_PlayLeiser->setEnabled(TbVolumeP->isEnabled());
  MM_S_WarnungStille->setChecked(WarnungStilleS);
  MM_S_WarnungUebersteuerung->setChecked(WarnungUebersteuerungS);
}

// The time display item is always enabled, whatever the state of the label.
void TForm1_TW::MM_FensterClick() {
  MM_F_CbOutput->setEnabled(CanTakeFocus(CbInput));
  MM_F_CbInput->setEnabled(CanTakeFocus(CbOutput));
  MM_F_LblPos->setEnabled(true);
}

// Tag 1 is the time display, 2 CbInput, 3 CbOutput; any other tag does nothing.
void TForm1_TW::MM_F_Clicks(int tag) {
  switch (tag) {
  case 1:
    // The screen reader reads the time display when the focus enters it;
    // the key pressed again there reads it anew.
    if (LblPos->hasFocus())
      SpeakForFocus(LblPos->text());
    else
      LblPos->setFocus();
    break;
  case 2:
    CbInput->setFocus();
    break;
  case 3:
    CbOutput->setFocus();
    break;
  default:
    break;
  }
}

// A label click moves focus only when its control is enabled.
void TForm1_TW::LblInputTextClick() {
  if (CbInput->isEnabled())
    CbInput->setFocus();
}

void TForm1_TW::LblOutputTextClick() {
  if (CbOutput->isEnabled())
    CbOutput->setFocus();
}

// Tag 1 selects the recording slider; any other tag selects the playback slider.
void TForm1_TW::LblVolumeClick(int tag) {
  QSlider *target = tag == 1 ? TbVolumeR : TbVolumeP;
  if (target->isEnabled())
    target->setFocus();
}

// Every event of the application passes here; speech handling runs first on all of them, before
// the layout and label checks.
bool TForm1_TW::eventFilter(QObject *watched, QEvent *event) {
  // Installed on the application: it sees the events of every window.
  SpeechEventFilter(watched, event);
  // A label whose text has changed asks its parent for room, a status text
  // its status bar.
  if (event->type() == QEvent::LayoutRequest && (watched == ClientArea || watched == StatusBar1))
    ClientAreaAsksForRoom();
  // Reacting on release lets a full click on a label move the focus; a press alone does not.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (watched == LblInputText || watched == LblInputTyp)
      LblInputTextClick();
    else if (watched == LblOutputText || watched == LblOutputTyp)
      LblOutputTextClick();
    else if (watched == LblVolumeRText || watched == LblVolumeRProzent)
      LblVolumeClick(1);
    else if (watched == LblVolumePText || watched == LblVolumePProzent)
      LblVolumeClick(2);
  }
  // Events go on as the base class decides, so labels and other controls still get their own
  // handling.
  return QMainWindow::eventFilter(watched, event);
}

} // namespace tw::app
