#include "util/SaveDialog.h"

#include "util/AppFont.h"
#include "util/MessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace tw::util {

namespace {

SaveDialogHandler &Handler() {
  static SaveDialogHandler handler;
  return handler;
}

// `extension` written in the manner of `like`: all capitals when `like` is,
// else small letters.
QString InCaseOf(const QString &extension, const QString &like) {
  return !like.isEmpty() && like == like.toUpper() ? extension.toUpper() : extension.toLower();
}

// A file dialog whose confirmation goes through TSaveDialog::Confirm, which
// may keep it open.  The name the user typed is taken as one literal name
// (the stock dialog reads quotes as a list of names), and a change of the
// file type changes only an extension of one of the types, keeping its case
// (the stock dialog replaces any extension with the filter's, in capitals).
class ConfirmingFileDialog : public QFileDialog {
public:
  ConfirmingFileDialog(QWidget *parent, TSaveDialog &owner)
      : QFileDialog(parent, owner.Title), owner_(owner) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    nameEdit_ = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    // The stock dialog has rewritten the name when this arrives; the name
    // as it was before the user's key or click is put right.
    connect(this, &QFileDialog::filterSelected, this, [this](const QString &filter) {
      if (!nameEdit_ || !nameNoted_)
        return;
      nameEdit_->setText(NameForType(nameBefore_, nameFilters().indexOf(filter) + 1));
      nameBefore_ = nameEdit_->text();
    });
    qApp->installEventFilter(this);
  }
  ~ConfirmingFileDialog() override { qApp->removeEventFilter(this); }

  void accept() override {
    const QString typed = nameEdit_ ? nameEdit_->text() : QString();
    if (typed.isEmpty())
      return; // no file chosen yet
    const QString file = TypedPath(typed);
    // A typed folder name (or "..") opens that folder, as in any file
    // dialog; only a file is a choice.
    if (QFileInfo(file).isDir()) {
      setDirectory(file);
      nameEdit_->clear();
      return;
    }
    const int index = nameFilters().indexOf(selectedNameFilter()) + 1;
    if (!owner_.Confirm(file, index > 0 ? index : 1)) {
      activateWindow(); // the user chooses again
      return;
    }
    QDialog::accept();
  }

protected:
  bool eventFilter(QObject *watched, QEvent *event) override {
    // The name as it is before a key or a click can change the file type.
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      if (nameEdit_) {
        nameBefore_ = nameEdit_->text();
        nameNoted_ = true;
      }
      break;
    default:
      break;
    }
    return QFileDialog::eventFilter(watched, event);
  }

private:
  // The typed text as a path: absolute as it is, "~/..." in the home
  // folder, anything else in the dialog's folder.
  QString TypedPath(const QString &typed) const {
    if (typed.startsWith(u'/'))
      return typed;
    if (typed == u'~' || typed.startsWith(QStringLiteral("~/")))
      return QDir::homePath() + typed.mid(1);
    return directory().absoluteFilePath(typed);
  }

  // `name` for file type `filterIndex`: an extension of another type
  // becomes this type's, in the same case; any other name stays.
  QString NameForType(const QString &name, int filterIndex) const {
    const QString suffix = QFileInfo(name).suffix();
    const int typed = owner_.FilterIndexOfExtension(suffix);
    if (typed == 0 || typed == filterIndex || filterIndex < 1)
      return name;
    return name.left(name.size() - suffix.size()) +
           InCaseOf(owner_.FilterExtension(filterIndex), suffix);
  }

  TSaveDialog &owner_;
  QLineEdit *nameEdit_ = nullptr;
  QString nameBefore_;
  bool nameNoted_ = false;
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

int TSaveDialog::FilterIndexOfExtension(const QString &extension) const {
  if (extension.isEmpty())
    return 0;
  for (int index = 1; index <= FilterNames().size(); ++index)
    if (FilterExtension(index).compare(extension, Qt::CaseInsensitive) == 0)
      return index;
  return 0;
}

QString TSaveDialog::NameFieldText() const {
  if (!FileName.isEmpty())
    return QFileInfo(FileName).fileName();
  if (SuggestedName.isEmpty())
    return {};
  return SuggestedName + u'.' + FilterExtension(FilterIndex).toLower();
}

bool TSaveDialog::Confirm(const QString &file, int filterIndex) {
  if (file.isEmpty() || QFileInfo(file).isDir())
    return false; // no file chosen yet
  // The extension the user wrote decides the type, never the other way
  // round: "x.wav" is a WAV file whatever filter is chosen, and its name is
  // not changed (on this system "x.WAV" would be another file).
  QString chosen = file;
  const int typed = FilterIndexOfExtension(QFileInfo(chosen).suffix());
  if (typed > 0)
    filterIndex = typed;
  else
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
    ApplyProgramLook(&dialog, TProgramPart::Dialog);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setSizeGripEnabled(true);
    // Names on disk may be written in either case.
    QStringList filters;
    for (const QString &name : FilterNames()) {
      const QString ext = name.section(u'.', -1).remove(u')');
      filters << QStringLiteral("%1 (*.%2 *.%3)")
                     .arg(name.section(u'(', 0, 0).trimmed(), ext.toUpper(), ext.toLower());
    }
    dialog.setNameFilters(filters);
    if (FilterIndex >= 1 && FilterIndex <= filters.size())
      dialog.selectNameFilter(filters[FilterIndex - 1]);
    if (!InitialDir.isEmpty())
      dialog.setDirectory(InitialDir);
    const QString name = NameFieldText();
    if (!name.isEmpty())
      dialog.selectFile(name);
    NameListsByTheirLabels(dialog);
    chosen = dialog.exec() == QDialog::Accepted;
    // A question asked over the dialog (append or replace) may have left
    // the window manager with no window to give the keyboard back to: the
    // window the dialog came from takes it, or the user's keys go nowhere.
    if (parent && parent->isVisible())
      parent->window()->activateWindow();
  }
  NotifyModalEnd();
  return chosen;
}

} // namespace tw::util
