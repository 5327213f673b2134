#pragma once
// The command line is answered on the terminal before anything else: --help
// (-h) and --version (-V) print their text and end with 0, an option the
// program does not know prints the usage text on standard error and ends
// with 2.  Either way no window opens, no display is needed, and neither the
// sound server nor the single-instance lock nor the temporary recordings are
// touched.  The toolkit's own options (-platform, -style, -reverse, ...)
// and arguments that are not options are left to the toolkit and the window.

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::app {

struct TInfoAnswer {
  QString Text;
  int ExitCode = 0;        // 0 for --help and --version, 2 for an unknown option
  bool ToStdError = false; // the usage after an unknown option goes to standard error
};

// The answer to the first of --help, -h, --version, -V or an unknown option
// among `AArguments` (without the program's name); nothing when the window
// is to open.  Everything after "--" is not an option.
std::optional<TInfoAnswer> InfoOptionAnswer(const QStringList &AArguments);

// Prints the answer of InfoOptionAnswer for the command line and returns
// the exit code (1 when the output could not be written); nothing when the
// window is to open.
std::optional<int> AnswerInfoOption(int argc, char *argv[]);

} // namespace tw::app
