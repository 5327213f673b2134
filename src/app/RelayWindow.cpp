/*
 * Carries messages across threads as custom Qt events. Post queues a RelayEvent, event() unpacks
 * it on the object's thread and hands it to Send. Send gives it to the target unless the window
 * reports that it is closing.
 */
#include "app/RelayWindow.h"

#include <QCoreApplication>

namespace tw::app {

QEvent::Type RelayEvent::EventType() {
  // Registered once, so every RelayEvent shares one event type.
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

RelayWindow::RelayWindow(Target target, std::function<bool()> isClosing)
    : FTarget(std::move(target)), FIsClosing(std::move(isClosing)) {
  setObjectName(QStringLiteral("RelayWindow"));
}

void RelayWindow::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  QCoreApplication::postEvent(this, new RelayEvent(msg, wParam, lParam));
}

bool RelayWindow::Send(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (FIsClosing && FIsClosing())
    return false;
  return FTarget ? FTarget(msg, wParam, lParam) : false;
}

bool RelayWindow::event(QEvent *event) {
  if (event->type() == RelayEvent::EventType()) {
    auto *relay = static_cast<RelayEvent *>(event);
    Send(relay->Msg, relay->WParam, relay->LParam);
    return true;
  }
  return QObject::event(event);
}

} // namespace tw::app
