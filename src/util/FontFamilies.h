#pragma once
// The typefaces the user can choose, by the names people know them by, and
// the typeface that really shows when a stored name is not installed.
//
// The toolkit lists a family that several foundries supply once per
// foundry, with the foundry in brackets ("Nimbus Sans [urw]"); a screen
// reader would read those tags, and the user could pick the same face
// twice.  A family name without the tag selects the same face.

#include <QString>
#include <QStringList>

namespace tw::util {

// AFamily without a trailing foundry tag: "C059 [UKWN]" -> "C059".
QString FamilyWithoutFoundry(const QString &AFamily);

// The installed typefaces the user can choose, in the toolkit's order, each
// family once and without foundry tags.
QStringList InstalledFamilies();

// The installed family that shows for AName: AName itself (in the spelling
// of the installed family) when it is installed, else the family the
// system's font configuration substitutes for it (Arial -> Liberation Sans
// where that is installed).  AName unchanged when it is empty or nothing
// installed stands for it.
QString ResolveFamily(const QString &AName);

} // namespace tw::util
