// The font and colour dialog, used from the keyboard: the current values
// starred and selected, the size field and its limits, refused pasting, the
// spoken texts, the equal-colours question, the preview and its menu, the
// chosen values and the layout; the colour table and the texts record.

#include "DialogTestSupport.h"

#include "dialogs/TBackFontDlg.h"
#include "util/TextMeasure.h"
#include "util/WinColor.h"

#include <QAccessible>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTreeWidget>
#include <QtTest/QTest>

namespace tw::test {
namespace {

using dialogs::TBackFontDlg;
using dialogs::TBackFontDlgTexts;
using dialogs::TColorName;
using dialogs::TColors;
using util::MsgResult;
using util::TAppFont;

// Must be an installed family; the first test asserts that it is.
const QString kFamily = QStringLiteral("DejaVu Sans");
// Black on white, the settings' defaults with a typeface installed here.
const TAppFont kBlack{kFamily, 12, false, 0x000000, 0};

class BackFontDlgTest : public DialogTest {
protected:
  // The dialog is destroyed first, while the handlers and the owner widget it was built with still
  // exist.
  void TearDown() override {
    dlg_.reset();
    DialogTest::TearDown();
  }

  // Opens the dialog on AFont (kept alive here: the dialog reads it by
  // reference) and waits until the font list has the focus.
  TBackFontDlg &Open(const TAppFont &AFont = kBlack, uint32_t ABackColor = 0xFFFFFF,
                     const TBackFontDlgTexts *ATexts = nullptr) {
    // Copied into the fixture because the dialog keeps a reference to it; a temporary argument
    // would leave that reference dangling.
    font_ = AFont;
    dlg_ = ATexts ? std::make_unique<TBackFontDlg>(owner_.get(), ABackColor, font_, *ATexts,
                                                   tolk_.get())
                  : std::make_unique<TBackFontDlg>(owner_.get(), ABackColor, font_, tolk_.get());
    ShowAndActivate(*dlg_);
    // If the list never gets the focus, the expectation fails but Open still returns the dialog.
    EXPECT_TRUE(WaitFor([] { return FocusName() == QLatin1String("LvFonts"); }));
    return *dlg_;
  }
  // Looks up a control by object name inside the open dialog; a missing one is reported by Find.
  template <typename W = QWidget> W *C(const char *AName) { return Find<W>(dlg_.get(), AName); }
  QTreeWidget *List() { return C<QTreeWidget>("LvFonts"); }
  QString SelectedFontRow() {
    const QModelIndexList rows = List()->selectionModel()->selectedRows();
    // The text of the first selected row, or an empty string when nothing is selected.
    return rows.isEmpty() ? QString() : List()->topLevelItem(rows.first().row())->text(0);
  }
  QString Text(const char *AName) {
    // A drop-down list reports its shown entry; any other name is read as a line edit.
    if (auto *list = qobject_cast<QComboBox *>(C(AName)))
      return list->currentText();
    return C<QLineEdit>(AName)->text();
  }
  bool OkEnabled() { return C("Btn1OK")->isEnabled(); }
  void TabTo(const char *AName) {
    // Tabs at most 12 times, so a control the tab order never reaches ends in a failed assertion
    // instead of an endless loop.
    for (int i = 0; i < 12 && FocusName() != QLatin1String(AName); ++i)
      Press(Qt::Key_Tab);
    ASSERT_EQ(FocusName(), QLatin1String(AName));
  }
  // Replaces the size field's text by typing.
  void TypeSize(const QString &AText) {
    TabTo("LeSize");
    // Select all followed by Delete empties the field, so the typed text replaces the old number
    // rather than adding to it.
    Press(Qt::Key_A, Qt::ControlModifier);
    Press(Qt::Key_Delete);
    Type(AText);
  }
  // What the menu key does: a context menu event from the keyboard.
  static void OpenContextMenu(QWidget *AControl) {
    const QPoint at = AControl->rect().center();
    // Uses the Keyboard reason at the control's centre and is delivered synchronously, so the menu
    // is already being opened when this returns.
    QContextMenuEvent event(QContextMenuEvent::Keyboard, at, AControl->mapToGlobal(at));
    QCoreApplication::sendEvent(AControl, &event);
  }
  TAppFont NewFont() {
    TAppFont font;
    // GetNewFont fills the font passed to it.
    dlg_->GetNewFont(font);
    return font;
  }

