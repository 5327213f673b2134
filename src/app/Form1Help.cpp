// The Hilfe menu: the three documents in the system's text editor, the
// hand-over to the updater, the contact links and the About box.

#include "app/Form1_TW.h"

#include "util/HelpDocuments.h"
#include "util/MessageBox.h"
#include "util/ProgramInfo.h"
#include "util/Updater.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>

namespace tw::app {

void TForm1_TW::MM_HilfeClick() {
  const std::pair<QAction *, int> documents[] = {
      {MM_H_Hilfe, 1}, {MM_H_Kurztasten, 2}, {MM_H_History, 3}};
  for (const auto &[item, tag] : documents)
    item->setEnabled(!util::FindHelpDocument(util::HelpDocumentName(tag)).isEmpty());
  MM_H_Update->setEnabled(util::UpdaterAvailable());
}

void TForm1_TW::MM_H_HilfeKurztastenHistoryClick(int tag) {
  // A missing document shows nothing: its item is disabled anyway.
  util::OpenHelpDocument(tag, ActivationTokenForProgram());
}

void TForm1_TW::MM_H_MailHomepageSpendenClick(int tag) {
  // Whether a mail program or browser took it is not examined.
  QDesktopServices::openUrl(util::ContactLinkUrl(tag));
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
