#include "util/SaveDialog.h"

#include "util/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>

namespace tw::util {

namespace {

SaveDialogHandler &Handler() {
  static SaveDialogHandler handler;
  return handler;
}

// A file dialog whose confirmation goes through TSaveDialog::Confirm, which
// may keep it open.
class ConfirmingFileDialog : public QFileDialog {
public:
  ConfirmingFileDialog(QWidget *parent, TSaveDialog &owner)
      : QFileDialog(parent, owner.Title), owner_(owner) {}

  void accept() override {
    const QStringList files = selectedFiles();
    if (files.isEmpty())
      return;
    // A typed folder name (or "..") opens that folder, as in any file
    // dialog; only a file is a choice.
    if (QFileInfo(files.first()).isDir()) {
      QFileDialog::accept();
      return;
    }
    const int index = nameFilters().indexOf(selectedNameFilter()) + 1;
    if (!owner_.Confirm(files.first(), index > 0 ? index : 1)) {
      activateWindow(); // the user chooses again
      return;
    }
    QDialog::accept();
  }

private:
  TSaveDialog &owner_;
};

// Qt's file dialog leaves its type list without a label of its own, so a
// screen reader reads it by its entry alone; the label beside it becomes its
// label (and its Alt key, where it has one, moves the focus there).
void NameListsByTheirLabels(QFileDialog &dialog) {
  const std::pair<const char *, const char *> pairs[] = {{"fileTypeLabel", "fileTypeCombo"},
                                                         {"lookInLabel", "lookInCombo"}};
  for (const auto &[labelName, listName] : pairs) {
    auto *label = dialog.findChild<QLabel *>(QLatin1String(labelName));
    auto *list = dialog.findChild<QComboBox *>(QLatin1String(listName));
    if (label && list && !label->buddy())
      label->setBuddy(list);
  }
}

} // namespace

void SetSaveDialogHandler(SaveDialogHandler handler) { Handler() = std::move(handler); }

QStringList TSaveDialog::FilterNames() const {
  const QStringList parts = Filter.split(u'|');
  QStringList names;
  for (int i = 0; i + 1 < parts.size(); i += 2)
    names << parts[i];
  return names;
}

QString TSaveDialog::FilterExtension(int filterIndex) const {
  const QStringList parts = Filter.split(u'|');
  const int at = 2 * (filterIndex - 1) + 1;
  if (filterIndex < 1 || at >= parts.size())
    return DefaultExt;
  QString pattern = parts[at].section(u';', 0, 0).trimmed(); // "*.WAV"
  pattern.remove(0, pattern.indexOf(u'.') + 1);
  return pattern.contains(u'*') || pattern.isEmpty() ? DefaultExt : pattern;
}

bool TSaveDialog::Confirm(const QString &file, int filterIndex) {
  if (file.isEmpty() || QFileInfo(file).isDir())
    return false; // no file chosen yet
  QString chosen = file;
  if (QFileInfo(chosen).suffix().isEmpty())
    chosen += u'.' + FilterExtension(filterIndex).toLower();
  const QFileInfo info(chosen);
  QWidget *dialog = QApplication::activeModalWidget();
  if (!info.dir().exists()) {
    ShowMessage(dialog,
                QStringLiteral("Der Ordner \"%1\" existiert nicht!").arg(info.absolutePath()),
                MsgKind::Warning);
    return false;
  }
  if (info.exists() && !info.isWritable()) {
    ShowMessage(dialog,
                QStringLiteral("Die Datei \"%1\" ist schreibgeschützt!\rBitte wählen Sie einen "
                               "anderen Dateinamen.")
                    .arg(chosen),
                MsgKind::Warning);
    return false;
  }
  if (OnCanClose && !OnCanClose(chosen))
    return false;
  FileName = chosen;
  FilterIndex = filterIndex;
  return true;
}

bool TSaveDialog::Execute(QWidget *parent) {
  bool chosen;
  if (Handler()) {
    chosen = Handler()(*this);
  } else {
    ConfirmingFileDialog dialog(parent, *this);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    // Names on disk may be written in either case.
    QStringList filters;
    for (const QString &name : FilterNames()) {
      const QString ext = name.section(u'.', -1).remove(u')');
      filters << QStringLiteral("%1 (*.%2 *.%3)").arg(name.section(u'(', 0, 0).trimmed(),
                                                       ext.toUpper(), ext.toLower());
    }
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
      dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!InitialDir.isEmpty())
      dialog.setDirectory(InitialDir);
    if (!FileName.isEmpty())
      dialog.selectFile(QFileInfo(FileName).fileName());
    NameListsByTheirLabels(dialog);
    chosen = dialog.exec() == QDialog::Accepted;
  }
  NotifyModalEnd();
  return chosen;
}

} // namespace tw::util