  TAppFont font_;
  std::unique_ptr<TBackFontDlg> dlg_;
};

// Only the current entries carry "(aktuell)", and exactly one font row carries the star.
TEST_F(BackFontDlgTest, OpensOnTheCurrentValuesStarredAndSpeaksTheFontFirst) {
  ASSERT_TRUE(QFontDatabase::families().contains(kFamily));
  Open();
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Schrifteinstellungen"));
  EXPECT_EQ(Text("CoBoColors"), QStringLiteral("Schwarz (aktuell)"));
  EXPECT_EQ(Text("CoBoBackColors"), QStringLiteral("Weiß (Hintergrund) (aktuell)"));
  EXPECT_EQ(SelectedFontRow(), u'*' + kFamily);
  int starred = 0;
  for (int row = 0; row < List()->topLevelItemCount(); ++row)
    starred += List()->topLevelItem(row)->text(0).startsWith(u'*') ? 1 : 0;
  EXPECT_EQ(starred, 1);
  EXPECT_EQ(Text("LeSize"), QStringLiteral("12"));
  EXPECT_FALSE(C<QCheckBox>("CbBold")->isChecked());
  EXPECT_TRUE(OkEnabled());
  ASSERT_FALSE(spoken_.empty());
  EXPECT_EQ(spoken_.front(), QStringLiteral("Schriftart: *") + kFamily);
  // Opening speaks only the font list's text, once.
  EXPECT_EQ(spoken_.size(), 1u);

  // Nothing chosen: the result is the caller's font and background.
  EXPECT_EQ(NewFont(), kBlack);
  EXPECT_EQ(dlg_->NewBackColor(), 0xFFFFFFu);
}

// The family the system's font configuration shows for AName, as fc-match
// tells it.
QString FontConfigFamily(const QString &AName) {
  // Asks fc-match for the first family it substitutes; the output is trimmed of its trailing
  // whitespace.
  const CommandResult result = Run({"fc-match", "-f", "%{family[0]}", AName.toStdString()});
  return QString::fromStdString(result.out).trimmed();
}

// For a family that is not installed, the star, the selection and the spoken text go to the face
// fontconfig substitutes, yet OK without changes returns the stored name untouched.
TEST_F(BackFontDlgTest, ATypefaceNotInstalledSelectsTheFaceShownInItsPlace) {
  // Arial is not installed on Debian: its metric twin shows in its place.
  const char *const names[] = {"Arial", "Gibt Es Nicht"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    ASSERT_FALSE(QFontDatabase::families().contains(QLatin1String(name)));
    const QString shown = FontConfigFamily(QLatin1String(name));
    ASSERT_FALSE(shown.isEmpty());
    Open(TAppFont{QLatin1String(name), 14, true, 0x000000, 7});
    EXPECT_EQ(SelectedFontRow(), u'*' + shown);
    EXPECT_EQ(spoken_.front(), QStringLiteral("Schriftart: *") + shown);
    // OK without a change changes nothing: not even the stored name.
    EXPECT_EQ(NewFont(), font_);
    // The face shown is what the window measures and draws with.
    EXPECT_EQ(util::ToQFont(font_).family(), shown);
    // Resetting the dialog and the spoken record gives each name a fresh start.
    dlg_.reset();
    spoken_.clear();
  }
}

// Colours missing from the table fall back to the first entry, black, in both lists. Size, bold
// and CharSet come through from the given font unchanged.
TEST_F(BackFontDlgTest, AColourNotOnOfferSelectsTheFirstEntry) {
  Open(TAppFont{kFamily, 14, true, 0x123456, 7}, 0x654321);
  EXPECT_EQ(Text("CoBoColors"), QStringLiteral("Schwarz"));
  EXPECT_EQ(Text("CoBoBackColors"), QStringLiteral("Schwarz (Hintergrund)"));
  const TAppFont chosen = NewFont();
  EXPECT_EQ(chosen.Name, kFamily);
  EXPECT_EQ(chosen.Size, 14);
  EXPECT_TRUE(chosen.Bold);
  EXPECT_EQ(chosen.Color, 0x000000u);
  EXPECT_EQ(chosen.CharSet, 7); // what is not chosen here stays
  EXPECT_EQ(dlg_->NewBackColor(), 0x000000u);
}

// The expected rows are built from the font database: private families are skipped, one trailing "
// [foundry]" tag is removed, and a plain name seen before is not added again. Order of first
// appearance is kept.
TEST_F(BackFontDlgTest, TheFontListNamesEachFamilyOnceWithoutFoundryTags) {
  Open();
  QStringList rows;
  for (int row = 0; row < List()->topLevelItemCount(); ++row)
    rows << List()->topLevelItem(row)->text(0).remove(u'*');
  // Every installed family is on offer, by its plain name, once.
  QStringList families;
  for (const QString &family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family))
      continue;
    QString plain = family;
    // Removes one trailing bracketed group preceded by a space, so "Family [Foundry]" becomes
    // "Family".
    plain.remove(QRegularExpression(QStringLiteral(R"( \[[^\]]*\]$)")));
    if (!families.contains(plain))
      families << plain;
  }
  EXPECT_EQ(rows, families);
  for (const QString &row : rows) {
    SCOPED_TRACE(row.toStdString());
    EXPECT_FALSE(row.contains(u'[')) << "a foundry tag";
    EXPECT_EQ(rows.count(row), 1);
  }
  // Choosing a family that several foundries supply gives its plain name.
  const QStringList all = QFontDatabase::families();
  const auto shared =
      std::find_if(all.cbegin(), all.cend(), [](const QString &f) { return f.contains(u'['); });
  // Only runs when some installed family carries a foundry tag; otherwise the choice is not
  // checked.
  if (shared != all.cend()) {
    const QString plain = shared->section(QStringLiteral(" ["), 0, 0);
    ASSERT_GE(rows.indexOf(plain), 0);
    List()->setCurrentItem(List()->topLevelItem(static_cast<int>(rows.indexOf(plain))));
    EXPECT_EQ(NewFont().Name, plain);
    // The face the plain name resolves to, with any tag cut off, must be that plain name, so
    // choosing it still reaches a real face.
    EXPECT_EQ(QFontInfo(util::ToQFont(NewFont())).family().section(QStringLiteral(" ["), 0, 0),
              plain);
  }
}

