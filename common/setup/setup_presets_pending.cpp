// Stand-in until the setup services land: the refresh records its call (so
// the commit's order can be checked) and rebuilds nothing.
#include "settings/pending_calls.h"
#include "setup/setup_presets.h"

int SetupRefreshDefaultPresets(DrvContext* /*ctx*/, int /*mode*/) {
  DmPendingRecord("SetupRefreshDefaultPresets");
  return 1;
}
