// The device record's view of the output-filter list.
#include "pdev/plugin_discovery.h"

int PlugListForcesRaw(const PluginList* list) {
  if (!list || !list->records) return 0;
  for (DWORD i = 0; i < list->count; ++i)
    if (list->records[i] && list->records[i]->forceRaw) return 1;
  return 0;
}

void PlugFreeIdList(GrFilterNameList* list) { PlugFreeIdList(reinterpret_cast<PluginIdList*>(list)); }