// Eight Tabs pass all eight stops once and end back on the font list.
TEST_F(BackFontDlgTest, EachFieldSpeaksItsValueOnEntry) {
  Open();
  spoken_.clear();
  std::vector<QString> order;
  for (int i = 0; i < 8; ++i) {
    Press(Qt::Key_Tab);
    order.push_back(FocusName());
  }
  EXPECT_EQ(order, (std::vector<QString>{"LeSize", "CbBold", "CoBoColors", "CoBoBackColors",
                                         "EditTest", "Btn1OK", "Btn2Cancel", "LvFonts"}));
  // The size field and the colour lists are read by the screen reader with
  // their values: the program adds nothing there.
  EXPECT_EQ(spoken_, (std::vector<QString>{
                         QStringLiteral("Schriftart: *") + kFamily,
                     }));
  // The size label's accelerator and a click on it reach the field.
  Press(Qt::Key_G, Qt::AltModifier);
  EXPECT_EQ(FocusName(), QStringLiteral("LeSize"));
  // Tabbing away first means the click on the label has to move the focus back to the size field.
  Press(Qt::Key_Tab);
  QTest::mouseClick(C("LeSizeLabel"), Qt::LeftButton);
  EXPECT_EQ(FocusName(), QStringLiteral("LeSize"));

  struct Case {
    const char *name;
    const char16_t *accessibleName;
  };
  const Case cases[] = {
      {"LvFonts", u"Schriftart"},      {"LeSize", u"Schriftgröße"},
      {"UpDown1", u"Schriftgröße"},    {"CbBold", u"Fett"},
      {"CoBoColors", u"Schriftfarbe"}, {"CoBoBackColors", u"Hintergrundfarbe"},
      {"EditTest", u"Vorschau"},       {"Btn1OK", u"OK"},
      {"Btn2Cancel", u"Abbrechen"},
  };
  // Each control's accessibleName is checked, and for non-combo controls also the name its
  // accessibility interface reports.
  for (const Case &c : cases) {
    QWidget *w = C(c.name);
    EXPECT_EQ(w->accessibleName(), QString::fromUtf16(c.accessibleName)) << c.name;
    // On Linux a drop-down list's accessible name is its shown text.
    if (qobject_cast<QComboBox *>(w))
      continue;
    QAccessibleInterface *a = QAccessible::queryAccessibleInterface(w);
    ASSERT_NE(a, nullptr) << c.name;
    EXPECT_EQ(a->text(QAccessible::Name), QString::fromUtf16(c.accessibleName)) << c.name;
  }
  EXPECT_EQ(C<QLabel>("LeSizeLabel")->text(), QStringLiteral("Schrift&größe (5-35):"));
  // The size field: a spin button heard as "Schriftgröße 12 ... 5 bis 35".
  QAccessibleInterface *size = QAccessible::queryAccessibleInterface(C("LeSize"));
  // The size field is exposed as a spin box: its value interface carries the current 12 and the
  // range, and the range is also its description.
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->role(), QAccessible::SpinBox);
  EXPECT_EQ(size->text(QAccessible::Description), QStringLiteral("5 bis 35"));
  EXPECT_TRUE(size->relations(QAccessible::Label).isEmpty());
  ASSERT_NE(size->valueInterface(), nullptr);
  EXPECT_EQ(size->valueInterface()->currentValue().toInt(), 12);
  EXPECT_EQ(size->valueInterface()->minimumValue().toInt(), 5);
  EXPECT_EQ(size->valueInterface()->maximumValue().toInt(), 35);
  EXPECT_EQ(C<QCheckBox>("CbBold")->text(), QStringLiteral("&Fett"));
  EXPECT_EQ(C<QPushButton>("Btn1OK")->text(), QStringLiteral("O&K"));
  EXPECT_EQ(C<QPushButton>("Btn2Cancel")->text(), QStringLiteral("&Abbrechen"));
  EXPECT_EQ(List()->headerItem()->text(0), QStringLiteral("Schriftart"));
}

