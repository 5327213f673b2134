#pragma once
// The two options a program answers on the terminal: --help (-h) and
// --version (-V).  They are looked at before anything else, so asking for
// them opens no window, needs no display, and touches neither the sound
// server nor the single-instance lock nor the temporary recordings.  Every
// other argument is left for the window (and for a running instance).

#include <QString>
#include <QStringList>
#include <optional>

namespace tw::app {

// The text that answers the first --help, -h, --version or -V among
// `AArguments` (without the program's name); nothing when none is there.
std::optional<QString> InfoOptionText(const QStringList &AArguments);

// Prints the answer of InfoOptionText for the command line on standard
// output and returns the exit code (0, 1 when the output could not be
// written); nothing when the command line asks for neither.
std::optional<int> AnswerInfoOption(int argc, char *argv[]);

} // namespace tw::app
