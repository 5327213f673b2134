#pragma once
// The save dialog: title, default extension, a filter list with a 1-based
// index, the folder and file name it opens with, and a hook that runs when
// the user confirms a file and may keep the dialog open.  Tests install a
// handler that plays the user instead of showing the dialog.

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace tw::util {

class TSaveDialog {
public:
  QString Title;
  QString DefaultExt;  // without the dot, e.g. "WAV"
  QString Filter;      // "Name (*.EXT)|*.EXT|Name2 (*.EXT2)|*.EXT2"
  int FilterIndex = 1; // 1-based
  QString InitialDir;  // with or without a trailing '/'
  QString FileName;    // the chosen full path after Execute
  // The name offered (without extension) when FileName is empty, so that
  // one key saves; the extension of the chosen type is added.
  QString SuggestedName;
  // Runs when the user confirms `FileName`; false keeps the dialog open.
  std::function<bool(const QString &fileName)> OnCanClose;

  // Shows the dialog modally; true when a file was chosen.
  bool Execute(QWidget *parent);

  // What the dialog does when the user confirms `file` with filter
  // `filterIndex`: a name ending in one of the filters' extensions (in any
  // case) keeps it and takes that filter's type; any other name gets the
  // extension of `filterIndex` added.  Refuses (with a warning) a missing
  // folder or a read-only file, and runs OnCanClose.  True when the dialog
  // closes with that file (FileName and FilterIndex then hold it).
  bool Confirm(const QString &file, int filterIndex);

  // What the name field shows when the dialog opens: the name part of
  // FileName, else SuggestedName with the extension of FilterIndex.
  QString NameFieldText() const;

  // The filter's entries as "Name (*.EXT)" and their extensions.
  QStringList FilterNames() const;
  QString FilterExtension(int filterIndex) const;
  // The filter whose extension `extension` is (any case); 0 for none.
  int FilterIndexOfExtension(const QString &extension) const;
};

// Replaces the real dialog (tests): the handler plays the user, typically
// calling Confirm one or more times, and returns whether a file was chosen.
using SaveDialogHandler = std::function<bool(TSaveDialog &)>;
void SetSaveDialogHandler(SaveDialogHandler handler);

} // namespace tw::util
