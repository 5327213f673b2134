#include "app/KeyPressClock.h"

#include <QCoreApplication>
#include <QEvent>

namespace tw::app {

KeyPressClock::KeyPressClock(QObject *parent) : QObject(parent) {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->installEventFilter(this);
}

KeyPressClock::~KeyPressClock() {
  if (QCoreApplication *app = QCoreApplication::instance())
    app->removeEventFilter(this);
}

bool KeyPressClock::eventFilter(QObject *watched, QEvent *event) {
  // A key bound to a shortcut reaches the program as a shortcut override
  // only: its key press is never delivered.
  const QEvent::Type type = event->type();
  if (type == QEvent::KeyPress || type == QEvent::ShortcutOverride) {
    lastPress_ = Clock::now();
    pressedOnce_ = true;
  }
  return QObject::eventFilter(watched, event);
}

} // namespace tw::app
