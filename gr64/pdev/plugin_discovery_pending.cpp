// Stand-in: plug-in discovery finds no plug-in until the plug-in registry
// is read.
#include "pdev/plugin_discovery.h"

PluginList* PlugDiscover(const char* driverDirectory, const char* category) {
  (void)driverDirectory;
  (void)category;
  return nullptr;
}

int PlugListForcesRaw(const PluginList* list) {
  (void)list;
  return 0;
}

void PlugFreeList(PluginList* list) { (void)list; }

void PlugFreeIdList(GrFilterNameList* list) { (void)list; }
