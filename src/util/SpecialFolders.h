#pragma once
// Folders the program works in: the per-user settings folder (holding the
// program's own folder with its settings and temporary recordings), the music
// folder, the system's temporary folder, the per-user runtime folder and the
// folder of the running program.

#include <QString>

namespace tw::util {

// Shell folder numbers the program asks for.
inline constexpr int CSIDL_MYMUSIC = 13;
inline constexpr int CSIDL_APPDATA = 26;

// The folder for `csidl` with a trailing '/', or the empty text when it is
// unknown or cannot be determined.  CSIDL_APPDATA: $XDG_CONFIG_HOME, else
// ~/.config.  CSIDL_MYMUSIC: the user's music folder.
QString GetSpecialFolderPath(int csidl);

// $TMPDIR, else /tmp; with a trailing '/'.
QString SystemTempFolder();

// The folder of the running executable, with a trailing '/'.
QString ProgramFolder();

// $XDG_RUNTIME_DIR when set and usable, else a 0700 folder of this user's
// below the temporary folder (created when missing, refused when another
// user owns it or others may write to it).  With a trailing '/'; empty when
// no safe folder can be had.
QString UserRuntimeFolder();

} // namespace tw::util
