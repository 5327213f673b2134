#pragma once
// Reads the system's fonts on helper threads while the program starts, in
// two steps:
//
// - TFontConfigWarmUp loads fontconfig's configuration files and font
//   caches.  That is most of the cost and needs no application object, so
//   main starts it first: it runs while the toolkit starts (connection to
//   the window server, platform plugin, accessibility bus).
// - TFontDatabaseWarmUp fills the toolkit's font list from it once the
//   application object exists, while the window's controls are made.
//
// The first text the window measures needs that list.  When the user-
// interface thread needs the fonts before a helper is done, it waits for it
// inside the toolkit or fontconfig, both safe to use from any thread.

#include <thread>

namespace tw::app {

class TFontConfigWarmUp {
public:
  // Starts the helper thread.
  TFontConfigWarmUp();
  // Waits for the helper thread.
  ~TFontConfigWarmUp();
  TFontConfigWarmUp(const TFontConfigWarmUp &) = delete;
  TFontConfigWarmUp &operator=(const TFontConfigWarmUp &) = delete;

private:
  std::thread FThread;
};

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
