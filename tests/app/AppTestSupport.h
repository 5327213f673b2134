#pragma once
// The main-window test base: a temporary folder for the recording files,
// scripted answers for message boxes (every message is recorded), and
// waiting with the event loop running.

#include "TestSupport.h"
#include "app/Form1_TW.h"
#include "util/MessageBox.h"

#include <QCoreApplication>
#include <QString>
#include <deque>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace tw::test {

// Runs the event loop until `cond` holds or `timeout` passes.
bool ProcessUntil(const std::function<bool()> &cond,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Runs the event loop for `duration`.
void ProcessFor(std::chrono::milliseconds duration);

class FormTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Creates (and by default shows) the main window on the temporary folder.
  app::TForm1_TW &MakeForm(bool show = true, std::unique_ptr<audio::AudioEngine> engine = nullptr);
  // Puts `seconds` of a 440 Hz tone into the temporary WAV file as if it had
  // been recorded, and opens the playback stream on it.
  void FakeRecording(double seconds);
  // Destroys the window as the program does at its end.
  void CloseForm();

  // The texts of the messages shown so far.
  std::vector<QString> Messages() const;
  // Answers for the next questions, in order; unanswered questions get No,
  // OK boxes need no answer.
  void Answer(util::MsgResult result) { answers_.push_back(result); }

  // Records for `duration` and stops again; returns false if it did not run.
  bool RecordFor(std::chrono::milliseconds duration);

  std::unique_ptr<TempFolder> temp_;
  app::TTempPaths paths_;
  std::unique_ptr<app::TForm1_TW> form_;
  std::vector<util::MessageRequest> shown_;
  std::deque<util::MsgResult> answers_;
};

} // namespace tw::test
