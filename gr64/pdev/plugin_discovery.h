// Plug-in discovery as the graphics library uses it: the output filters
// registered for a driver folder, and the lists it hands around.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

// One plug-in found (32 bytes): each text its own allocation, NULL when
// absent or longer than 250 characters.
struct PluginRecord {
  char* id;
  char* name;
  char* installPath;
  uint32_t forceRaw;
  uint32_t perPrinter;
};
static_assert(sizeof(PluginRecord) == 32);

// The records of a discovery, registry records first; count equals the
// records held.
struct PluginList {
  uint32_t count;
  PluginRecord** records;
};

// A list of ANSI texts, laid out as discovery's id lists: the count and an
// array of that many pointers. The filter name list takes this form (its
// last entry NULL, counted).
struct GrFilterNameList {
  uint32_t count;
  char** paths;
};
static_assert(offsetof(GrFilterNameList, paths) == 8);

// The plug-ins of `category` ("iZELTFilter") for the driver folder
// `driverDirectory` (ANSI, no trailing backslash), or NULL when there are
// none or memory is short.
PluginList* PlugDiscover(const char* driverDirectory, const char* category);
// 1 when a listed plug-in asks for RAW output.
int PlugListForcesRaw(const PluginList* list);
// Free a list whole; NULL is ignored.
void PlugFreeList(PluginList* list);
void PlugFreeIdList(GrFilterNameList* list);
