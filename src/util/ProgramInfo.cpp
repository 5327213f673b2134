/*
 * Builds the program's name, title, contact links and About text from strings compiled in under
 * build::, decoding each as UTF-8 on every call. The composed values are made from the simple
 * ones: the title from the name, the links from the addresses, the About text from all of them. A
 * change to one build value therefore reaches every place that shows it.
 */
#include "util/ProgramInfo.h"

#include "util/BuildValues.h"

#include <QStringList>
#include <QUrlQuery>

namespace tw::util {

QString ProgramName() { return QString::fromUtf8(build::ProgramName); }

QString ProgramTitle() {
  // The name, then " V", then the version.
  return ProgramName() + QStringLiteral(" V") + QString::fromUtf8(build::ProgramVersion);
}

QString ContactMailAddress() { return QString::fromUtf8(build::ContactMail); }

QString HomepageUrl() { return QString::fromUtf8(build::HomepageUrl); }

QString DonationUrl() { return HomepageUrl() + QStringLiteral("/spenden.htm"); }

// Tag 1 builds a mailto URL; QUrlQuery encodes the title as its subject.
QUrl ContactLinkUrl(int ATag) {
  switch (ATag) {
  case 1: {
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    url.setPath(ContactMailAddress());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), ProgramTitle());
    url.setQuery(query);
    return url;
  }
  case 2:
    return QUrl(HomepageUrl());
  default:
    return QUrl(DonationUrl());
  }
}

QString AboutText() {
  const QStringList lines = {
      ProgramTitle(),
      QStringLiteral("Mit diesem Programm kann man Audio aufnehmen und speichern."),
      QString::fromUtf8(build::AboutRights1),
      QString::fromUtf8(build::AboutRights2),
      QString::fromUtf8(build::AboutBrand),
      QString::fromUtf8(build::AboutInstitution),
      QString::fromUtf8(build::AboutStreet),
      QString::fromUtf8(build::AboutCity),
      QStringLiteral("Tel.: ") + QString::fromUtf8(build::AboutPhone),
      QStringLiteral("Fax: ") + QString::fromUtf8(build::AboutFax),
      QStringLiteral("E-Mail: ") + ContactMailAddress(),
      QStringLiteral("Internet: ") + HomepageUrl(),
      QStringLiteral("Dieses Programm wurde mit %1 programmiert.")
          .arg(QString::fromUtf8(build::AboutTools)),
  };
  // Thirteen lines joined by CR LF; ShowBox turns each CR LF into a line break.
  return lines.join(QStringLiteral("\r\n"));
}

} // namespace tw::util
