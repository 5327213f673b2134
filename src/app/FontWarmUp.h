#pragma once
// Reads the system's fonts ahead, on a helper thread, while the
// user-interface thread goes on with other work.  Two stages, each started
// as early as it can be:
//  - FontConfig: fontconfig's configuration files and font caches, most of
//    what reading the fonts costs.  It needs no application object, so main
//    starts it first, and it runs while the toolkit starts (connection to the
//    window server, platform plugin, accessibility bus).
//  - FontList: the toolkit's list of the system's fonts, filled from that
//    configuration; it needs the application object, so the window starts it
//    before it makes its controls and menus.  The first text the window
//    measures needs the list.
// A thread that needs the fonts before the helper is done waits inside the
// library: fontconfig and the toolkit's font database are safe to use from
// any thread.

#include <thread>

namespace tw::app {

class TFontWarmUp {
public:
  enum class TStage { FontConfig, FontList };

  // Starts the helper thread; where none can be had, or the list is asked
  // for without an application object, nothing is read ahead.
  explicit TFontWarmUp(TStage stage);
  // Waits for the helper thread.
  ~TFontWarmUp();
  TFontWarmUp(const TFontWarmUp &) = delete;
  TFontWarmUp &operator=(const TFontWarmUp &) = delete;

private:
  std::thread FThread;
};

} // namespace tw::app