TEST_F(BackFontDlgTest, OkOnlyForASizeFromFiveToThirtyFive) {
  Open();
  // Each case clears the field and types. "05" counts as 5; empty and "0" disable OK; "123" keeps
  // OK enabled because only "12" fits.
  const std::pair<const char *, bool> cases[] = {
      {"40", false}, {"12", true}, {"4", false}, {"5", true},  {"35", true},
      {"36", false}, {"", false},  {"0", false}, {"05", true}, {"123", true}, // only two digits fit
  };
  for (const auto &[typed, ok] : cases) {
    TypeSize(QString::fromLatin1(typed));
    EXPECT_EQ(OkEnabled(), ok) << typed;
  }
  // The last case, "123", was cut to two digits.
  EXPECT_EQ(Text("LeSize"), QStringLiteral("12"));
  TypeSize(QStringLiteral("a1b"));
  // Letters are refused, so typing "a1b" leaves only "1".
  EXPECT_EQ(Text("LeSize"), QStringLiteral("1")); // digits only
}

TEST_F(BackFontDlgTest, LeavingTheSizeFieldTakesItsNumber) {
  // Leaving the field clamps the number into the range: empty and 3 become 5, and 40 becomes 35.
  const std::pair<const char *, int> cases[] = {{"20", 20}, {"", 5}, {"40", 35}, {"3", 5}};
  for (const auto &[typed, size] : cases) {
    SCOPED_TRACE(typed);
    // Each case reopens the dialog, replacing dlg_, so every case starts from 12.
    Open();
    TypeSize(QString::fromLatin1(typed));
    Press(Qt::Key_Tab);
    EXPECT_EQ(Text("LeSize"), QString::number(size));
    EXPECT_TRUE(OkEnabled());
    EXPECT_EQ(NewFont().Size, size);
    EXPECT_EQ(C("EditTest")->font().pointSize(), size);
  }
}

TEST_F(BackFontDlgTest, ArrowKeysInTheSizeFieldStepWithinTheRangeAndRefreshThePreview) {
  struct Case {
    int start;
    int key;
    int size;
  };
  // Each arrow press steps by one and stops at the bounds 5 and 35.
  const Case cases[] = {
      {12, Qt::Key_Up, 13}, {12, Qt::Key_Down, 11}, {35, Qt::Key_Up, 35}, {5, Qt::Key_Down, 5}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.start);
    TAppFont font = kBlack;
    font.Size = c.start;
    Open(font);
    TabTo("LeSize");
    Press(c.key);
    EXPECT_EQ(Text("LeSize"), QString::number(c.size));
    EXPECT_EQ(C("EditTest")->font().pointSize(), c.size);
    EXPECT_EQ(NewFont().Size, c.size);
  }
  // A number typed and then stepped steps from the typed number.
  Open();
  TypeSize(QStringLiteral("20"));
  // Typing alone leaves the preview at 12; the arrow then steps from the typed 20 and refreshes it
  // to 21.
  EXPECT_EQ(C("EditTest")->font().pointSize(), 12); // typing alone does not refresh
  Press(Qt::Key_Up);
  EXPECT_EQ(Text("LeSize"), QStringLiteral("21"));
  EXPECT_EQ(C("EditTest")->font().pointSize(), 21);
}

TEST_F(BackFontDlgTest, PastingIntoTheSizeFieldOnlyBeeps) {
  Open();
  QGuiApplication::clipboard()->setText(QStringLiteral("20"));
  TabTo("LeSize");
  // Ctrl+V and Shift+Insert each leave the text as it was and beep once, counted by the fixture's
  // beep handler.
  Press(Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(Text("LeSize"), QStringLiteral("12"));
  EXPECT_EQ(beeps_, 1);
  Press(Qt::Key_Insert, Qt::ShiftModifier);
  EXPECT_EQ(Text("LeSize"), QStringLiteral("12"));
  EXPECT_EQ(beeps_, 2);
  // The field's context menu has nothing to offer.
  auto *menu = C<QMenu>("PuMenu1");
  // The menu holds exactly one action, and it is hidden.
  EXPECT_TRUE(menu->actions().size() == 1 && !menu->actions().first()->isVisible());
}

TEST_F(BackFontDlgTest, EqualColoursAskAndNoReturnsToTheFontColourList) {
  Open();
  TabTo("CoBoBackColors");
  // Home picks the first background entry, black, which equals the black font colour.
  Press(Qt::Key_Home); // Schwarz (Hintergrund)
  ASSERT_EQ(Text("CoBoBackColors"), QStringLiteral("Schwarz (Hintergrund)"));
  EXPECT_EQ(dlg_->NewBackColor(), 0x000000u);
  spoken_.clear();
  // The answer is queued before Return, so the question is answered No.
  Answer(MsgResult::No);
  Press(Qt::Key_Return);
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].text, QStringLiteral("Schriftfarbe und Hintergrundfarbe sind identisch!\r\n"
                                           "Soll trotzdem fortgesetzt werden?"));
  EXPECT_EQ(shown_[0].kind, util::MsgKind::Question);
  EXPECT_EQ(shown_[0].buttons, util::MsgButtons::YesNo);
  EXPECT_TRUE(dlg_->isVisible());
  // On No the dialog stays open and the focus moves to the font colour list.
  EXPECT_EQ(FocusName(), QStringLiteral("CoBoColors"));
  EXPECT_TRUE(spoken_.empty()); // the screen reader reads the list it returns to

  // Yes accepts and closes the dialog, so two questions have been recorded.
  Answer(MsgResult::Yes);
  Press(Qt::Key_Return);
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_FALSE(dlg_->isVisible());

  // Different colours close without a question; Escape never asks.
  shown_.clear();
  // Each Open replaces dlg_. With the white background Return accepts without a question, and
  // Escape rejects even when the colours are equal.
  Open();
  Press(Qt::Key_Return);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Accepted);
  Open();
  TabTo("CoBoBackColors");
  Press(Qt::Key_Home);
  Press(Qt::Key_Escape);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(dlg_->result(), QDialog::Rejected);
}

