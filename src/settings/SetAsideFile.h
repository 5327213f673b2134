#pragma once
// A settings file the program cannot read is moved aside, not deleted and
// not asked about at every end: it stays beside the new one under a name
// that says why ("Tonwiege.ini.unlesbar-2026-03-14"), for the user or a
// helper to look at.

#include <QDate>
#include <QString>

namespace tw::settings {

// Renames `AFileName` to "<AFileName>.unlesbar-<yyyy-MM-dd>" in the same
// folder, with "-2", "-3", ... added when that name is taken (an existing
// file is never replaced).  Returns the new full name; empty when the file
// could not be renamed (it is then where it was).
QString SetAsideUnreadableFile(const QString &AFileName, const QDate &ADate);

} // namespace tw::settings
