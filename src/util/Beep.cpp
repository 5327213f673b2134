/*
 * Sounds the warning beep through a replaceable static handler, or the application's own beep
 * while none is set.
 */
#include "util/Beep.h"

#include <QApplication>

namespace tw::util {

namespace {
std::function<void()> &Handler() {
  static std::function<void()> handler;
  return handler;
}
} // namespace

void MessageBeep() {
  if (Handler())
    Handler()();
  else
    QApplication::beep();
}

void SetBeepHandler(std::function<void()> AHandler) { Handler() = std::move(AHandler); }

} // namespace tw::util