TEST_F(BackFontDlgTest, TheChoiceShowsInThePreviewAndComesBackOnOk) {
  // CharSet 238 is given only to show that the dialog passes it through.
  Open(TAppFont{kFamily, 12, false, 0x000000, 238});
  const int row = List()->indexOfTopLevelItem(List()->currentItem());
  // The step down needs a typeface listed after the current one.
  ASSERT_LT(row + 1, List()->topLevelItemCount())
      << "needs a second typeface after " << kFamily.toStdString();
  Press(Qt::Key_Down); // the next typeface
  const QString nextFamily = List()->topLevelItem(row + 1)->text(0);
  TypeSize(QStringLiteral("14"));
  Press(Qt::Key_Tab); // to CbBold: the size is taken
  ASSERT_EQ(FocusName(), QStringLiteral("CbBold"));
  Press(Qt::Key_Space);
  Press(Qt::Key_Tab);
  Press(Qt::Key_Down); // Weiß
  Press(Qt::Key_Down); // Gelb
  Press(Qt::Key_Tab);
  Press(Qt::Key_Home); // Schwarz (Hintergrund)
  // Four steps down from Schwarz, entry 0, reach entry 4, Marineblau.
  for (int i = 0; i < 4; ++i)
    Press(Qt::Key_Down); // Marineblau (Hintergrund)
  EXPECT_EQ(Text("CoBoColors"), QStringLiteral("Gelb"));
  EXPECT_EQ(Text("CoBoBackColors"), QStringLiteral("Marineblau (Hintergrund)"));

  auto *preview = C<QLineEdit>("EditTest");
  EXPECT_EQ(preview->text(), QStringLiteral("Das ist eine Vorschau, wie der Text aussehen wird."));
  EXPECT_EQ(preview->font().family(), nextFamily);
  EXPECT_EQ(preview->font().pointSize(), 14);
  EXPECT_TRUE(preview->font().bold());
  // Colours are stored with red in the low byte. Marineblau 0x800000 shows as (0, 0, 128), and
  // Gelb 0x00FFFF shows as red plus green, (255, 255, 0).
  EXPECT_EQ(preview->palette().color(QPalette::Base), QColor(0, 0, 128));
  EXPECT_EQ(preview->palette().color(QPalette::Active, QPalette::Text), QColor(255, 255, 0));
  EXPECT_TRUE(preview->isReadOnly());

  Press(Qt::Key_Return);
  ASSERT_EQ(dlg_->result(), QDialog::Accepted);
  const TAppFont chosen = NewFont();
  // 0x00FFFF is the Gelb chosen above; CharSet 238 is carried over.
  EXPECT_EQ(chosen, (TAppFont{nextFamily, 14, true, 0x00FFFF, 238}));
  EXPECT_EQ(dlg_->NewBackColor(), 0x800000u);
  // The caller's font is untouched; only NewFont reports the choice.
  EXPECT_EQ(font_, (TAppFont{kFamily, 12, false, 0x000000, 238})); // the caller's is untouched
}

TEST_F(BackFontDlgTest, ANumberConfirmedWithEnterCounts) {
  Open();
  TypeSize(QStringLiteral("22"));
  // Return straight from the size field accepts, and the typed 22 counts without leaving the field
  // first.
  Press(Qt::Key_Return);
  ASSERT_EQ(dlg_->result(), QDialog::Accepted);
  EXPECT_EQ(NewFont().Size, 22);
}

