#include "app/InfoOptions.h"

#include "util/BuildValues.h"
#include "util/HelpDocuments.h"
#include "util/ProgramInfo.h"

#include <cstdio>

namespace tw::app {

namespace {

QString VersionText() {
  return QStringLiteral("%1 %2\n%3\n%4 %5\n")
      .arg(util::ProgramName(), QString::fromUtf8(util::build::ProgramVersion),
           QString::fromUtf8(util::build::AboutBrand), QString::fromUtf8(util::build::AboutRights1),
           QString::fromUtf8(util::build::AboutRights2));
}

QString HelpText() {
  QString text = QStringLiteral(
      "Aufruf: tonwiege [OPTION]\n"
      "\n"
      "Tonwiege nimmt Ton auf und speichert ihn als WAV- oder MP3-Datei. Alles geht\n"
      "mit der Tastatur, und jedes Bedienelement sagt sich über den Bildschirmleser an.\n"
      "Ohne Option öffnet sich das Fenster; läuft Tonwiege schon, kommt sein Fenster\n"
      "nach vorn.\n"
      "\n"
      "Optionen:\n"
      "  -h, --help     zeigt diese Hilfe und endet\n"
      "  -V, --version  zeigt die Version und endet\n"
      "\n"
      "Die wichtigsten Tasten im Fenster:\n"
      "  Strg+A  Aufnahme starten, beim zweiten Druck stoppen\n"
      "  Strg+W  Aufnahme anhören, beim zweiten Druck stoppen\n"
      "  Strg+S  Aufnahme speichern\n"
      "  F1      Hilfe öffnen\n"
      "  Alt+H   Menü Hilfe, darin die Liste aller Kurztasten\n");
  // Where this program finds its documents, when it finds them.
  const QString help = util::FindHelpDocument(QString::fromLatin1(util::kHelpDocumentName));
  const QString keys = util::FindHelpDocument(QString::fromLatin1(util::kShortcutsDocumentName));
  if (!help.isEmpty() || !keys.isEmpty())
    text += u'\n';
  if (!help.isEmpty())
    text += QStringLiteral("Hilfe:       %1\n").arg(help);
  if (!keys.isEmpty())
    text += QStringLiteral("Kurztasten:  %1\n").arg(keys);
  text += QStringLiteral("\nFragen und Fehler: %1\nInternet: %2\n")
              .arg(util::ContactMailAddress(), util::HomepageUrl());
  return text;
}

} // namespace

std::optional<QString> InfoOptionText(const QStringList &AArguments) {
  for (const QString &argument : AArguments) {
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
      return VersionText().section(u'\n', 0, 0) + QStringLiteral("\n\n") + HelpText();
    if (argument == QLatin1String("--version") || argument == QLatin1String("-V"))
      return VersionText();
  }
  return std::nullopt;
}

std::optional<int> AnswerInfoOption(int argc, char *argv[]) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  const std::optional<QString> text = InfoOptionText(arguments);
  if (!text)
    return std::nullopt;
  const QByteArray bytes = text->toUtf8();
  const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                   stdout) == static_cast<size_t>(bytes.size());
  return std::fflush(stdout) == 0 && written ? 0 : 1;
}

} // namespace tw::app
