/*
 * Turns a system error code, or a problem found while checking the program's own folder, into one
 * German sentence that a user can act on, and attaches such a sentence to a message. OwnFileReason
 * and OwnFolderReason answer only the problems that mean something of their own for a file or a
 * folder. Every other problem goes to ErrnoReason with the error code, so callers pass both
 * values. WithReason leaves the message alone when the reason is empty.
 */
#include "util/ErrorText.h"

#include <cerrno>

namespace tw::util {

// Codes not listed, 0 among them, reach the default and give an empty string, which WithReason
// treats as no reason.
QString ErrnoReason(int error) {
  switch (error) {
  case ENOSPC:
    return QStringLiteral("Der Datenträger ist voll.");
  case EDQUOT:
    return QStringLiteral("Ihr Speicherkontingent auf dem Datenträger ist erschöpft.");
  // Paired cases such as these two read the same to a user, so they share one sentence.
  case EACCES:
  case EPERM:
    return QStringLiteral("Keine Berechtigung.");
  case EROFS:
    return QStringLiteral("Der Datenträger ist schreibgeschützt.");
  case EIO:
    return QStringLiteral("Der Datenträger meldet einen Lese- oder Schreibfehler.");
  case EFBIG:
    return QStringLiteral("Die Datei ist zu groß für den Datenträger.");
  case ENAMETOOLONG:
    return QStringLiteral("Der Dateiname ist zu lang.");
  case ENOENT:
    return QStringLiteral("Der Ordner existiert nicht.");
  case ENOTDIR:
    return QStringLiteral("Ein Teil des Pfades ist kein Ordner.");
  case EISDIR:
    return QStringLiteral("Das Ziel ist ein Ordner.");
  case ETXTBSY:
  case EBUSY:
    return QStringLiteral("Die Datei wird gerade benutzt.");
  case ENOMEM:
    return QStringLiteral("Es ist nicht genug Arbeitsspeicher frei.");
  case EMFILE:
  case ENFILE:
    return QStringLiteral("Es sind zu viele Dateien geöffnet.");
  default:
    return {};
  }
}

QString OwnFileReason(base::OwnProblem problem, int error) {
  using base::OwnProblem;
  switch (problem) {
  case OwnProblem::Link:
    return QStringLiteral("Sie ist ein symbolischer Verweis auf eine andere Datei.");
  case OwnProblem::NotRegular:
  // For a file, a folder standing at its name gives the same sentence as a device or a pipe.
  case OwnProblem::NotFolder:
    return QStringLiteral("Sie ist keine gewöhnliche Datei (sondern ein Ordner, ein Gerät oder "
                          "eine Pipe).");
  case OwnProblem::ForeignOwner:
    return QStringLiteral("Sie gehört einem anderen Benutzer.");
  case OwnProblem::MoreNames:
    return QStringLiteral("Sie hat einen zweiten Namen (harter Verweis).");
  // These problems have no sentence of their own for a file, so the error code decides. For
  // example, None with code 0 gives an empty reason.
  case OwnProblem::OpenToOthers:
  case OwnProblem::Missing:
  case OwnProblem::Failed:
  case OwnProblem::None:
    break;
  }
  return ErrnoReason(error);
}

QString OwnFolderReason(base::OwnProblem problem, int error) {
  using base::OwnProblem;
  switch (problem) {
  case OwnProblem::NotFolder:
  case OwnProblem::NotRegular:
    return QStringLiteral("An seiner Stelle steht eine Datei.");
  case OwnProblem::ForeignOwner:
    return QStringLiteral("Er gehört einem anderen Benutzer.");
  // OwnFolderReason words this problem only for the folder. OwnFileReason leaves it to the error
  // code.
  case OwnProblem::OpenToOthers:
    return QStringLiteral("Andere Benutzer dürfen in ihm Dateien anlegen und löschen.");
  case OwnProblem::Link:
  case OwnProblem::MoreNames:
  case OwnProblem::Missing:
  case OwnProblem::Failed:
  case OwnProblem::None:
    break;
  }
  return ErrnoReason(error);
}

QString WithReason(const QString &message, const QString &reason) {
  // '\r' starts the reason on a line of its own. With an empty reason, the message comes back
  // unchanged.
  return reason.isEmpty() ? message : message + u'\r' + reason;
}

} // namespace tw::util
