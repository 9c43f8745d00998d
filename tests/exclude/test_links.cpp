// The exclusion library's object set links every settings-file, rule-query
// and device-query operation it names, its own and the shared ones it
// reaches: each address taken here must resolve at link time.
#include <gtest/gtest.h>

#include "device/bidi_errors.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "queries/exc_queries.h"
#include "storage/font_tables.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"

namespace {

// Taking an address makes this object file refer to the symbol, so a missing definition stops the
// test program from linking, before any test runs. Nothing is called, so no context, printer or
// file has to be set up.
TEST(ExcLinks, EveryOperationResolves) {
  // A function pointer does not convert to const void* implicitly, hence reinterpret_cast; the
  // error map is data, so static_cast is enough. The array takes its size from the list, so a new
  // operation needs only its own entry and its header.
  const void* const addresses[] = {
      reinterpret_cast<const void*>(&ExcLoadSettingsFile),
      reinterpret_cast<const void*>(&ExcTransferSettingsItems),
      reinterpret_cast<const void*>(&ExcCheckSettingsHeader),
      reinterpret_cast<const void*>(&ExcCheckLockedValues),
      reinterpret_cast<const void*>(&ExcRebuildPresetList),
      reinterpret_cast<const void*>(&ExcLoadPreset),
      reinterpret_cast<const void*>(&ExcLoadPresetByIndex),
      reinterpret_cast<const void*>(&ExcSaveQualityFile),
      reinterpret_cast<const void*>(&ExcWriteFontTables),
      reinterpret_cast<const void*>(&ExcCheckValueInRange),
      reinterpret_cast<const void*>(&ExcGetCustomExtent),
      reinterpret_cast<const void*>(&ExcGetMaxCopies),
      reinterpret_cast<const void*>(&ExcFindOptionRules),
      reinterpret_cast<const void*>(&ExcIsRuleExcluded),
      reinterpret_cast<const void*>(&ExcGetFeatureState),
      reinterpret_cast<const void*>(&ExcGetPaperExtent),
      reinterpret_cast<const void*>(&ExcRunTransactList),
      reinterpret_cast<const void*>(&ExcSettingHasNode),
      reinterpret_cast<const void*>(&ExcRestoreBidiState),
      reinterpret_cast<const void*>(&ExcQueryDevice),
      reinterpret_cast<const void*>(&ApiIsWin98Family),
      reinterpret_cast<const void*>(&ApiLookupError),
      reinterpret_cast<const void*>(&ApiMapBidiError),
      reinterpret_cast<const void*>(&ApiSetErrorSlot),
      static_cast<const void*>(kBidiErrorMap),
  };
  // A linked function's address is never null, so this holds once the program links. The loop also
  // gives the array a use: an unused local may be dropped, and its symbol references with it.
  for (const void* a : addresses) EXPECT_NE(a, nullptr);
}

}  // namespace
