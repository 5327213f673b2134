#pragma once
// The single-instance command channel: a second start of the program asks
// the running instance to come to the front (or to close, or takes it a
// parameters text) by writing a command value into the per-user key store;
// the running instance's watcher (TWatchRegistrySettings) reads and deletes
// the values and carries the command out on its user-interface thread.
//
// The key store: a key is a folder named after the key in the user's runtime
// folder (util::UserRuntimeFolder, shared with the single-instance lock), of
// mode 0700; each value is a file of that name holding UTF-8 text, written to
// a temporary name and renamed into place, so a reader sees a value whole or
// not at all.  A key folder or runtime folder that another user owns or that
// group or others may write to is refused: reads and writes then carry
// nothing, so no other local user can close or raise the program.  Symbolic
// links are never followed, neither as the key folder nor as a value.

#include <QString>
#include <QStringList>

namespace tw::settings {

// One command; an empty field is a command not requested.
struct TRegistrySettings {
  QString Parameters; // text handed to the running instance
  QString SetFocus;   // non-empty: bring the running instance to the front
  QString Close;      // non-empty: close the running instance
};

// The names of the values of the three fields.
inline constexpr char kValueProgramParameters[] = "ProgramParameters";
inline constexpr char kValueProgramSetFocus[] = "ProgramSetFocus";
inline constexpr char kValueProgramClose[] = "ProgramClose";

TRegistrySettings InitRegistrySettings(const QString &AParameters, const QString &ASetFocus,
                                       const QString &AClose);
// Only SetFocus, set to AValue or "1" when AValue is empty.  The program's
// own second start sends this with an empty value.
TRegistrySettings SetFocusSettings(const QString &AValue);
// Only Close, set to AValue or "1" when AValue is empty.
TRegistrySettings CloseSettings(const QString &AValue);
// Only Parameters, set to GetParametersText(AValue).
TRegistrySettings ParametersSettings(const QString &AValue);

// AValue if it is non-empty; otherwise this process's command-line
// parameters (without the program name), each trimmed, the non-empty ones
// joined, each followed by "|" unless it is the command line's last one.
QString GetParametersText(const QString &AValue);
// The same with the command line given (AArguments[0] is the program name).
QString GetParametersText(const QString &AValue, const QStringList &AArguments);

// The key path for an application name: the name without one leading '\'.
QString GetRegistryKeyPath(const QString &AAppName);
// The key's folder: the user's runtime folder + the key path; empty when
// there is no safe runtime folder or the key path is not one plain name.
QString GetRegistryKeyFolder(const QString &AAppName);

// Writes the non-empty fields as values of the key (Parameters, SetFocus,
// Close, in this order), creating the key when needed.  True without
// touching anything when all fields are empty; false when the key cannot be
// opened or created or a value cannot be written (a refused folder too).
bool WriteRegistrySettings(const QString &AAppName, const TRegistrySettings &ASettings);

// Clears ASettings, then reads and deletes each of the three values that
// exists, and deletes the key once it holds no value of any name.  True when
// at least one of the three values was found.  False when the key does not
// exist, is refused, or holds none of them.  A value that is no plain file of
// ours (a symbolic link, for one) is deleted unread; one that cannot be
// taken or deleted (a folder with files in it) is moved out of the values'
// way and skipped, and the others are taken all the same.
bool ReadRegistrySettings(const QString &AAppName, TRegistrySettings &ASettings);

} // namespace tw::settings