TEST_F(BackFontDlgTest, ThePreviewMenuSelectsAndCopies) {
  Open();
  TabTo("EditTest");
  auto *preview = C<QLineEdit>("EditTest");
  // Tabbing into the preview selects nothing, which is why Copy starts disabled.
  EXPECT_FALSE(preview->hasSelectedText()); // entering selects nothing
  auto *menu = C<QMenu>("PuMenuVorschau");
  auto *selectAll = C<QAction>("PuVorschauAllesMarkieren");
  auto *copy = C<QAction>("PuVorschauKopieren");
  ASSERT_TRUE(menu && selectAll && copy);
  EXPECT_EQ(selectAll->text(), QStringLiteral("Alles &markieren"));
  EXPECT_EQ(copy->text(), QStringLiteral("&Kopieren"));
  EXPECT_EQ(selectAll->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
  EXPECT_EQ(copy->shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));

  // The menu's action states are checked while it is shown; the actions are then triggered
  // directly after hiding it.
  OpenContextMenu(preview);
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  EXPECT_TRUE(selectAll->isEnabled());
  EXPECT_FALSE(copy->isEnabled()); // nothing selected yet
  menu->hide();
  selectAll->trigger();
  EXPECT_EQ(preview->selectedText(), preview->text());
  // Select all keeps the focus in the preview.
  EXPECT_EQ(FocusName(), QStringLiteral("EditTest"));

  // Clearing the clipboard first shows that the copy is what put the text there.
  QGuiApplication::clipboard()->clear();
  OpenContextMenu(preview);
  ASSERT_TRUE(WaitFor([&] { return menu->isVisible(); }));
  EXPECT_TRUE(copy->isEnabled());
  menu->hide();
  copy->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), preview->text());
}

// Given texts replace the defaults, while unset ones, such as the third colour name and the bold
// caption, keep the German defaults. The size caption's %1 and %2 are filled with 5 and 35.
TEST_F(BackFontDlgTest, OwnTextsWithDefaultsForTheEmptyOnes) {
  TBackFontDlgTexts texts;
  texts.WindowCaption = QStringLiteral("Font settings");
  texts.FontSizeCaption = QStringLiteral("&Size (%1 to %2):");
  texts.TolkFontName = QStringLiteral("Font: %1");
  texts.BackgroundSuffix = QStringLiteral(" [back]");
  texts.ColorNames[0] = QStringLiteral("Black");
  texts.ColorNames[1] = QStringLiteral("White");
  Open(kBlack, 0xFFFFFF, &texts);
  EXPECT_EQ(dlg_->windowTitle(), QStringLiteral("Font settings"));
  EXPECT_EQ(C<QLabel>("LeSizeLabel")->text(), QStringLiteral("&Size (5 to 35):"));
  EXPECT_EQ(Text("CoBoColors"), QStringLiteral("Black (aktuell)"));
  // The background suffix comes before the "(aktuell)" marker.
  EXPECT_EQ(Text("CoBoBackColors"), QStringLiteral("White [back] (aktuell)"));
  EXPECT_EQ(C<QComboBox>("CoBoColors")->itemText(2), QStringLiteral("Gelb"));
  EXPECT_EQ(C<QCheckBox>("CbBold")->text(), QStringLiteral("&Fett"));
  EXPECT_EQ(spoken_.front(), QStringLiteral("Font: *") + kFamily);
}

