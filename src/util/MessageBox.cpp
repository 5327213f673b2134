/*
 * Sends every message through ShowMessage. It builds a request carrying the kind's caption and
 * gives it to the installed handler if there is one, or else to ShowBox. In both cases it runs the
 * modal-end hook afterwards. The handler and the hook are function-local statics, each replaced
 * whole by its setter. ShowBox builds a QMessageBox in the program's look with German buttons,
 * then maps the clicked button back to a MsgResult.
 */
#include "util/MessageBox.h"

#include "util/AppFont.h"

#include <QMessageBox>
#include <QPushButton>

namespace tw::util {

namespace {
// Created empty on first use. It stays empty, and real boxes are shown, until SetMessageHandler
// sets it.
MessageHandler &Handler() {
  static MessageHandler handler;
  return handler;
}
} // namespace

QString MessageCaption(MsgKind kind) {
  switch (kind) {
  case MsgKind::Error:
    return QStringLiteral("Fehler");
  case MsgKind::Warning:
    return QStringLiteral("Warnung");
  case MsgKind::Question:
    return QStringLiteral("Bestätigen");
  case MsgKind::Information:
    return QStringLiteral("Informationen");
  }
  // Reached only with a value outside the four kinds.
  return {};
}

namespace {
std::function<void()> &ModalEndHook() {
  static std::function<void()> hook;
  return hook;
}
} // namespace

void SetMessageHandler(MessageHandler handler) { Handler() = std::move(handler); }

void SetModalEndHook(std::function<void()> hook) { ModalEndHook() = std::move(hook); }

void NotifyModalEnd() {
  // Without a hook, nothing happens.
  if (ModalEndHook())
    ModalEndHook()();
}

namespace {
// Shows the real box.
MsgResult ShowBox(QWidget *parent, const MessageRequest &request);
} // namespace

MsgResult ShowMessage(QWidget *parent, const QString &text, MsgKind kind, MsgButtons buttons) {
  const MessageRequest request{kind, buttons, text, MessageCaption(kind)};
  // An installed handler replaces the box entirely: no window is shown, and its answer is
  // returned.
  const MsgResult result = Handler() ? Handler()(request) : ShowBox(parent, request);
  NotifyModalEnd();
  return result;
}

namespace {
MsgResult ShowBox(QWidget *parent, const MessageRequest &request) {
  const QString &text = request.text;
  const MsgKind kind = request.kind;
  const MsgButtons buttons = request.buttons;
  QMessageBox box(parent);
  // Read in the user's font and colours, as the window is.
  ApplyProgramLook(&box, TProgramPart::Box);
  box.setWindowTitle(request.caption);
  QString shown = text;
  // CR LF is replaced first so it gives one break, not two. "a\r\nb\rc" becomes "a\nb\nc".
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
  box.setText(shown);
  switch (kind) {
  case MsgKind::Error:
    box.setIcon(QMessageBox::Critical);
    break;
  case MsgKind::Warning:
    box.setIcon(QMessageBox::Warning);
    break;
  case MsgKind::Question:
    box.setIcon(QMessageBox::Question);
    break;
  case MsgKind::Information:
    box.setIcon(QMessageBox::Information);
    break;
  }
  // Buttons that are not added stay null.
  QPushButton *yes = nullptr, *no = nullptr, *ok = nullptr, *cancel = nullptr;
  if (buttons == MsgButtons::Ok) {
    ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    box.setEscapeButton(ok);
  } else {
    yes = box.addButton(QStringLiteral("&Ja"), QMessageBox::YesRole);
    no = box.addButton(QStringLiteral("&Nein"), QMessageBox::NoRole);
    box.setDefaultButton(yes);
    if (buttons == MsgButtons::YesNoCancel) {
      cancel = box.addButton(QStringLiteral("Abbrechen"), QMessageBox::RejectRole);
      box.setEscapeButton(cancel);
    } else {
      box.setEscapeButton(no);
    }
  }
  box.exec();
  QAbstractButton *clicked = box.clickedButton();
  // The clicked check keeps a null click, from a box closed without a button, from matching a null
  // button.
  if (clicked && clicked == ok)
    return MsgResult::Ok;
  if (clicked && clicked == yes)
    return MsgResult::Yes;
  if (clicked && clicked == no)
    return MsgResult::No;
  // Nothing matched, for example when the window was closed. An OK box gives Ok, a three-button
  // box gives Cancel, and a yes/no box gives No.
  if (buttons == MsgButtons::Ok)
    return MsgResult::Ok;
  return buttons == MsgButtons::YesNoCancel ? MsgResult::Cancel : MsgResult::No;
}
} // namespace

void ShowError(QWidget *parent, const QString &text) {
  ShowMessage(parent, text, MsgKind::Error, MsgButtons::Ok);
}

} // namespace tw::util
