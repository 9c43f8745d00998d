// Stand-ins for other subsystems until they land.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "features/dialog_services.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/pending_calls.h"

void* FmChapAllocTable(DWORD entries) { return SysAllocZero((size_t(entries) + 1) * 38); }
