#pragma once
// Why a file operation failed, said in German for a message box: the
// reasons a user can act on (a full disk, missing rights), from the
// system's error code or from the checks of the program's own folder.

#include "base/OwnFiles.h"

#include <QString>

namespace tw::util {

// One sentence for a system error code ("Der Datenträger ist voll."); empty
// for 0 and for codes that would tell the user nothing they could act on.
QString ErrnoReason(int error);

// One sentence for why a file of the program's own folder was refused
// ("Sie ist ein symbolischer Verweis auf eine andere Datei."); for Failed
// and Missing the system's reason.
QString OwnFileReason(base::OwnProblem problem, int error);
// The same for the folder itself ("Er gehört einem anderen Benutzer.").
QString OwnFolderReason(base::OwnProblem problem, int error);

// `message` with `reason` as a line of its own behind it ('\r' between),
// or `message` alone when there is no reason.
QString WithReason(const QString &message, const QString &reason);

} // namespace tw::util
