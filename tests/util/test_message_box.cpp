// What a screen reader finds of a message box: its title as the alert's
// name and its text as the alert's description, there from the moment the
// box opens (a reader that looks for showing labels inside may look too
// early), for every kind of box.

#include "util/MessageBox.h"

#include <QAccessible>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace tw::util {
namespace {

struct Seen {
  bool found = false;
  QAccessible::Role role = QAccessible::NoRole;
  QString name;
  QString description;
};

// Shows the real box and reads its accessible interface once it is open;
// the box is then answered by Escape, as a user would.
Seen ShowAndRead(const QString &text, MsgKind kind, MsgButtons buttons) {
  Seen seen;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || !box->isVisible())
      return;
    poll.stop();
    if (QAccessibleInterface *alert = QAccessible::queryAccessibleInterface(box)) {
      seen.found = true;
      seen.role = alert->role();
      seen.name = alert->text(QAccessible::Name);
      seen.description = alert->text(QAccessible::Description);
    }
    box->reject();
  });
  poll.start(10);
  ShowMessage(nullptr, text, kind, buttons);
  return seen;
}

TEST(MessageBoxTest, TheTextIsTheAlertsDescriptionFromTheStart) {
  struct Case {
    MsgKind kind;
    MsgButtons buttons;
    const char *text;
    const char *description;
  };
  const Case cases[] = {
      {MsgKind::Warning, MsgButtons::Ok, "Der Ordner \"/gibtsnicht\" existiert nicht.",
       "Der Ordner \"/gibtsnicht\" existiert nicht."},
      {MsgKind::Error, MsgButtons::Ok, "Aufnahme konnte nicht gestartet werden!",
       "Aufnahme konnte nicht gestartet werden!"},
      // Lines broken the old way are read as lines.
      {MsgKind::Question, MsgButtons::YesNoCancel, "Datei existiert!\rAnhängen?\r\nJa=Anhängen",
       "Datei existiert!\nAnhängen?\nJa=Anhängen"},
      {MsgKind::Information, MsgButtons::YesNo, "Es muss ein Dateiname angegeben werden!",
       "Es muss ein Dateiname angegeben werden!"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    const Seen seen = ShowAndRead(QString::fromUtf8(c.text), c.kind, c.buttons);
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.role, QAccessible::AlertMessage);
    EXPECT_EQ(seen.name.toStdString(), MessageCaption(c.kind).toStdString());
    EXPECT_EQ(seen.description.toStdString(), c.description);
  }
}

} // namespace
} // namespace tw::util
