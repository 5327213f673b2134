#pragma once
// The three documents of the Hilfe menu and where the program finds them.
//
// They are looked for in the program's own folder first (the build folder
// copies them beside the executable; a program unpacked into one folder
// keeps them there), then in the data folder of an installed program,
// <prefix>/share/tonwiege beside <prefix>/bin (util/BuildValues.h names
// that folder relative to the program's).

#include <QString>
#include <QStringList>

namespace tw::util {

inline constexpr char kHelpDocumentName[] = "Tonwiege-Hilfe.txt";
inline constexpr char kShortcutsDocumentName[] = "Kurztasten.txt";
inline constexpr char kHistoryDocumentName[] = "History.txt";

// The document of a Hilfe menu item by its tag: 1 the help text, 2 the
// shortcut list, any other tag the change history.
QString HelpDocumentName(int ATag);

// The folders looked in, in order, each with a trailing '/'.
QStringList HelpDocumentFolders();

// The full path of the document `AName` in the first folder that holds it
// as a file; empty when none does.
QString FindHelpDocument(const QString &AName);
// The same in the given folders (each with a trailing '/').
QString FindHelpDocumentIn(const QString &AName, const QStringList &AFolders);

// Shows the document of a Hilfe menu item (OpenTextInEditor, with the
// activation token for the editor's window where there is one).  False when
// the document is missing or nothing could show it.
bool OpenHelpDocument(int ATag, const QString &AActivationToken = QString());

} // namespace tw::util
