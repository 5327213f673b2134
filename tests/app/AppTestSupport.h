#pragma once
// The main-window test base.  Tests act as a user does: they find controls by
// their object names, press the keys the menus name, and read what the user
// or a screen reader reads (texts, enabled states, accessible names, the
// spoken texts, the message boxes).  The base gives each test a temporary
// folder for the recording files, the engine the window works with, a screen
// reader that keeps what it is told and scripted answers for message boxes.

#include "ScriptedMessages.h"
#include "TestSupport.h"
#include "app/Form1_TW.h"
#include "util/MessageBox.h"

#include <QCoreApplication>
#include <QString>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

class QDialog;

namespace tw::test {

// Runs the event loop until `cond` holds or `timeout` passes (generous by
// default: a loaded machine may be many times slower than a quiet one).
bool ProcessUntil(const std::function<bool()> &cond,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
// Runs the event loop for `duration`.
void ProcessFor(std::chrono::milliseconds duration);

// A key as the user presses it.
struct Key {
  Qt::Key key;
  Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

// The menu's shortcuts, named as the menus show them.
inline constexpr Key kStrgA{Qt::Key_A, Qt::ControlModifier};          // Aufnahme
inline constexpr Key kStrgW{Qt::Key_W, Qt::ControlModifier};          // Wiedergabe
inline constexpr Key kStrgS{Qt::Key_S, Qt::ControlModifier};          // Speichern unter...
inline constexpr Key kStrgD{Qt::Key_D, Qt::ControlModifier};          // Aufnahmedauer wählen...
inline constexpr Key kAltF4{Qt::Key_F4, Qt::AltModifier};             // Beenden
inline constexpr Key kStrgLinks{Qt::Key_Left, Qt::ControlModifier};   // 15 Sekunden links
inline constexpr Key kStrgRechts{Qt::Key_Right, Qt::ControlModifier}; // 15 Sekunden rechts
inline constexpr Key kStrgAuf{Qt::Key_Up, Qt::ControlModifier};       // Wiedergabe lauter
inline constexpr Key kStrgAb{Qt::Key_Down, Qt::ControlModifier};      // Wiedergabe leiser
inline constexpr Key kF2{Qt::Key_F2};                                 // Fokus zur Zeitanzeige
inline constexpr Key kF3{Qt::Key_F3}; // Fokus zu den Aufnahmegeräten
inline constexpr Key kF4{Qt::Key_F4}; // Fokus zu den Wiedergabegeräten
inline constexpr Key kF5{Qt::Key_F5}; // Echo
inline constexpr Key kF6{Qt::Key_F6}; // Hall

class FormTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the main window on the temporary folder with `engine` (the real
  // engine when none is given) and loads its settings file, as the program
  // does; by default shows and activates it, so that its keys work.
  app::TForm1_TW &MakeForm(bool show = true, std::unique_ptr<audio::AudioEngine> engine = nullptr);
  // Destroys the window as the program does at its end.
  void CloseForm();
  // The engine the window works with.
  audio::AudioEngine &Engine() const { return *engine_; }

  // The window's control, timer, menu or menu item named `name`.
  template <typename T = QWidget> T *Widget(const char *name) const {
    T *found = form_ ? form_->findChild<T *>(QLatin1String(name)) : nullptr;
    if (!found)
      throw std::runtime_error(std::string("the window has nothing named ") + name);
    return found;
  }
  QAction *Action(const char *name) const { return Widget<QAction>(name); }
  // Presses a key where the keyboard focus is (in an open menu or list when
  // one is open).  What the window does at once is done on return; what it
  // posts is not.
  void PressKey(Key key);
  // Picks item `index` of the list `name`, as the user does.
  void Choose(const char *name, int index);
  // Presses `key`, which opens a modal dialog, and plays the user in it:
  // `user` runs once the dialog is the active window and should close it (a
  // dialog left open is cancelled and fails the test).  Afterwards the main
  // window is active again, as the window manager makes it.  False when no
  // dialog opened.
  bool InDialog(Key key, const std::function<void(QDialog &)> &user);
  // Presses Tab until the control named `name` has the focus.
  void TabTo(const char *name);
  // The object name of the control with the focus ("" for none).
  static QString FocusName();

  // Puts `seconds` of a 440 Hz tone into the temporary WAV file as if it had
  // been recorded, and chooses the output device again, which opens the
  // playback stream on it.
  void FakeRecording(double seconds);
  // Records for `duration` with Strg+A and stops again; false if it did not
  // run.
  bool RecordFor(std::chrono::milliseconds duration);

  // The texts of the messages shown so far.
  std::vector<QString> Messages() const;
  // Answers for the next questions, in order; unanswered questions get No,
  // OK boxes need no answer.
  void Answer(util::MsgResult result) { answers_.push_back(result); }

  std::unique_ptr<TempFolder> temp_;
  app::TTempPaths paths_;
  std::unique_ptr<app::TForm1_TW> form_;
  audio::AudioEngine *engine_ = nullptr;
  std::vector<util::MessageRequest> shown_;
  std::deque<util::MsgResult> answers_;
  std::vector<QString> spoken_; // what the screen reader was given, in order
  int silences_ = 0;            // how often the program stopped its speech
  // When set before MakeForm, makes the screen reader's driver in place of
  // the one that keeps what it is told in spoken_.
  std::function<std::unique_ptr<access::TScreenReaderDriver>()> screenReaderDriver_;
};

} // namespace tw::test
