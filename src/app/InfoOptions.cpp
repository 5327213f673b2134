/*
 * Answers the command line before any window is made. --help or -h prints the help text, and
 * --version or -V prints the version, both with exit code 0. An unknown option prints a complaint
 * and the help text to standard error with exit code 2. Otherwise the program starts normally.
 * InfoOptionAnswer walks the arguments and builds the answer, and AnswerInfoOption converts argv,
 * calls it and writes the result. The toolkit's own options, with their values, are passed over so
 * that QApplication still receives them.
 */
#include "app/InfoOptions.h"

#include "util/BuildValues.h"
#include "util/HelpDocuments.h"
#include "util/ProgramInfo.h"

#include <cstdio>

namespace tw::app {

namespace {

// Three lines: name and version, brand, then both rights parts together; the help answer keeps
// only the first line.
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
  // The blank line before the document paths appears only when at least one document was found.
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

// The options QApplication takes for itself (it accepts them with one or two
// dashes), and whether the next argument is their value.
struct TToolkitOption {
  const char *Name;
  bool TakesValue;
};
// Options that take a value consume the following argument, so a value like "-V" after "-style" is
// never read as an option.
constexpr TToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"ncols", true},
    {"cmap", false},
    {"nograb", false},
    {"dograb", false},
    {"sync", false},
    {"fn", true},
    {"font", true},
    {"bg", true},
    {"background", true},
    {"fg", true},
    {"foreground", true},
    {"btn", true},
    {"button", true},
    {"im", true},
    {"inputstyle", true},
    {"testability", false},
    {"nocrashhandler", false},
};

// Whether `argument` is one of the toolkit's options: nothing when it is
// not, else whether the next argument is its value.
std::optional<bool> ToolkitOptionTakesValue(const QString &argument) {
  // One or two leading dashes are stripped, so "-platform" and "--platform" both compare as
  // "platform".
  const QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
  // This option carries its value after "=", so no following argument is consumed.
  if (name.startsWith(QLatin1String("qmljsdebugger=")))
    return false;
  for (const TToolkitOption &option : kToolkitOptions)
    if (name == QLatin1String(option.Name))
      return option.TakesValue;
  return std::nullopt;
}

} // namespace

std::optional<TInfoAnswer> InfoOptionAnswer(const QStringList &AArguments) {
  // Arguments are checked in order, so the first informative option wins: "-V --help" prints only
  // the version.
  for (qsizetype i = 0; i < AArguments.size(); ++i) {
    const QString &argument = AArguments[i];
    // Everything after "--" is an operand and is not examined.
    if (argument == QLatin1String("--"))
      break;
    if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
      return TInfoAnswer{VersionText().section(u'\n', 0, 0) + QStringLiteral("\n\n") + HelpText(),
                         0, false};
    if (argument == QLatin1String("--version") || argument == QLatin1String("-V"))
      return TInfoAnswer{VersionText(), 0, false};
    // Plain words and a lone "-" are not options and are passed over.
    if (!argument.startsWith(u'-') || argument == QLatin1String("-"))
      continue;
    if (const std::optional<bool> takesValue = ToolkitOptionTakesValue(argument)) {
      if (*takesValue)
        ++i; // its value, whatever it looks like
      continue;
    }
    // Exit code 2 and standard error mark a usage error, unlike the informative answers.
    return TInfoAnswer{
        QStringLiteral("tonwiege: unbekannte Option \u201E%1\u201C\n\n").arg(argument) + HelpText(),
        2, true};
  }
  return std::nullopt;
}

std::optional<int> AnswerInfoOption(int argc, char *argv[]) {
  QStringList arguments;
  // argv[0] is skipped; the remaining bytes are decoded with the locale's encoding.
  for (int i = 1; i < argc; ++i)
    arguments << QString::fromLocal8Bit(argv[i]);
  const std::optional<TInfoAnswer> answer = InfoOptionAnswer(arguments);
  if (!answer)
    return std::nullopt;
  std::FILE *stream = answer->ToStdError ? stderr : stdout;
  const QByteArray bytes = answer->Text.toUtf8();
  const bool written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()),
                                   stream) == static_cast<size_t>(bytes.size());
  // Returns 1 when the text could not be written completely or flushed, so lost output is not
  // reported as success.
  return std::fflush(stream) == 0 && written ? answer->ExitCode : 1;
}

} // namespace tw::app
