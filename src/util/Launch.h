#pragma once
// Showing text documents in the system's text editor, and starting other
// programs.  Programs are always started with an argument vector, never
// through a shell, and never waited for; their standard channels go to
// /dev/null.

#include <QString>
#include <QStringList>

namespace tw::util {

// `APath` in double quotes (inner double quotes doubled) when it contains a
// space, else unchanged.  Only for places where a path must travel inside
// one string; an argument vector needs no quoting.
QString QuoteIfSpaced(const QString &APath);

// The graphical text editors looked for, in this order: gedit,
// gnome-text-editor, kate, kwrite, mousepad, pluma, xed, featherpad,
// leafpad, geany.
QStringList TextEditorNames();

// The executable file `AProgram` in the folders of PATH, the first that has
// it; empty when none does.  Relative PATH entries (such as ".") are
// skipped, so a file planted in the current folder is never started.
QString FindProgramOnPath(const QString &AProgram);

// The first editor of TextEditorNames found on PATH; empty when none is.
QString FindTextEditor();

// True when `ACaption` is the title an editor window shows for the document
// `AFileName`: the file name (or the full path, or the path with ~ for the
// home folder) at the start, possibly behind a "*" for unsaved changes,
// followed by the end of the name part or a blank, and the title ending in
// " - ", " – " or " — " and the name of one of the editors above as it
// shows it ("gedit", "Text Editor", "Kate", "Mousepad", ...).
// "Tonwiege-Hilfe.txt (~/Tonwiege) - gedit" shows Tonwiege-Hilfe.txt;
// "Tonwiege-Hilfe.txt.bak - gedit" and "Tonwiege-Hilfe.txt - Firefox" do not.
bool EditorTitleShowsDocument(const QString &ACaption, const QString &AFileName);

// What OpenTextInEditor did.
enum class TEditorAction {
  None,           // the document is missing, or nothing could be started
  BroughtToFront, // an editor window showing it was brought to the front
  StartedEditor,  // an editor of the list was started with it
  StartedDefault, // xdg-open was started with it
};

// Shows a text document: when an editor window already shows it (by its
// title, see EditorTitleShowsDocument), that window is brought to the front
// (ForceForegroundWindow); otherwise the first editor of the list on PATH
// is started with the document's full path as its one argument, and when
// there is none, xdg-open.  Returns at once.  False when the file does not
// exist or no program could be started.  `AActivationToken`, when given,
// goes to a started program as XDG_ACTIVATION_TOKEN, so that a Wayland
// compositor lets its window (or the window of its running instance, which
// it hands the document to) take the focus.
bool OpenTextInEditor(const QString &AFileName, TEditorAction *AAction = nullptr,
                      const QString &AActivationToken = QString());

// Starts `AProgram` with the single argument `AFileName`.  False when it
// could not be started.
bool OpenWithProgram(const QString &AProgram, const QString &AFileName,
                     const QString &AActivationToken = QString());

// Starts xdg-open with `AFileName`, which opens it in the program the
// desktop associates with it.  False when xdg-open is missing or could not
// be started.
bool OpenWithDefaultProgram(const QString &AFileName, const QString &AActivationToken = QString());

// Starts `AProgram` with `AArguments`, detached, with XDG_ACTIVATION_TOKEN
// set to `AActivationToken` when that is given.  False when it could not be
// started.
bool StartDetachedProgram(const QString &AProgram, const QStringList &AArguments,
                          const QString &AActivationToken = QString());

} // namespace tw::util
