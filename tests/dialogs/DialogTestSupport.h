#pragma once
// The dialog test base: a stand-in main window as owner, a screen reader
// that keeps what it is told, scripted answers for message boxes (every
// message is recorded), a scripted save dialog, counted beeps, and keys
// pressed where the focus is, as a user does.

#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "access/TolkSRD.h"
#include "util/MessageBox.h"
#include "util/SaveDialog.h"

#include <QApplication>
#include <QString>
#include <QWidget>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

class QDialog;

namespace tw::test {

class DialogTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Shows the dialog, waits until it is the active window.
  void ShowAndActivate(QDialog &ADialog);

  // The child named AName of AParent (fails the test when missing).
  template <typename W> W *Find(QWidget *AParent, const char *AName) {
    W *w = AParent->findChild<W *>(QLatin1String(AName));
    EXPECT_NE(w, nullptr) << AName;
    return w;
  }
  // The name of the control that has the focus ("" for none).
  static QString FocusName();
  // Presses a key where the focus is.
  static void Press(int AKey, Qt::KeyboardModifiers AModifiers = Qt::NoModifier);
  // Types a text where the focus is.
  static void Type(const QString &AText);
  // Runs the event loop until ACondition holds (or 5 s passed).
  static bool WaitFor(const std::function<bool()> &ACondition);

  // The texts of the messages shown so far, and their kinds.
  std::vector<QString> Messages() const;
  // Answers for the next questions, in order; unanswered questions get No.
  void Answer(util::MsgResult AResult) { answers_.push_back(AResult); }

  // The save dialog plays this when it is opened; unset: it is cancelled.
  std::function<bool(util::TSaveDialog &)> saveDialogUser_;
  int saveDialogOpened_ = 0;

  std::unique_ptr<TempFolder> temp_;
  std::unique_ptr<QWidget> owner_; // the main window
  std::vector<QString> spoken_;
  std::unique_ptr<access::TTolkSRD> tolk_;
  std::vector<util::MessageRequest> shown_;
  std::deque<util::MsgResult> answers_;
  int beeps_ = 0;
  int modalEnds_ = 0; // boxes and dialogs closed
};

} // namespace tw::test
