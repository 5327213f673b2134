/*
 * Sets up the main-window test fixture. Each test gets a fresh temporary folder and its paths, and
 * a message handler that records every shown box and answers from a queue. The window is built
 * with an engine and a screen reader whose Orca slot keeps what it is told. SetUp must run before
 * MakeForm, because the paths and the handler come from it. Several helpers end by pumping the
 * event loop through ProcessUntil, so a test sees the window after it has settled.
 */
#include "AppTestSupport.h"

#include "access/TolkSRD.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

namespace tw::test {
namespace {

// A screen reader that always runs, keeps what it is told and counts how
// often the program stopped its speech.
class KeepingScreenReader : public access::TScreenReaderDriver {
public:
  // The pointers lead into the fixture's spoken_ and silences_; the window owns this driver and
  // CloseForm destroys the window before the fixture goes, so the pointers stay valid.
  KeepingScreenReader(std::vector<QString> *spoken, int *silences)
      : TScreenReaderDriver(QStringLiteral("Test"), true, false), spoken_(spoken),
        silences_(silences) {}
  // Every text is kept in arrival order; the interrupt flag is dropped, so tests see what was said
  // but not whether it cut earlier speech.
  bool Speak(const QString &s, bool) override {
    spoken_->push_back(s);
    return true;
  }
  bool Braille(const QString &) override { return false; }
  bool IsSpeaking() override { return false; }
  // Only counts the request; nothing kept in spoken_ is removed.
  bool Silence() override {
    ++*silences_;
    return true;
  }
  bool IsActive() override { return true; }
  bool Output(const QString &s, bool interrupt) override { return SpeakThenBraille(s, interrupt); }

private:
  std::vector<QString> *spoken_;
  int *silences_;
};

} // namespace

// The condition is checked before any event runs, so one that already holds returns true at once,
// and a zero timeout with a false condition returns false without processing anything. Otherwise
// each round processes up to 10 ms of events and then sleeps 5 ms, so the timeout is checked about
// every 15 ms or later.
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
  // The condition never holds, so this always runs for the whole duration, and the false it
  // returns carries no meaning.
  ProcessUntil([] { return false; }, duration);
}

void FormTest::SetUp() {
  temp_ = std::make_unique<TempFolder>();
  paths_ = app::TTempPaths::InFolder(QString::fromStdString(temp_->path().string()) + u'/');
  // The handler captures this, so TearDown must clear it before the fixture is destroyed.
  util::SetMessageHandler([this](const util::MessageRequest &request) {
    return AnswerFromScript(request, shown_, answers_);
  });
}

void FormTest::TearDown() {
  // The window is closed first, so messages it shows while closing still reach the script and the
  // folder still exists while it lets go of its files; only then are the handler and the folder
  // dropped.
  CloseForm();
  util::SetMessageHandler(nullptr);
  temp_.reset();
}

app::TForm1_TW &FormTest::MakeForm(bool show, std::unique_ptr<audio::AudioEngine> engine) {
  if (!engine)
    engine = audio::CreateAudioEngine();
  // The window takes ownership of the engine; this raw pointer is valid only until CloseForm.
  engine_ = engine.get();
  auto screenReader = std::make_unique<access::TTolkSRD>(
      [this](access::TScreenReaderSlot slot) -> std::unique_ptr<access::TScreenReaderDriver> {
        // Only the Orca slot gets a driver: the test's own factory when one is set, otherwise the
        // keeping reader; every other slot gets nullptr.
        if (slot == access::TScreenReaderSlot::Orca && screenReaderDriver_)
          return screenReaderDriver_();
        if (slot == access::TScreenReaderSlot::Orca)
          return std::make_unique<KeepingScreenReader>(&spoken_, &silences_);
        return nullptr;
      });
  form_ = std::make_unique<app::TForm1_TW>(std::move(engine), paths_, std::move(screenReader));
  app::LoadSettingsAtStart(*form_);
  // When startup fails, the window is still returned but never shown, so tests can check the
  // failed state.
  if (show && form_->StartupOk()) {
    form_->show();
    form_->activateWindow();
    // Its keys work only once it is the active window.
    ProcessUntil([this] { return QApplication::activeWindow() == form_.get(); });
  }
  return *form_;
}

