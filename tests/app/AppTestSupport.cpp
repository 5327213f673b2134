#include "AppTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>

namespace tw::test {

bool ProcessUntil(const std::function<bool()> &cond, std::chrono::milliseconds timeout) {
  QElapsedTimer timer;
  timer.start();
  while (!cond()) {
    if (timer.elapsed() >= timeout.count())
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(5);
  }
  return true;
}

void ProcessFor(std::chrono::milliseconds duration) {
  ProcessUntil([] { return false; }, duration);
}

void FormTest::SetUp() {
  temp_ = std::make_unique<TempFolder>();
  paths_ = app::TTempPaths::InFolder(QString::fromStdString(temp_->path().string()) + u'/');
  util::SetMessageHandler([this](const util::MessageRequest &request) {
    shown_.push_back(request);
    if (request.buttons == util::MsgButtons::Ok)
      return util::MsgResult::Ok;
    if (answers_.empty())
      return util::MsgResult::No;
    const util::MsgResult answer = answers_.front();
    answers_.pop_front();
    return answer;
  });
}

void FormTest::TearDown() {
  CloseForm();
  util::SetMessageHandler(nullptr);
  temp_.reset();
}

app::TForm1_TW &FormTest::MakeForm(bool show, std::unique_ptr<audio::AudioEngine> engine) {
  form_ = std::make_unique<app::TForm1_TW>(std::move(engine), paths_);
  if (show && form_->StartupOk()) {
    form_->show();
    QCoreApplication::processEvents();
  }
  return *form_;
}

void FormTest::CloseForm() {
  if (form_ && form_->isVisible())
    form_->close();
  form_.reset();
}

void FormTest::FakeRecording(double seconds) {
  // The window keeps the file open; rewriting it in place keeps that handle.
  WriteSineWav(paths_.TempWavFile.toStdString(), seconds);
  form_->CbOutputChange2(false);
}

std::vector<QString> FormTest::Messages() const {
  std::vector<QString> texts;
  for (const auto &m : shown_)
    texts.push_back(m.text);
  return texts;
}

bool FormTest::RecordFor(std::chrono::milliseconds duration) {
  form_->BtnRecord->click();
  if (form_->AudioState() != app::TAudioState::arsRecording)
    return false;
  ProcessFor(duration);
  form_->BtnRecord->click();
  return form_->AudioState() == app::TAudioState::arsIdle;
}

} // namespace tw::test
