// Plug-in discovery: the maker's optional libraries of one category, found
// in the machine's registry (HKLM "Software\TORVA\ZeltPlugins\<category>",
// one subkey per plug-in) and in "ZELTPLUG.ini" of the driver folder
// (section [<category>]: "Count" and "PluginID<n>"; section [<id>] per
// plug-in). Categories: "ZavuzUI" (the tint-block page), "UIControl"
// (copy-guard and watermark take-over), "iZELTFilter" (output filters).
//
// Each discovery reads both sources afresh; every failure is silent (that
// source or record has no plug-in).
#pragma once

#include "zplat/zplat.h"

constexpr DWORD kPlugMaxText = 250;            // longest id, name or install path (characters)
constexpr DWORD kPlugMaxInstallPath = 500;     // directory + "\" + ini InstallPath, at most
constexpr char kPlugRegistryRoot[] = "Software\\TORVA\\ZeltPlugins";
constexpr char kPlugIniName[] = "ZELTPLUG.ini";

// One plug-in found.
//   offset size
//    0      8   id (ANSI, 1-250 characters)
//    8      8   display name (ANSI) or NULL
//   16      8   install path (ANSI) or NULL
//   24      4   force RAW output (0 or the stored value)
//   28      4   per printer (kept; nothing tests it)
struct PluginRecord {
  char* id;
  char* name;
  char* installPath;
  DWORD forceRaw;
  DWORD perPrinter;
};
static_assert(sizeof(PluginRecord) == 32);

// The records of one discovery, registry records first; count equals the
// number of records. Every record and string is a block of its own.
struct PluginList {
  DWORD count;
  PluginRecord** records;
};

// Ids in order; also the layout of the graphics library's filter name list.
struct PluginIdList {
  DWORD count;
  char** ids;
};

// The plug-ins of `category` for the driver folder `directory`.
//   category   in: ANSI category name
//   directory  in: ANSI driver folder without its trailing backslash
// Returns a list the caller frees with PlugFreeList, or NULL when neither
// source gives a plug-in or an allocation fails. An id listed in both
// sources (in any letter case) gives one record, the registry's.
PluginList* PlugDiscover(const char* category, const char* directory);
// 1 when two ids are equal without regard to (ASCII) letter case.
int PlugIdEquals(const char* a, const char* b);
// Frees a list whole: records, their strings, the array, the head. NULL is
// accepted. Returns 1.
int PlugFreeList(PluginList* list);
// Frees an id list: every string, the array, the head. NULL is accepted.
// Returns 1.
int PlugFreeIdList(PluginIdList* list);
