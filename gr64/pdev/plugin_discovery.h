// Plug-in discovery as the graphics library uses it: the output filters
// registered for a driver folder.
#pragma once

#include "zplat/zplat.h"

struct PluginList;
struct GrFilterNameList;

// The plug-ins of `category` ("iZELTFilter") for the driver folder
// `driverDirectory` (ANSI), or NULL when there are none.
PluginList* PlugDiscover(const char* driverDirectory, const char* category);
// 1 when a listed plug-in asks for RAW output.
int PlugListForcesRaw(const PluginList* list);
// Free a list; NULL is ignored.
void PlugFreeList(PluginList* list);
void PlugFreeIdList(GrFilterNameList* list);
