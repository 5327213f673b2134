/*
 * Manages the small channel file in the temporary folder through which a running instance tells
 * later starts its runtime folder, and uses it in a second start. Publishing writes a private
 * temporary file and renames it over the channel file. Reading accepts only a small regular file
 * owned by the same user. A second start that sees the channel or a window with the program's
 * title writes a bring-to-front command, with an activation token where the desktop needs one.
 */
#include "app/SecondStart.h"

#include "base/PosixIo.h"
#include "base/UniqueFd.h"
#include "settings/VkRegistry.h"
#include "util/ProgramInfo.h"
#include "util/SpecialFolders.h"
#include "util/WindowActivation.h"
#include "util/WindowSearch.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace tw::app {

namespace {

// A path is short; anything larger is no file of ours.
constexpr int64_t kMaxChannelFileBytes = 4096;

// File names in the local 8-bit encoding, as the POSIX calls take them.
std::string Native(const QString &APath) { return QFile::encodeName(APath).toStdString(); }

} // namespace

QString CommandChannelFile(const TTempPaths &paths) {
  return paths.TempDir + util::ProgramTitle() + QStringLiteral(".channel");
}

bool PublishCommandChannel(const TTempPaths &paths) {
  const QString runtime = util::UserRuntimeFolder();
  if (runtime.isEmpty())
    return false;
  const std::string target = Native(CommandChannelFile(paths));
  // A random suffix together with O_EXCL keeps two writers off one temporary file, and O_NOFOLLOW
  // refuses a symbolic link put in its place.
  const std::string temp =
      target + ".twg" + std::to_string(QRandomGenerator::global()->generate()) + ".tmp";
  base::UniqueFd fd =
      base::OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (!fd)
    return false;
  const QByteArray text = QFile::encodeName(runtime);
  const bool written = base::WriteAll(fd.Get(), text.constData(), static_cast<size_t>(text.size()));
  // The descriptor is closed before the rename; a failed write or rename removes the temporary
  // file, so no half-written file ever takes the channel's name.
  fd.Reset();
  if (!written || ::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

void WithdrawCommandChannel(const TTempPaths &paths) {
  ::unlink(Native(CommandChannelFile(paths)).c_str());
}

QString PublishedCommandChannel(const TTempPaths &paths) {
  base::UniqueFd fd =
      base::OpenFile(Native(CommandChannelFile(paths)), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (!fd)
    return {};
  struct stat st {};
  // Only a regular file of this user between 1 and 4096 bytes is read; anything else counts as no
  // channel.
  if (::fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
      st.st_size <= 0 || st.st_size > kMaxChannelFileBytes)
    return {};
  std::string text(static_cast<size_t>(st.st_size), '\0');
  if (!base::ReadAllAt(fd.Get(), 0, text.data(), text.size()))
    return {};
  const QString folder = QFile::decodeName(QByteArray::fromStdString(text));
  // Only an absolute path is taken as a runtime folder.
  return folder.startsWith(u'/') ? folder : QString();
}

TSecondStartResult AskRunningInstanceToFront(const TTempPaths &paths) {
  TSecondStartResult result;
  const QString published = PublishedCommandChannel(paths);
  // With neither a published channel nor a window with the program's title, nothing is written and
  // Written stays false.
  if (published.isEmpty() && util::FindWindowByCaption(util::ProgramTitle()) == 0)
    return result; // no window yet: the instance is still starting
  // The command goes where the running instance listens.  This start ends
  // right after, so its own idea of the runtime folder may simply change.
  if (!published.isEmpty() && published != util::UserRuntimeFolder())
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(published));

  const std::unique_ptr<util::TWindowActivation> activation = util::CreateWindowActivation();
  QString token = util::TakeLauncherActivationToken();
  // A token from the launcher is used first; one is requested only when the desktop works with
  // tokens.
  if (token.isEmpty() && activation->UsesTokens())
    token = activation->RequestToken();
  if (!activation->UsesTokens())
    token.clear(); // X11 activates without one
  result.Written =
      settings::WriteRegistrySettings(util::ProgramName(), settings::SetFocusSettings(token));
  result.HandedToken = result.Written && !token.isEmpty();
  // A command written without a token where tokens are used still gets a message, since the window
  // can then only ask for attention.
  if (!result.Written)
    result.TerminalMessage =
        QStringLiteral("Der Tonwiege läuft bereits, konnte aber nicht gebeten werden, sein "
                       "Fenster zu zeigen.");
  else if (activation->UsesTokens() && token.isEmpty())
    result.TerminalMessage =
        QStringLiteral("Der Tonwiege läuft bereits. Die Arbeitsumgebung gab kein "
                       "Aktivierungsmerkmal heraus: sein Fenster bittet nur um Aufmerksamkeit. "
                       "Wechseln Sie mit Alt+Tab dorthin.");
  return result;
}

} // namespace tw::app
