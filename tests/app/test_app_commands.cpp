// Commands of later starts of the program as the window carries them out,
// offscreen: close with the usual questions, parameters taken and ignored,
// and minimising where there is no notification area (offscreen has none).

#include "AppTestSupport.h"
#include "CommandChannelSupport.h"

#include "settings/VkRegistry.h"
#include "settings/WatchRegistrySettings.h"
#include "util/ProgramInfo.h"

#include <QFileInfo>
#include <QSystemTrayIcon>
#include <QTimer>

namespace tw::test {
namespace {

using namespace std::chrono_literals;
using app::TAudioState;
using util::MsgResult;

inline constexpr Key kStrgF4{Qt::Key_F4, Qt::ControlModifier}; // In Symbolablage minimieren

class CommandsTest : public FormTest {
protected:
  // Writes a command as a later start of the program does.
  static void Send(const settings::TRegistrySettings &command) {
    ASSERT_TRUE(settings::WriteRegistrySettings(util::ProgramName(), command));
  }
  static bool CommandTaken() {
    return !QFileInfo::exists(settings::GetRegistryKeyFolder(util::ProgramName()));
  }
};

TEST_F(CommandsTest, CloseAsksTheUsualQuestions) {
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));

  // While recording: No keeps the recording running.
  PressKey(kStrgA);
  ASSERT_EQ(form.AudioState(), TAudioState::arsRecording);
  Answer(MsgResult::No);
  Send(settings::CloseSettings({}));
  ASSERT_TRUE(ProcessUntil([&] { return Messages().size() == 1; }));
  EXPECT_EQ(Messages()[0], QStringLiteral("Es wird noch aufgenommen!\rSoll die Aufnahme beendet "
                                          "und das Programm geschlossen werden?"));
  EXPECT_EQ(form.AudioState(), TAudioState::arsRecording);
  ProcessFor(300ms);
  PressKey(kStrgA);
  ASSERT_TRUE(form.Modified());

  // An unsaved recording: Abbrechen keeps the program open, with it.
  Answer(MsgResult::Cancel);
  Send(settings::CloseSettings({}));
  ASSERT_TRUE(ProcessUntil([&] { return Messages().size() == 2; }));
  EXPECT_EQ(Messages()[1], QStringLiteral("Soll die Aufnahme gespeichert werden?"));
  EXPECT_TRUE(CommandTaken());
  EXPECT_TRUE(form.isVisible());
  EXPECT_TRUE(form.Modified());

  // Nein lets it close.
  Answer(MsgResult::No);
  Send(settings::CloseSettings({}));
  ASSERT_TRUE(ProcessUntil([&] { return !form.isVisible(); }));
  EXPECT_EQ(Messages().size(), 3u);
}

TEST_F(CommandsTest, ParametersAreTakenAndIgnored) {
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  QStringList received;
  QObject::connect(form.CommandReceiver(), &settings::TRegistryCommandReceiver::ParametersReceived,
                   [&](const QString &parameters) { received.append(parameters); });
  Send(settings::ParametersSettings(QStringLiteral(" Aufnahme.wav ")));
  ASSERT_TRUE(ProcessUntil([&] { return !received.isEmpty(); }));
  EXPECT_EQ(received, QStringList{QStringLiteral("Aufnahme.wav")});
  EXPECT_TRUE(CommandTaken());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.AudioState(), TAudioState::arsIdle);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CommandsTest, WithoutANotificationAreaStrgF4MinimisesAndAStartRestores) {
  ASSERT_FALSE(QSystemTrayIcon::isSystemTrayAvailable());
  auto &form = MakeForm();
  settings::TWatchRegistrySettings watcher(form.CommandReceiver(), util::ProgramName());
  ASSERT_TRUE(WaitUntilListening(form.CommandReceiver()));
  spoken_.clear();
  PressKey(kStrgF4);
  ASSERT_TRUE(ProcessUntil([&] { return form.isMinimized(); }));
  // The user hears where the window went instead.
  EXPECT_NE(std::find(spoken_.begin(), spoken_.end(),
                      QStringLiteral("Keine Symbolablage gefunden, das Fenster wurde in die "
                                     "Taskleiste minimiert.")),
            spoken_.end());
  // Still reachable in the task bar; no icon stands for it.
  EXPECT_TRUE(form.isVisible());
  EXPECT_FALSE(Widget<QSystemTrayIcon>("Cti")->isVisible());
  EXPECT_FALSE(Widget<QTimer>("TimerCtiHint")->isActive());

  Send(settings::SetFocusSettings({}));
  ASSERT_TRUE(ProcessUntil([&] { return !form.isMinimized(); }));
  EXPECT_TRUE(form.isVisible());
}

} // namespace
} // namespace tw::test
