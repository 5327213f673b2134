#pragma once
// Every modal message of the program goes through ShowMessage, with the
// German captions and button texts.  Tests install a handler that answers
// and records the messages instead of showing a box.

#include <QString>
#include <functional>

class QWidget;

namespace tw::util {

enum class MsgKind { Error, Warning, Question, Information };
enum class MsgButtons { Ok, YesNo, YesNoCancel };
enum class MsgResult { Ok, Yes, No, Cancel };

struct MessageRequest {
  MsgKind kind;
  MsgButtons buttons;
  QString text;    // as the program words it; "\r" marks a line break
  QString caption; // "Fehler", "Warnung", "Bestätigen" or "Informationen"
};

// Shows a modal box; returns the button the user chose (Cancel or No when
// the box is closed without a choice, Ok for an OK box).
MsgResult ShowMessage(QWidget *parent, const QString &text, MsgKind kind,
                      MsgButtons buttons = MsgButtons::Ok);
// Shortcut for the error box with OK.
void ShowError(QWidget *parent, const QString &text);

// The caption of a box of `kind`.
QString MessageCaption(MsgKind kind);

// Replaces the real boxes (tests): the handler gets every request and gives
// the answer.  An empty handler restores the real boxes.
using MessageHandler = std::function<MsgResult(const MessageRequest &)>;
void SetMessageHandler(MessageHandler handler);

// Called after every modal box or dialog of the program has closed.
void SetModalEndHook(std::function<void()> hook);
void NotifyModalEnd();

} // namespace tw::util
