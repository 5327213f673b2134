/*
 * Builds the shared dialog-test fixture: an owner widget, a screen-reader loader whose only driver
 * records what it is told, and process-wide handlers for message boxes, the save dialog, beeps and
 * modal ends that write into fixture fields. The key helpers send input to the focused control and
 * then pump events, so the dialog has reacted before the test looks. The program's main installs a
 * log filter, creates the QApplication and runs the tests.
 */
#include "DialogTestSupport.h"

#include "util/Beep.h"

#include <QDialog>
#include <QtTest/QTest>

namespace tw::test {

namespace {

// A screen reader that is always running and keeps what it is told.
class RecordingDriver : public access::TScreenReaderDriver {
public:
  explicit RecordingDriver(std::vector<QString> *ASpoken)
      : TScreenReaderDriver(QStringLiteral("Test"), true, false), spoken_(ASpoken) {}
  // Every spoken text is appended in order; tests compare spoken_ as the exact sequence heard.
  bool Speak(const QString &S, bool) override {
    spoken_->push_back(S);
    return true;
  }
  bool Braille(const QString &) override { return false; }
  bool IsSpeaking() override { return false; }
  bool Silence() override { return true; }
  bool IsActive() override { return true; }
  bool Output(const QString &S, bool AInterrupt) override {
    return SpeakThenBraille(S, AInterrupt);
  }

private:
  std::vector<QString> *spoken_;
};

} // namespace

void DialogTest::SetUp() {
  temp_ = std::make_unique<TempFolder>();
  owner_ = std::make_unique<QWidget>();
  owner_->setObjectName(QStringLiteral("Form1_TW"));
  owner_->setGeometry(100, 60, 1200, 900);
  tolk_ = std::make_unique<access::TTolkSRD>(
      [this](access::TScreenReaderSlot slot) -> std::unique_ptr<access::TScreenReaderDriver> {
        // Only the Orca slot gets a driver; every other slot gets nullptr.
        if (slot == access::TScreenReaderSlot::Orca)
          return std::make_unique<RecordingDriver>(&spoken_);
        return nullptr;
      });
  tolk_->Load();
  // Message requests go to AnswerFromScript together with the fixture's record and its answer
  // queue.
  util::SetMessageHandler([this](const util::MessageRequest &request) {
    return AnswerFromScript(request, shown_, answers_);
  });
  util::SetSaveDialogHandler([this](util::TSaveDialog &dialog) {
    ++saveDialogOpened_;
    // With no scripted user set, the save dialog reports false.
    return saveDialogUser_ ? saveDialogUser_(dialog) : false;
  });
  util::SetBeepHandler([this] { ++beeps_; });
  util::SetModalEndHook([this] { ++modalEnds_; });
}

void DialogTest::TearDown() {
  // Every handler captures this, so all of them are cleared before the owner and folder go. Left
  // installed, they would point into a fixture that no longer exists.
  util::SetModalEndHook(nullptr);
  util::SetBeepHandler(nullptr);
  util::SetSaveDialogHandler(nullptr);
  util::SetMessageHandler(nullptr);
  owner_.reset();
  temp_.reset();
}

void DialogTest::ShowAndActivate(QDialog &ADialog) {
  ADialog.show();
  ADialog.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ADialog, 30000));
}

QString DialogTest::FocusName() {
  QWidget *focus = QApplication::focusWidget();
  return focus ? focus->objectName() : QString();
}

void DialogTest::Press(int AKey, Qt::KeyboardModifiers AModifiers) {
  // With no focused widget the key goes to the active window, so keys still reach a dialog whose
  // focus has not settled.
  QWidget *target =
      QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
  ASSERT_NE(target, nullptr);
  QTest::keyClick(target, static_cast<Qt::Key>(AKey), AModifiers);
  // Processing events lets the dialog handle whatever the key triggered before the test inspects
  // the result.
  QCoreApplication::processEvents();
}

void DialogTest::Type(const QString &AText) {
  QWidget *target = QApplication::focusWidget();
  ASSERT_NE(target, nullptr);
  QTest::keyClicks(target, AText);
  QCoreApplication::processEvents();
}

bool DialogTest::WaitFor(const std::function<bool()> &ACondition) {
  return QTest::qWaitFor(ACondition, 30000);
}

std::vector<QString> DialogTest::Messages() const {
  std::vector<QString> texts;
  for (const auto &m : shown_)
    texts.push_back(m.text);
  return texts;
}

} // namespace tw::test

namespace {
// The offscreen platform remarks on every fixed-size window; that is noise here.
QtMessageHandler previousHandler = nullptr;
void QuietHandler(QtMsgType AType, const QMessageLogContext &AContext, const QString &AText) {
  // Drops only messages that mention propagateSizeHints; every other message goes on to the
  // handler that was installed before.
  if (AText.contains(QLatin1String("propagateSizeHints")))
    return;
  previousHandler(AType, AContext, AText);
}
} // namespace

int main(int argc, char **argv) {
  // Installed before QApplication exists, so messages logged during start-up are filtered too.
  previousHandler = qInstallMessageHandler(QuietHandler);
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
