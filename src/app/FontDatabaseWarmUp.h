#pragma once
// Fills the toolkit's list of the system's fonts on a helper thread while the
// window's controls are being made.  The first text the window measures
// needs that list; the user-interface thread meanwhile has other work (the
// controls, the menus).  When that thread needs the fonts before the helper
// is done, it waits for it inside the toolkit, whose font database is safe
// to use from any thread.  fontconfig itself has been read from the start of
// main on (TFontConfigWarmUp).

#include <thread>

namespace tw::app {

class TFontDatabaseWarmUp {
public:
  // Starts the helper thread; needs the application object.
  TFontDatabaseWarmUp();
  // Waits for the helper thread.
  ~TFontDatabaseWarmUp();
  TFontDatabaseWarmUp(const TFontDatabaseWarmUp &) = delete;
  TFontDatabaseWarmUp &operator=(const TFontDatabaseWarmUp &) = delete;

private:
  std::thread FThread;
};

} // namespace tw::app
