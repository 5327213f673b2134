#include "CommandChannelSupport.h"

#include "AppTestSupport.h"

#include "settings/VkRegistry.h"
#include "util/ProgramInfo.h"

#include <QFileInfo>

namespace tw::test {

bool WaitUntilListening(settings::TRegistryCommandReceiver *receiver) {
  const QString keyFolder = settings::GetRegistryKeyFolder(util::ProgramName());
  bool heard = false;
  const QMetaObject::Connection connection =
      QObject::connect(receiver, &settings::TRegistryCommandReceiver::ParametersReceived,
                       [&heard] { heard = true; });
  using namespace std::chrono_literals;
  for (int round = 0; round < 20 && !heard; ++round) {
    // One probe at a time: two in one poll would reach the window as one.
    if (!settings::WriteRegistrySettings(util::ProgramName(),
                                         settings::ParametersSettings(QStringLiteral("Probe"))) ||
        !ProcessUntil([&] { return !QFileInfo::exists(keyFolder); }))
      break;
    // Taken: delivered soon after, unless the first poll discarded it.
    ProcessUntil([&] { return heard; }, 500ms);
  }
  QObject::disconnect(connection);
  return heard;
}

} // namespace tw::test
