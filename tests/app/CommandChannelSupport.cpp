#include "CommandChannelSupport.h"

#include "AppTestSupport.h"

#include "settings/VkRegistry.h"
#include "util/ProgramInfo.h"

#include <QFileInfo>
#include <QStringList>

namespace tw::test {

bool WaitUntilListening(settings::TRegistryCommandReceiver *receiver) {
  using namespace std::chrono_literals;
  const QString keyFolder = settings::GetRegistryKeyFolder(util::ProgramName());
  QStringList heard;
  const QMetaObject::Connection connection =
      QObject::connect(receiver, &settings::TRegistryCommandReceiver::ParametersReceived,
                       [&heard](const QString &parameters) { heard.append(parameters); });
  // Two probes, one at a time (two in one poll would reach the window as
  // one).  Only the watcher's first poll discards, and the key is empty
  // again only once a poll has taken the probe: the second probe is taken
  // by a later poll, so it arrives, and the first arrives before it or
  // never.  Once the second has arrived, no probe is left to reach the
  // test's own commands late (a probe read in one poll with a command
  // would replace it).
  bool ok = true;
  for (const QString &probe : {QStringLiteral("Probe 1"), QStringLiteral("Probe 2")})
    ok =
        ok &&
        settings::WriteRegistrySettings(util::ProgramName(), settings::ParametersSettings(probe)) &&
        ProcessUntil([&] { return !QFileInfo::exists(keyFolder); }, 60s);
  ok = ok && ProcessUntil([&] { return heard.contains(QStringLiteral("Probe 2")); }, 60s);
  QObject::disconnect(connection);
  return ok;
}

} // namespace tw::test