// The layout keeps 10-pixel margins and 20-pixel gaps between stacked controls, and sizes text
// controls by caption width plus "MM".
TEST_F(BackFontDlgTest, LayoutFollowsTheFont) {
  const TAppFont font{kFamily, 16, true, 0x00FFFF, 0};
  Open(font, 0x800000);
  const QFont qfont = util::ToQFont(font);
  auto *list = List();
  auto *size = C("LeSize");
  auto *arrows = C("UpDown1");
  auto *bold = C("CbBold");
  auto *colors = C("CoBoColors");
  auto *backColors = C("CoBoBackColors");
  auto *preview = C("EditTest");
  auto *ok = C("Btn1OK");
  auto *cancel = C("Btn2Cancel");

  // Fonts and colours: fields and lists whole, buttons only the font.
  for (QWidget *w : {static_cast<QWidget *>(list), size, bold, colors, backColors}) {
    EXPECT_EQ(w->font().pointSize(), 16) << w->objectName().toStdString();
    EXPECT_EQ(w->palette().color(QPalette::Window), QColor(0, 0, 128));
  }
  EXPECT_EQ(ok->font().pointSize(), 16);
  EXPECT_TRUE(ok->font().bold());
  EXPECT_NE(ok->palette().color(QPalette::ButtonText), QColor(255, 255, 0));

  QString longest = QStringLiteral("Schriftart");
  for (int row = 0; row < list->topLevelItemCount(); ++row)
    if (list->topLevelItem(row)->text(0).size() > longest.size())
      longest = list->topLevelItem(row)->text(0);
  // The list is as wide as its longest row, or the header "Schriftart" if longer, plus "MM", and
  // six button heights tall.
  EXPECT_EQ(list->geometry(),
            QRect(10, 10, util::GetCaptionWidth(qfont, longest + QStringLiteral("MM")),
                  6 * ok->height()));
  EXPECT_EQ(ok->height(), util::GetControlHeight(qfont, ok));
  EXPECT_EQ(ok->width(), util::GetCaptionWidth(qfont, QStringLiteral("AbbrechenMM")));
  EXPECT_EQ(cancel->size(), ok->size());

  QWidget *label = C("LeSizeLabel");
  EXPECT_EQ(label->x() + label->width() + 5, size->x());
  EXPECT_EQ(label->x(), list->x() + list->width() + 10);
  // The size field sits one third of the way down the height the list leaves beside it.
  EXPECT_EQ(size->y(), 10 + (list->height() - size->height()) / 3);
  EXPECT_EQ(size->width(), util::GetCaptionWidth(qfont, QStringLiteral("MM")));
  EXPECT_EQ(arrows->x(), size->x() + size->width());
  EXPECT_EQ(bold->pos(), QPoint(arrows->x() + arrows->width() + 10, size->y()));
  EXPECT_EQ(bold->width(), util::GetCaptionWidth(qfont, QStringLiteral("FettMM")));
  // The client width ends 10 past the bold box; the colour lists stretch to 10 short of it.
  const int clientWidth = bold->x() + bold->width() + 10;
  EXPECT_EQ(dlg_->width(), clientWidth);
  EXPECT_EQ(colors->geometry().left(), list->x() + list->width() + 10);
  EXPECT_EQ(colors->y(), size->y() + size->height() + 20);
  EXPECT_EQ(colors->x() + colors->width(), clientWidth - 10);
  EXPECT_EQ(backColors->x(), colors->x());
  EXPECT_EQ(backColors->width(), colors->width());
  EXPECT_EQ(backColors->y(), colors->y() + colors->height() + 20);
  EXPECT_EQ(preview->pos(), QPoint(10, list->y() + list->height() + 20));
  EXPECT_EQ(preview->width(), clientWidth - 20);
  // The buttons split the leftover width into three equal gaps. For a client width of 300 and
  // 80-wide buttons the gap is (300 − 160) / 3 = 46, so OK is at 46 and Cancel at 2·46 + 80 = 172.
  EXPECT_EQ(ok->x(), (clientWidth - 2 * ok->width()) / 3);
  EXPECT_EQ(cancel->x(), 2 * ok->x() + ok->width());
  EXPECT_EQ(cancel->y(), ok->y());
  EXPECT_EQ(dlg_->height(), ok->y() + ok->height() + 10);
  // The dialog is centred on the owner's frame, with integer division rounding toward the top
  // left.
  const QRect main = owner_->frameGeometry();
  EXPECT_EQ(dlg_->frameGeometry().left(),
            main.left() + (main.width() - dlg_->frameGeometry().width()) / 2);
  EXPECT_EQ(dlg_->frameGeometry().top(),
            main.top() + (main.height() - dlg_->frameGeometry().height()) / 2);
}

// The table holds 17 entries. FillStringList replaces whatever the list held, so "stale" goes, and
// with true it appends the background suffix to each name.
TEST(ColorsTest, TableNamesAndLookups) {
  const TColors colors;
  EXPECT_EQ(colors.Count(), 17);
  QStringList names{QStringLiteral("stale")};
  colors.FillStringList(names, false);
  EXPECT_EQ(names, (QStringList{"Schwarz", "Weiß", "Gelb", "Blau", "Marineblau", "Himmelblau",
                                "Blaugrün", "Grün", "Minzgrün", "Gelbgrün", "Olivgrün", "Grau",
                                "Rot", "Violett", "Lila", "Silber", "Braun"}));
  colors.FillStringList(names, true);
  EXPECT_EQ(names.size(), 17);
  EXPECT_EQ(names.front(), QStringLiteral("Schwarz (Hintergrund)"));
  EXPECT_EQ(names.back(), QStringLiteral("Braun (Hintergrund)"));

  struct ColorCase {
    uint32_t color;
    bool found;
    int index;
  };
  // 0x01000000 has a bit set above the 24 colour bits and is not found.
  const ColorCase colorCases[] = {
      {0x000000, true, 0}, {0xFFFFFF, true, 1},  {0x00FFFF, true, 2},   {0x800000, true, 4},
      {0xF0CAA6, true, 5}, {0x000080, true, 16}, {0x123456, false, -1}, {0x01000000, false, -1}};
  for (const ColorCase &c : colorCases) {
    TColorName entry;
    EXPECT_EQ(colors.FindColor(c.color, entry), c.found) << std::hex << c.color;
    if (c.found) {
      EXPECT_EQ(entry.Index, c.index);
      EXPECT_EQ(entry.Color, c.color);
      // The table's values are the RGB triples it names.
      EXPECT_EQ(util::QColorToWinColor(util::WinColorToQColor(c.color)), c.color);
    }
  }
  // Entry 5, 0xF0CAA6, converts to (166, 202, 240): red comes from the low byte.
  EXPECT_EQ(util::WinColorToQColor(colors.Get(5).Color), QColor(166, 202, 240));
  EXPECT_EQ(util::WinColorToQColor(colors.Get(16).Color), QColor(128, 0, 0));

  // Name lookup ignores case, including for ß and Ü, but not surrounding spaces; empty and blank
  // names are not found.
  const std::pair<const char16_t *, int> nameCases[] = {
      {u"Schwarz", 0},   {u"schwarz", 0},   {u"WEIß", 1}, {u"blaugrÜn", 6}, {u"LILA", 14},
      {u" Schwarz", -1}, {u"Schwarz ", -1}, {u"", -1},    {u"   ", -1},     {u"Pink", -1},
  };
  for (const auto &[name, index] : nameCases) {
    TColorName entry;
    const bool found = colors.FindName(QString::fromUtf16(name), entry);
    EXPECT_EQ(found, index >= 0) << QString::fromUtf16(name).toStdString();
    if (found) {
      EXPECT_EQ(entry.Index, index) << QString::fromUtf16(name).toStdString();
    }
  }
  // Outside the table: entry 0.
  EXPECT_EQ(colors.Get(-1).Index, 0);
  // Any index outside 0 to 16 falls back to entry 0.
  EXPECT_EQ(colors.Get(17).Index, 0);
}

