#pragma once
// Loads fontconfig's configuration files and font caches on a helper thread.
// That is most of what reading the system's fonts costs, and it needs no
// application object, so main starts it first: it runs while the toolkit
// starts (connection to the window server, platform plugin, accessibility
// bus).  The toolkit's own font list is then filled from it quickly
// (TFontDatabaseWarmUp).  When fontconfig is needed before the helper is
// done, fontconfig itself settles who loads the configuration: it is safe to
// use from any thread.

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

} // namespace tw::app
