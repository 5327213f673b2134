#include "app/SecondStart.h"

#include "settings/VkRegistry.h"
#include "util/ProgramInfo.h"
#include "util/WindowSearch.h"

namespace tw::app {

bool AskRunningInstanceToFront() {
  if (util::FindWindowByCaption(util::ProgramTitle()) == 0)
    return false;
  return settings::WriteRegistrySettings(util::ProgramName(), settings::SetFocusSettings({}));
}

} // namespace tw::app