TEST(BackFontDlgTextsTest, DefaultsAndCompletion) {
  const TBackFontDlgTexts &d = dialogs::DefaultBackFontDlgTexts();
  // The defaults hold numbered placeholders filled in by arg in order: the range first, then the
  // value.
  EXPECT_EQ(d.FontSizeCaption.arg(5).arg(35), QStringLiteral("Schrift&größe (5-35):"));
  EXPECT_EQ(d.TolkFontSize.arg(5).arg(35).arg(QStringLiteral("12")),
            QStringLiteral("Schriftgröße (5 bis 35): 12"));
  EXPECT_EQ(d.TolkBackColor.arg(QStringLiteral("*Weiß (Hintergrund)")),
            QStringLiteral("Hintergrundfarbe: *Weiß (Hintergrund)"));
  EXPECT_EQ(d.BackgroundSuffix, QStringLiteral(" (Hintergrund)"));
  EXPECT_EQ(d.ColorNames[16], QStringLiteral("Braun"));

  // Every empty field takes its default; given ones stay.
  TBackFontDlgTexts given;
  given.OkCaption = QStringLiteral("&Fine");
  given.ColorNames[3] = QStringLiteral("Blue");
  // CompleteBackFontDlgTexts fills each empty field from the defaults, down to single colour
  // names, and keeps every field that was given.
  const TBackFontDlgTexts done = dialogs::CompleteBackFontDlgTexts(given);
  EXPECT_EQ(done.OkCaption, QStringLiteral("&Fine"));
  EXPECT_EQ(done.ColorNames[3], QStringLiteral("Blue"));
  // Member pointers let one loop check many defaulted fields against their expected texts.
  const std::pair<QString TBackFontDlgTexts::*, const char16_t *> fields[] = {
      {&TBackFontDlgTexts::WindowCaption, u"Schrifteinstellungen"},
      {&TBackFontDlgTexts::FontColumnCaption, u"Schriftart"},
      {&TBackFontDlgTexts::BoldCaption, u"&Fett"},
      {&TBackFontDlgTexts::PreviewText, u"Das ist eine Vorschau, wie der Text aussehen wird."},
      {&TBackFontDlgTexts::CancelCaption, u"&Abbrechen"},
      {&TBackFontDlgTexts::InsertCaption, u"Einfügen"},
      {&TBackFontDlgTexts::CopyCaption, u"&Kopieren"},
      {&TBackFontDlgTexts::SelectAllCaption, u"Alles &markieren"},
      {&TBackFontDlgTexts::BackgroundSuffix, u" (Hintergrund)"},
      {&TBackFontDlgTexts::EqualColorsQuestion,
       u"Schriftfarbe und Hintergrundfarbe sind identisch!\r\nSoll trotzdem fortgesetzt werden?"},
      {&TBackFontDlgTexts::TolkFontName, u"Schriftart: %1"},
      {&TBackFontDlgTexts::TolkFontColor, u"Schriftfarbe: %1"},
  };
  for (const auto &[field, text] : fields)
    EXPECT_EQ(done.*field, QString::fromUtf16(text));
  // Every colour name except the given index 3 must equal its default.
  for (int i = 0; i < dialogs::kColorCount; ++i)
    if (i != 3) {
      EXPECT_EQ(done.ColorNames[i], d.ColorNames[i]) << i;
    }
}

} // namespace
} // namespace tw::test