void FormTest::CloseForm() {
  // Only a visible window is closed, so its close handling runs as at program end; the reset then
  // destroys it either way.
  if (form_ && form_->isVisible())
    form_->close();
  form_.reset();
  engine_ = nullptr;
}

void FormTest::PressKey(Key key) {
  // An open popup comes first, then the focused control, and the form last, which is the order in
  // which a real keyboard reaches them.
  QWidget *target = QApplication::activePopupWidget();
  if (!target)
    target = QApplication::focusWidget();
  if (!target)
    target = form_.get();
  QTest::keyClick(target, key.key, key.modifiers);
}

void FormTest::Choose(const char *name, int index) {
  auto *list = Widget<QComboBox>(name);
  list->setCurrentIndex(index);
  // setCurrentIndex alone does not emit activated, which Qt sends only for user choices, so it is
  // emitted here to run the window's handlers; choosing the index already shown still emits it.
  emit list->activated(index);
}

void FormTest::FakeRecording(double seconds) {
  // The window keeps the file open; rewriting it in place keeps that handle.
  WriteSineWav(paths_.TempWavFile.toStdString(), seconds);
  Choose("CbOutput", Widget<QComboBox>("CbOutput")->currentIndex());
  auto *secondPass = Widget<QTimer>("TimerCbOutputChange");
  // Waits until the window's timer of this name is no longer active.
  ProcessUntil([&] { return !secondPass->isActive(); });
}

bool FormTest::InDialog(Key key, const std::function<void(QDialog &)> &user) {
  bool played = false;
  QTimer poll;
  // The modal dialog runs its own event loop inside PressKey, so this timer is what gets control
  // while the dialog is open.
  QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible())
      return;
    // Keys and their shortcuts go to the window that has the focus.
    if (QGuiApplication::focusWindow() != dialog->windowHandle()) {
      dialog->activateWindow();
      return;
    }
    // Polling stops before user runs, so user runs at most once even if it processes events
    // itself.
    poll.stop();
    played = true;
    user(*dialog);
    if (dialog->isVisible()) {
      ADD_FAILURE() << "the dialog " << dialog->objectName().toStdString() << " stays open";
      // Rejecting the dialog lets PressKey return, so the test fails instead of hanging.
      dialog->reject();
    }
  });
  poll.start(10);
  PressKey(key); // returns when the dialog has closed
  // When no dialog opened, PressKey has already returned, and played is still false.
  poll.stop();
  form_->activateWindow();
  ProcessUntil([this] { return QGuiApplication::focusWindow() == form_->windowHandle(); });
  return played;
}

QString FormTest::FocusName() {
  QWidget *focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QString();
}

void FormTest::TabTo(const char *name) {
  // Gives up after 30 presses; a failing ASSERT here leaves only TabTo, and the calling test
  // carries on.
  for (int i = 0; i < 30 && FocusName() != QLatin1String(name); ++i)
    PressKey({Qt::Key_Tab});
  ASSERT_EQ(FocusName(), QLatin1String(name));
}

std::vector<QString> FormTest::Messages() const {
  std::vector<QString> texts;
  for (const auto &m : shown_)
    texts.push_back(m.text);
  return texts;
}

bool FormTest::RecordFor(std::chrono::milliseconds duration) {
  PressKey(kStrgA);
  // The state is read straight after the key press without waiting, so recording must start
  // synchronously; if it does not, the second press is never sent.
  if (form_->AudioState() != app::TAudioState::arsRecording)
    return false;
  ProcessFor(duration);
  PressKey(kStrgA);
  return form_->AudioState() == app::TAudioState::arsIdle;
}

} // namespace tw::test
