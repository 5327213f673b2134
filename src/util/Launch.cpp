#include "util/Launch.h"

#include "util/WindowSearch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace tw::util {

namespace {

// How the editors of TextEditorNames name themselves at the end of their
// window titles (GNOME's editor by its English or German title).
const QStringList &EditorTitleNames() {
  static const QStringList names = {
      QStringLiteral("gedit"),   QStringLiteral("Text Editor"), QStringLiteral("Texteditor"),
      QStringLiteral("Kate"),    QStringLiteral("KWrite"),      QStringLiteral("Mousepad"),
      QStringLiteral("Pluma"),   QStringLiteral("xed"),         QStringLiteral("FeatherPad"),
      QStringLiteral("Leafpad"), QStringLiteral("Geany"),
  };
  return names;
}

// The separators editors put before their name: hyphen, en dash, em dash.
const QStringList &TitleSeparators() {
  static const QStringList separators = {QStringLiteral(" - "), QStringLiteral(" \u2013 "),
                                         QStringLiteral(" \u2014 ")};
  return separators;
}

// The part of `title` before " - <editor>", or a null string when the
// title does not end in an editor's name.
QString DocumentPartOfTitle(const QString &title) {
  for (const QString &separator : TitleSeparators()) {
    for (const QString &editor : EditorTitleNames()) {
      const QString tail = separator + editor;
      if (title.size() > tail.size() && title.endsWith(tail, Qt::CaseInsensitive))
        return title.left(title.size() - tail.size());
    }
  }
  return {};
}

// The ways editors write the document in their titles.
QStringList ShownNames(const QString &fileName) {
  const QFileInfo info(fileName);
  const QString path = info.absoluteFilePath();
  QStringList names{info.fileName(), path};
  const QString home = QDir::homePath();
  if (!home.isEmpty() && home != QStringLiteral("/") && path.startsWith(home + u'/'))
    names.append(u'~' + path.mid(home.size()));
  return names;
}

} // namespace

QString QuoteIfSpaced(const QString &APath) {
  if (!APath.contains(u' '))
    return APath;
  QString inner = APath;
  inner.replace(QStringLiteral("\""), QStringLiteral("\"\""));
  return u'"' + inner + u'"';
}

QStringList TextEditorNames() {
  return {QStringLiteral("gedit"),  QStringLiteral("gnome-text-editor"), QStringLiteral("kate"),
          QStringLiteral("kwrite"), QStringLiteral("mousepad"),          QStringLiteral("pluma"),
          QStringLiteral("xed"),    QStringLiteral("featherpad"),        QStringLiteral("leafpad"),
          QStringLiteral("geany")};
}

QString FindProgramOnPath(const QString &AProgram) {
  if (AProgram.isEmpty() || AProgram.contains(u'/'))
    return {};
  const QStringList folders =
      QString::fromLocal8Bit(qgetenv("PATH")).split(u':', Qt::SkipEmptyParts);
  for (const QString &folder : folders) {
    if (!QDir::isAbsolutePath(folder))
      continue;
    const QFileInfo candidate(QDir(folder).filePath(AProgram));
    if (candidate.isFile() && candidate.isExecutable())
      return candidate.absoluteFilePath();
  }
  return {};
}

QString FindTextEditor() {
  for (const QString &editor : TextEditorNames()) {
    const QString path = FindProgramOnPath(editor);
    if (!path.isEmpty())
      return path;
  }
  return {};
}

bool EditorTitleShowsDocument(const QString &ACaption, const QString &AFileName) {
  if (AFileName.isEmpty())
    return false;
  QString document = DocumentPartOfTitle(ACaption.trimmed());
  if (document.isEmpty())
    return false;
  if (document.startsWith(u'*'))
    document.remove(0, 1); // unsaved changes
  for (const QString &shown : ShownNames(AFileName)) {
    if (document == shown || document.startsWith(shown + u' '))
      return true;
  }
  return false;
}

bool StartDetachedProgram(const QString &AProgram, const QStringList &AArguments,
                          const QString &AActivationToken) {
  if (AProgram.isEmpty())
    return false;
  QProcess process;
  if (!AActivationToken.isEmpty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), AActivationToken);
    process.setProcessEnvironment(environment);
  }
  process.setProgram(AProgram);
  process.setArguments(AArguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

bool OpenWithProgram(const QString &AProgram, const QString &AFileName,
                     const QString &AActivationToken) {
  return StartDetachedProgram(AProgram, {AFileName}, AActivationToken);
}

bool OpenWithDefaultProgram(const QString &AFileName, const QString &AActivationToken) {
  return StartDetachedProgram(FindProgramOnPath(QStringLiteral("xdg-open")), {AFileName},
                              AActivationToken);
}

bool OpenTextInEditor(const QString &AFileName, TEditorAction *AAction,
                      const QString &AActivationToken) {
  if (AAction)
    *AAction = TEditorAction::None;
  const QFileInfo info(AFileName);
  if (AFileName.isEmpty() || !info.isFile())
    return false;
  // The full path: it starts with '/', so no editor can take it for an
  // option, and it does not depend on the current folder.
  const QString path = info.absoluteFilePath();

  const TWindowHandle shown = FindTopLevelWindow(
      [&path](const QString &caption) { return EditorTitleShowsDocument(caption, path); });
  if (shown != 0) {
    // Whether the window manager let it come forward is not asked: the
    // document is open either way and must not be opened twice.
    ForceForegroundWindow(shown);
    if (AAction)
      *AAction = TEditorAction::BroughtToFront;
    return true;
  }
  const QString editor = FindTextEditor();
  // Where no window list can be searched (Wayland), the editor is started
  // again with the token: an editor that keeps one instance hands the
  // document to it, which shows its window with the token; any other one
  // opens it once more.
  if (!editor.isEmpty() && OpenWithProgram(editor, path, AActivationToken)) {
    if (AAction)
      *AAction = TEditorAction::StartedEditor;
    return true;
  }
  if (OpenWithDefaultProgram(path, AActivationToken)) {
    if (AAction)
      *AAction = TEditorAction::StartedDefault;
    return true;
  }
  return false;
}

} // namespace tw::util
