// Stand-ins for other subsystems until they land.
#include "control_kinds.h"
#include "dialogs/dialog_later.h"
#include "features/dialog_services.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/pending_calls.h"

void* FmChapAllocTable(DWORD entries) {
  const size_t bytes = (size_t(entries) + 1) * 38;
  void* table = SysAllocUnfilled(bytes);
  // Cleared by the wipe's fill, a kilobyte at a time: that runs as vector
  // stores, while a zeroed block of 19.5 KB is cleared by the byte-counted
  // string store.
  if (table) SysWipeMemory(table, bytes);
  return table;
}
