#include "util/Updater.h"

#include "util/Launch.h"
#include "util/ProgramInfo.h"
#include "util/SpecialFolders.h"

#include "base/PosixIo.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringList>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace tw::util {

namespace {

// Names are random, so a clash is rare; the bound only ends a loop in a
// folder somebody keeps filling with them.
constexpr int kTempNameAttempts = 100;

QString OneLine(QString value) {
  value.replace(u'\r', u' ').replace(u'\n', u' ');
  return value;
}

// Deletes a temporary file on every path that does not hand it over.
class TempFileName {
public:
  explicit TempFileName(QByteArray name) : name_(std::move(name)) {}
  ~TempFileName() {
    if (!name_.isEmpty())
      ::unlink(name_.constData());
  }
  TempFileName(const TempFileName &) = delete;
  TempFileName &operator=(const TempFileName &) = delete;
  const QByteArray &Name() const { return name_; }
  void Release() { name_.clear(); }

private:
  QByteArray name_;
};

} // namespace

QByteArray UpdaterConfigText(const TUpdaterConfig &AConfig) {
  const QStringList lines = {
      ProgramTitle(),
      OneLine(AConfig.WindowCaption),
      OneLine(AConfig.ProgramFile),
      ProgramName(),
      QStringLiteral("%1 %2").arg(AConfig.FontSizePt).arg(OneLine(AConfig.FontName)),
      QStringLiteral("%1 %2 %3")
          .arg(AConfig.FontBold ? 1 : 0)
          .arg(static_cast<int32_t>(AConfig.FontColor))
          .arg(static_cast<int32_t>(AConfig.BackColor)),
  };
  QByteArray text;
  for (const QString &line : lines)
    text += line.toUtf8() + "\r\n";
  return text;
}

QString UpdaterConfigPath() { return SystemTempFolder() + QString::fromLatin1(kUpdaterConfigName); }

QString UpdaterProgramPath() { return ProgramFolder() + QString::fromLatin1(kUpdaterProgramName); }

bool UpdaterAvailable() {
  const QFileInfo updater(UpdaterProgramPath());
  return updater.isFile() && updater.isExecutable();
}

bool SaveTextFileSafely(const QString &AFileName, const QByteArray &AText) {
  const QFileInfo target(AFileName);
  if (AFileName.isEmpty() || target.fileName().isEmpty())
    return false;
  const QByteArray targetName = QFile::encodeName(target.absoluteFilePath());
  const QString prefix = target.absolutePath() + u'/' + target.fileName() + u'.';

  for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
    const QString suffix =
        QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
    TempFileName temp(QFile::encodeName(prefix + suffix + QStringLiteral(".tmp")));
    // O_EXCL: the name is new and ours; with it no link is ever followed,
    // O_NOFOLLOW says so once more.
    base::UniqueFd fd =
        base::OpenFile(temp.Name().toStdString(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (!fd) {
      temp.Release(); // not ours to delete
      if (errno == EEXIST)
        continue;
      return false;
    }
    if (!base::WriteAll(fd.Get(), AText.constData(), static_cast<size_t>(AText.size())) ||
        !fd.Close())
      return false;
    // rename() replaces the name itself: a link there is replaced, not
    // followed, and a read-only file is replaced as well.
    if (::rename(temp.Name().constData(), targetName.constData()) != 0)
      return false;
    temp.Release();
    return true;
  }
  return false;
}

TUpdaterHandOver StartUpdater(const TUpdaterConfig &AConfig, const QString &AUpdaterProgram,
                              std::chrono::milliseconds APause) {
  TUpdaterHandOver handOver;
  handOver.ConfigPath = UpdaterConfigPath();
  const QByteArray text = UpdaterConfigText(AConfig);
  bool saved = false;
  while (!saved && handOver.Attempts < kUpdaterAttempts) {
    if (handOver.Attempts > 0)
      std::this_thread::sleep_for(APause);
    ++handOver.Attempts;
    saved = SaveTextFileSafely(handOver.ConfigPath, text);
  }
  if (!saved) {
    handOver.Result = TUpdaterResult::ConfigNotSaved;
    return handOver;
  }
  handOver.Result = StartDetachedProgram(AUpdaterProgram, {QString::fromLatin1(kUpdaterConfigName)})
                        ? TUpdaterResult::Started
                        : TUpdaterResult::UpdaterNotStarted;
  return handOver;
}

QString UpdaterErrorText(const QString &AConfigPath) {
  return QStringLiteral("Es ist ein Fehler beim Aktualisieren aufgetreten!\r\nDie Datei \"%1\" "
                        "konnte nicht gespeichert werden.")
      .arg(AConfigPath);
}

} // namespace tw::util
