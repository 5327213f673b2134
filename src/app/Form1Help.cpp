// The Hilfe menu: the three documents in the system's text editor, the
// hand-over to the updater, the contact links and the About box.

#include "app/Form1_TW.h"

#include "dialogs/TTextShowDlg.h"
#include "util/HelpDocuments.h"
#include "util/MessageBox.h"
#include "util/ProgramInfo.h"
#include "util/Updater.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace tw::app {

namespace {
// The help texts are a few dozen KiB; a larger file is shown only in part.
constexpr qint64 kMaxShownDocumentBytes = 4 * 1024 * 1024;
} // namespace

void TForm1_TW::MM_HilfeClick() {
  const std::pair<QAction *, int> documents[] = {
      {MM_H_Hilfe, 1}, {MM_H_Kurztasten, 2}, {MM_H_History, 3}};
  for (const auto &[item, tag] : documents)
    item->setEnabled(!util::FindHelpDocument(util::HelpDocumentName(tag)).isEmpty());
  MM_H_Update->setEnabled(util::UpdaterAvailable());
}

void TForm1_TW::MM_H_HilfeKurztastenHistoryClick(int tag) {
  // A missing document shows nothing: its item is disabled anyway.
  if (util::OpenHelpDocument(tag, ActivationTokenForProgram()))
    return;
  // No editor could be started: the text in a window of our own.
  const QString path = util::FindHelpDocument(util::HelpDocumentName(tag));
  QFile file(path);
  if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
    return;
  const QString text = QString::fromUtf8(file.read(kMaxShownDocumentBytes));
  dialogs::TTextShowDlg dlg(this, dialogs::TTextShowDlg::TKind::Document,
                            QFileInfo(path).fileName(), QString(), text);
  dlg.exec();
}

void TForm1_TW::MM_H_MailHomepageSpendenClick(int tag) {
  const QUrl url = util::ContactLinkUrl(tag);
  // Whether a mail program or browser did something with it later is not
  // examined; only that none could be asked.
  if (QDesktopServices::openUrl(url))
    return;
  const bool mail = url.scheme() == QLatin1String("mailto");
  const QString address = mail ? url.path() : url.toString();
  dialogs::TTextShowDlg dlg(
      this, dialogs::TTextShowDlg::TKind::Address,
      mail ? QStringLiteral("Mail-Adresse") : QStringLiteral("Internetadresse"),
      mail ? QStringLiteral("Es konnte kein Mail-Programm geöffnet werden. Die Adresse zum "
                            "Kopieren (Strg+C):")
           : QStringLiteral("Es konnte kein Browser geöffnet werden. Die Adresse zum Kopieren "
                            "(Strg+C):"),
      address);
  dlg.exec();
}

void TForm1_TW::MM_H_UpdateClick() {
  util::TUpdaterConfig config;
  config.WindowCaption = windowTitle();
  config.ProgramFile = QApplication::applicationFilePath();
  config.FontName = AktFont.Name;
  config.FontSizePt = AktFont.Size;
  config.FontBold = AktFont.Bold;
  config.FontColor = AktFont.Color;
  config.BackColor = AktBackColor;
  const util::TUpdaterHandOver handOver = util::StartUpdater(config);
  // An updater that could not be started goes unnoticed, as its shell
  // start would.
  if (handOver.Result == util::TUpdaterResult::ConfigNotSaved)
    util::ShowError(this, util::UpdaterErrorText(handOver.ConfigPath));
}

void TForm1_TW::MM_H_InfoClick() {
  util::ShowMessage(this, util::AboutText(), util::MsgKind::Information);
}

} // namespace tw::app
