// Plug-in discovery as the graphics library uses it: the output filters
// registered for a driver folder (the shared discovery, device/), and what
// the device record asks of their list.
#pragma once

#include "device/plugin_discovery.h"

struct GrFilterNameList;

// 1 when a listed plug-in asks for RAW output.
//   list  in: a discovery's list, or NULL
int PlugListForcesRaw(const PluginList* list);
// Frees a filter name list (laid out like an id list; its last entry is
// NULL). NULL is ignored.
void PlugFreeIdList(GrFilterNameList* list);
