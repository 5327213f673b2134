// The save dialog as the user meets it: the real file dialog, offscreen,
// with names typed into its name field, its file type changed with the
// arrow keys and Enter pressed.

#include "TestSupport.h"
#include "util/MessageBox.h"
#include "util/SaveDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>

namespace tw::util {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

class SaveDialogTest : public ::testing::Test {
protected:
  void SetUp() override {
    dialog_.Title = QStringLiteral("Aufnahme speichern unter");
    dialog_.DefaultExt = QStringLiteral("WAV");
    dialog_.Filter = QStringLiteral("WAV-Format (*.WAV)|*.WAV|MP3-Format (*.MP3)|*.MP3");
    dialog_.InitialDir = Folder();
    SetMessageHandler([this](const MessageRequest &request) {
      messages_.push_back(request.text);
      return MsgResult::Ok;
    });
  }
  void TearDown() override { SetMessageHandler(nullptr); }

  QString Folder() const { return QString::fromStdString(folder_.path().string()); }
  QString InFolder(const QString &name) const { return Folder() + u'/' + name; }

  // Opens the real dialog and lets `act` play the user on its name field
  // and its file type list.  Whether a file was chosen.
  bool Run(const std::function<void(QLineEdit *name, QComboBox *type)> &act) {
    QTimer look;
    look.setInterval(10);
    QObject::connect(&look, &QTimer::timeout, [&] {
      auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
      if (!dialog)
        return;
      look.stop();
      auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      auto *type = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
      if (!name || !type) {
        ADD_FAILURE() << "the dialog has no name field or type list";
        dialog->reject();
        return;
      }
      act(name, type);
      if (dialog->isVisible())
        dialog->reject(); // what the user did not finish is cancelled
    });
    look.start();
    return dialog_.Execute(nullptr);
  }

  // Types `text` into the empty name field, as the user does.
  static void Type(QLineEdit *name, const QString &text) {
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, text);
  }

  TempFolder folder_;
  TSaveDialog dialog_;
  std::vector<QString> messages_;
};

// The typed name is one literal name, whatever characters it holds, and a
// typed extension of either type decides the type; any other name gets the
// extension of the chosen type.
TEST_F(SaveDialogTest, TypedNameIsTakenAsItIsAndItsExtensionDecidesTheType) {
  fs::create_directories(folder_ / "sub");
  struct Case {
    const char *typed;
    int filterIndex;      // chosen in the dialog
    const char *expected; // the name in the dialog's folder
    int expectedIndex;
  };
  const std::string absolute = (folder_ / "absolut.wav").string();
  const Case cases[] = {
      {"a b\"c.wav", 1, "a b\"c.wav", 1},      {"\"x\" \"y\"", 1, "\"x\" \"y\".wav", 1},
      {"close.wav", 2, "close.wav", 1},        {"x.MP3", 1, "x.MP3", 2},
      {"Lied.Wav", 2, "Lied.Wav", 1},          {"neu", 2, "neu.mp3", 2},
      {"Teil 1.2", 1, "Teil 1.2.wav", 1},      {"sub/innen.wav", 2, "sub/innen.wav", 1},
      {absolute.c_str(), 2, "absolut.wav", 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    dialog_.FilterIndex = c.filterIndex;
    dialog_.FileName.clear();
    const bool chosen = Run([&](QLineEdit *name, QComboBox *) {
      Type(name, QString::fromUtf8(c.typed));
      QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_TRUE(chosen);
    EXPECT_EQ(dialog_.FileName, InFolder(QString::fromUtf8(c.expected)));
    EXPECT_EQ(dialog_.FilterIndex, c.expectedIndex);
  }
  EXPECT_TRUE(messages_.empty());
}

// A typed folder name opens that folder, as in any file dialog; the name
// typed next is a file in it.
TEST_F(SaveDialogTest, TypedFolderNameOpensTheFolder) {
  fs::create_directories(folder_ / "Mit \"Zitat\"");
  dialog_.FilterIndex = 1;
  const bool chosen = Run([&](QLineEdit *name, QComboBox *) {
    Type(name, QStringLiteral("Mit \"Zitat\""));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(name->text().isEmpty());
    Type(name, QStringLiteral("drin"));
    QTest::keyClick(name, Qt::Key_Return);
  });
  EXPECT_TRUE(chosen);
  EXPECT_EQ(dialog_.FileName, InFolder(QStringLiteral("Mit \"Zitat\"/drin.wav")));
}

// Changing the file type changes an extension of the other type to this
// type's, written in the same case; any other name stays as typed.
TEST_F(SaveDialogTest, ChangingTheTypeKeepsTheNameAndTheCaseOfItsExtension) {
  struct Case {
    const char *typed;
    int filterIndex;
    Qt::Key key; // Down: the next type, Up: the one before
    const char *expected;
  };
  const Case cases[] = {
      {"x.mp3", 2, Qt::Key_Up, "x.wav"},         {"x.wav", 1, Qt::Key_Down, "x.mp3"},
      {"X.WAV", 1, Qt::Key_Down, "X.MP3"},       {"Lied", 1, Qt::Key_Down, "Lied"},
      {"Teil 1.2", 1, Qt::Key_Down, "Teil 1.2"}, {"a.ogg", 2, Qt::Key_Up, "a.ogg"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typed);
    dialog_.FilterIndex = c.filterIndex;
    dialog_.FileName.clear();
    std::vector<QString> shown;
    const bool chosen = Run([&](QLineEdit *name, QComboBox *type) {
      Type(name, QString::fromUtf8(c.typed));
      type->setFocus();
      QTest::keyClick(type, c.key);
      shown.push_back(name->text());
      // And back: the name is as typed again.
      QTest::keyClick(type, c.key == Qt::Key_Down ? Qt::Key_Up : Qt::Key_Down);
      shown.push_back(name->text());
    });
    EXPECT_FALSE(chosen);
    EXPECT_EQ(shown,
              (std::vector<QString>{QString::fromUtf8(c.expected), QString::fromUtf8(c.typed)}));
  }
}

// With no name to show, the dialog offers the suggested name with the
// extension of the chosen type, so that Enter alone saves.
TEST_F(SaveDialogTest, SuggestedNameIsOfferedWhenThereIsNoName) {
  dialog_.SuggestedName = QStringLiteral("Aufnahme 2026-12-16 14-05");
  for (int index : {1, 2}) {
    SCOPED_TRACE(index);
    dialog_.FilterIndex = index;
    dialog_.FileName.clear();
    const QString expected = QStringLiteral("Aufnahme 2026-12-16 14-05") +
                             (index == 1 ? QStringLiteral(".wav") : QStringLiteral(".mp3"));
    EXPECT_EQ(dialog_.NameFieldText(), expected);
    QString shown;
    EXPECT_TRUE(Run([&](QLineEdit *name, QComboBox *) {
      shown = name->text();
      name->setFocus();
      QTest::keyClick(name, Qt::Key_Return);
    }));
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(dialog_.FileName, InFolder(expected));
    EXPECT_EQ(dialog_.FilterIndex, index);
  }
  // A name chosen before is shown instead.
  dialog_.FileName = InFolder(QStringLiteral("Lied.mp3"));
  EXPECT_EQ(dialog_.NameFieldText(), QStringLiteral("Lied.mp3"));
  dialog_.FileName.clear();
  dialog_.SuggestedName.clear();
  EXPECT_EQ(dialog_.NameFieldText(), QString());
}

} // namespace
} // namespace tw::util
