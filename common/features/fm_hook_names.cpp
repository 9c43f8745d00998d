// The names of the shared hooks, as the module tables give them, for tools
// that show a table.
#include <iterator>

#include "features/fm_hooks.h"

namespace {

// Hooks of different signatures share one table, so the address is kept untyped and serves only
// for comparison, never for a call.
struct Named {
  const void* hook;
  const char* name;
};
// The name is the spelling of the argument, so renaming a hook changes the text that tools show.
#define ZELT_FM_NAMED(h) {reinterpret_cast<const void*>(&h), #h}
const Named kNames[] = {
    ZELT_FM_NAMED(FmNoCommandHook), ZELT_FM_NAMED(FmNoEventHook),     ZELT_FM_NAMED(ExcNoDialogHook),
    ZELT_FM_NAMED(ExcNoEventHook),  ZELT_FM_NAMED(FmPresetEvent),     ZELT_FM_NAMED(FmWmCommand),
    ZELT_FM_NAMED(FmWmEvent),       ZELT_FM_NAMED(FmCmmCommand),      ZELT_FM_NAMED(FmCmmEvent),
    ZELT_FM_NAMED(FmSizeCommand),   ZELT_FM_NAMED(FmSizeEvent),       ZELT_FM_NAMED(FmChapCommand),
    ZELT_FM_NAMED(FmChapEvent),     ZELT_FM_NAMED(FmFontEvent),       ZELT_FM_NAMED(FmLockCommandHook),
    ZELT_FM_NAMED(FmLockEventHook), ZELT_FM_NAMED(FmJobCommandHook),  ZELT_FM_NAMED(FmJobEventHook),
    ZELT_FM_NAMED(ExcCmmCommand),   ZELT_FM_NAMED(ExcChapCommand),    ZELT_FM_NAMED(ExcChapEvent),
    ZELT_FM_NAMED(ExcLockCommand),  ZELT_FM_NAMED(ExcLockEvent),      ZELT_FM_NAMED(ExcJobCommand),
    ZELT_FM_NAMED(ExcJobEvent),     ZELT_FM_NAMED(GrFmSizeEventHook), ZELT_FM_NAMED(GrFmJobTypeEventHook),
    ZELT_FM_NAMED(GrFmChapEvent),
};
#undef ZELT_FM_NAMED

}  // namespace

// Compares addresses one by one. A null pointer or a hook missing from kNames gives an empty
// string, never null, so a new shared hook stays nameless until it is listed above.
const char* FmHookName(const void* hook) {
  for (const Named& n : kNames)
    if (n.hook == hook) return n.name;
  return "";
}
