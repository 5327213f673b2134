#include "util/FontFamilies.h"

#include <QFontDatabase>
#include <QHash>
#include <QRegularExpression>

#include <fontconfig/fontconfig.h>
#include <memory>

namespace tw::util {

namespace {

struct FcPatternFree {
  void operator()(FcPattern *APattern) const { FcPatternDestroy(APattern); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternFree>;

// The family fontconfig picks for AName, with the substitutions of the
// system's configuration (metric aliases such as Arial -> Liberation Sans)
// applied; empty when it picks nothing.
QString FontConfigFamilyFor(const QString &AName) {
  const QByteArray name = AName.toUtf8();
  FcPatternPtr pattern(FcPatternCreate());
  if (!pattern)
    return {};
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8 *>(name.constData()));
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern))
    return {};
  FcDefaultSubstitute(pattern.get());
  FcResult result = FcResultNoMatch;
  FcPatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch)
    return {};
  FcChar8 *family = nullptr;
  if (FcPatternGetString(match.get(), FC_FAMILY, 0, &family) != FcResultMatch || !family)
    return {};
  return QString::fromUtf8(reinterpret_cast<const char *>(family));
}

} // namespace

QString FamilyWithoutFoundry(const QString &AFamily) {
  static const QRegularExpression foundryTag(QStringLiteral(R"(\s*\[[^\]]*\]\s*$)"));
  QString family = AFamily;
  family.remove(foundryTag);
  return family;
}

QStringList InstalledFamilies() {
  QStringList families;
  for (const QString &family : QFontDatabase::families()) {
    if (QFontDatabase::isPrivateFamily(family))
      continue;
    const QString plain = FamilyWithoutFoundry(family);
    // The toolkit lists one family's foundries next to each other.
    if (!plain.isEmpty() && !families.contains(plain, Qt::CaseInsensitive))
      families << plain;
  }
  return families;
}

QString ResolveFamily(const QString &AName) {
  if (AName.trimmed().isEmpty())
    return AName;
  // The font list and the configuration stay as they are while the program
  // runs; every layout asks again, so the answers are kept.  Only the
  // user-interface thread measures and lays out.
  static QHash<QString, QString> resolved;
  const auto known = resolved.constFind(AName);
  if (known != resolved.constEnd())
    return *known;
  const QStringList installed = InstalledFamilies();
  QString family = AName;
  const auto isInstalled = [&installed](const QString &AFamily) {
    return installed.indexOf(
        QRegularExpression(QRegularExpression::anchoredPattern(QRegularExpression::escape(AFamily)),
                           QRegularExpression::CaseInsensitiveOption));
  };
  if (const qsizetype at = isInstalled(AName); at >= 0) {
    family = installed.at(at);
  } else {
    const QString substitute = FamilyWithoutFoundry(FontConfigFamilyFor(AName));
    if (const qsizetype subAt = substitute.isEmpty() ? -1 : isInstalled(substitute); subAt >= 0)
      family = installed.at(subAt);
  }
  resolved.insert(AName, family);
  return family;
}

} // namespace tw::util
