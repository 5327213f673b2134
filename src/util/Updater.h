#pragma once
// The hand-over to the separate updater program: a six-line configuration
// file "Tonwiege.cfg" in the system's temporary folder, then the updater
// "Frischholer" from the program's folder, started with the single argument
// "Tonwiege.cfg" and not waited for.
//
// The temporary folder is usually shared with other users, so the file is
// never opened by its name: its content goes into a new file made
// exclusively in the same folder, which is then renamed over the name.  A
// link planted under the name is replaced, never followed, and a read-only
// file left by an earlier run is replaced as well.

#include <QByteArray>
#include <QString>

#include <chrono>
#include <cstdint>

namespace tw::util {

inline constexpr char kUpdaterConfigName[] = "Tonwiege.cfg";
inline constexpr char kUpdaterProgramName[] = "Frischholer";
inline constexpr int kUpdaterAttempts = 5;
inline constexpr std::chrono::milliseconds kUpdaterAttemptPause{250};

// What the configuration file tells the updater about the running program:
// its caption and file, and the program-wide font and colours as the
// settings keep them (colours as 0x00BBGGRR).
struct TUpdaterConfig {
  QString WindowCaption; // the main window's current caption
  QString ProgramFile;   // the full path of the running program
  QString FontName;      // typeface of the program-wide font
  int FontSizePt = 0;    // its size in points
  bool FontBold = false;
  uint32_t FontColor = 0x000000; // text colour
  uint32_t BackColor = 0xFFFFFF; // background of the text-bearing controls
};

// The six lines, each ended by CR LF, in UTF-8 without a byte-order mark:
// "Tonwiege V1.21", the caption, the program file, "Tonwiege", "<points>
// <font name>" and "<bold 1/0> <font colour> <background colour>", the
// colours as signed 32-bit decimals (black 0, white 16777215).  Line breaks
// inside a value become blanks, so there are always six lines.
QByteArray UpdaterConfigText(const TUpdaterConfig &AConfig);

// SystemTempFolder() + "Tonwiege.cfg".
QString UpdaterConfigPath();
// ProgramFolder() + "Frischholer".
QString UpdaterProgramPath();
// True when the updater exists as an executable file (the Hilfe menu
// enables "&Aktualisierung..." by it).
bool UpdaterAvailable();

// Writes `AText` as the whole new content of `AFileName` without following
// a link there: a new file is created exclusively (O_CREAT | O_EXCL |
// O_NOFOLLOW, mode 0600) in the same folder, written, closed and renamed
// over the name.  False when any step fails; no temporary file is left.
bool SaveTextFileSafely(const QString &AFileName, const QByteArray &AText);

enum class TUpdaterResult {
  Started,           // the file is written and the updater started
  ConfigNotSaved,    // every attempt to write the file failed; nothing started
  UpdaterNotStarted, // the file is written, but the updater could not be started
};

struct TUpdaterHandOver {
  TUpdaterResult Result = TUpdaterResult::ConfigNotSaved;
  QString ConfigPath; // the configuration file's full path
  int Attempts = 0;   // how many times writing it was tried
};

// Writes the configuration file, trying up to kUpdaterAttempts times with
// `APause` between the attempts (the file may be held by an updater that is
// still reading the previous one), then starts `AUpdaterProgram` with the
// argument "Tonwiege.cfg".  Blocks for the pauses only when writing fails.
TUpdaterHandOver StartUpdater(const TUpdaterConfig &AConfig,
                              const QString &AUpdaterProgram = UpdaterProgramPath(),
                              std::chrono::milliseconds APause = kUpdaterAttemptPause);

// The error box text for a configuration file that could not be written.
QString UpdaterErrorText(const QString &AConfigPath);

} // namespace tw::util
