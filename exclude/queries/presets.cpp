// The exclusion library's rebuild of the preset list: nobody is there to
// ask, so entries that no longer qualify leave the list without a question.
#include "queries/exc_queries.h"
#include "setup/setup_presets.h"
#include "storage/user_lists.h"

int ExcRebuildPresetList(DrvContext* ctx, int) {
  if (!SetupRebuildPresetListWith(ctx, nullptr)) return 0;
  // The application interface counts the list it rebuilt.
  return UlistGetPresetCount(ctx);
}
