// Plug-in discovery as the graphics library uses it: the output filters
// registered for a driver folder (the shared discovery, device/), and the
// lists it hands around.
#pragma once

#include <cstddef>
#include <cstdint>

#include "device/plugin_discovery.h"

// A list of ANSI texts, laid out as discovery's id lists: the count and an
// array of that many pointers. The filter name list takes this form (its
// last entry NULL, counted).
struct GrFilterNameList {
  uint32_t count;
  char** paths;
};
static_assert(offsetof(GrFilterNameList, paths) == 8);
static_assert(sizeof(GrFilterNameList) == sizeof(PluginIdList));

// 1 when a listed plug-in asks for RAW output.
//   list  in: a discovery's list, or NULL
int PlugListForcesRaw(const PluginList* list);
// Frees a filter name list like an id list (every text, the array, the
// head); NULL is ignored.
void PlugFreeIdList(GrFilterNameList* list);
