#pragma once
// Reads the system's font list (fontconfig: its configuration files and
// cache) on a helper thread while the window's controls are being made.
// The first text the window measures needs that list; reading it is a good
// part of the program's start, and the user-interface thread meanwhile has
// other work (the controls, the menus, the accessibility bus).  When that
// thread needs the fonts before the helper is done, it waits for it inside
// the toolkit, whose font database is safe to use from any thread.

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
