// The free space of the temporary folder, turned into recording time: said
// and shown when a recording starts with less than ten minutes left, and
// again when it first falls under ten and under two minutes.

#include "app/Form1_TW.h"

#include "base/FreeSpace.h"

namespace tw::app {

namespace {

constexpr int kWarnBelowMinutes = 10;
constexpr int kUrgentBelowMinutes = 2;

QString SpaceLeftText(int64_t minutes) {
  if (minutes == 1)
    return QStringLiteral("Nur noch Platz für etwa 1 Minute Aufnahme");
  return QStringLiteral("Nur noch Platz für etwa %1 Minuten Aufnahme").arg(minutes);
}

} // namespace

void TForm1_TW::CheckFreeSpace(bool recordingStarts) {
  if (recordingStarts)
    FSpaceWarnedBelowMinutes = 0;
  const int64_t freeBytes = base::FreeBytesOfFolder(FPaths.TempDir.toStdString());
  if (freeBytes < 0)
    return; // unknown: nothing to say
  // Whole minutes, rounded down: "etwa" must never promise too much.
  const int64_t minutes = base::RecordingSecondsForFreeBytes(freeBytes) / 60;
  const int bound = minutes < kUrgentBelowMinutes ? kUrgentBelowMinutes
                    : minutes < kWarnBelowMinutes ? kWarnBelowMinutes
                                                  : 0;
  FSpaceWarning = bound != 0 ? SpaceLeftText(minutes) : QString();
  if (bound != 0 && (FSpaceWarnedBelowMinutes == 0 || bound < FSpaceWarnedBelowMinutes)) {
    FSpaceWarnedBelowMinutes = bound;
    Speak(FSpaceWarning);
  }
  UpdateStatusBar(0);
}

} // namespace tw::app
