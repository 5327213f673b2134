#pragma once
// The program's name and version, the maker's contact links and the About
// text, all made from the values of the build (util/BuildValues.h).

#include <QString>
#include <QUrl>

namespace tw::util {

// "Tonwiege".
QString ProgramName();
// "Tonwiege V1.21": the main window's caption, the single-instance name and
// the subject of the contact mail.
QString ProgramTitle();

QString ContactMailAddress();
QString HomepageUrl();
// The homepage address + "/spenden.htm".
QString DonationUrl();

// The link of a contact menu item by its tag: 1 a new mail to the contact
// address with the subject ProgramTitle(), 2 the homepage, any other tag the
// donation page.  Opened with QDesktopServices::openUrl.
QUrl ContactLinkUrl(int ATag);

// The About box's text, 13 lines separated by CR LF.
QString AboutText();

} // namespace tw::util
