// The application interface's id tables: the status and capability rows,
// the id limits of each interface version, the ids this build implements,
// the process-wide support bitmaps built from them, and three small shared
// tables (version gates, switch links, colours).
//
// Id ranges: status and capability ids have a low range from 1 and a high
// range from 257; capabilities have three extension ids (0x30000, 0x40000,
// 0x50000) outside both. Bitmaps hold an id as bit 0x80 >> ((id - 1) & 7)
// of byte (id - 1) >> 3: ids 1-256 in bytes 0-31, 257-512 in bytes 32-63.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// Handler calling conventions (the status core and the capability dispatch
// call them through the rows).
//   set / verify: (ctx, status id, record, changed-status bitmap, mode) -> 1 applied / held, -1 refused
//   get: (ctx, status id, record or NULL, structure version) -> record size, or -1
//   query: (ctx, capability id, buffer or NULL) -> the answer, -1 failure
using ApiStatusSetHandler = int32_t(DrvContext* ctx, uint32_t id, void* record, BYTE* changed, uint32_t mode);
using ApiStatusGetHandler = int32_t(DrvContext* ctx, uint32_t id, void* record, uint32_t version);
using ApiCapsHandler = int32_t(DrvContext* ctx, uint32_t id, void* buffer);

// One status id.
//   offset size
//    0      4   id
//    4      4   enabled (0: never offered)
//    8      4   structure version of the item's record, 1-3
//   12      2   main setting id (0: none)
//   14      2   (padding)
//   16      8   set handler or NULL
//   24      8   verify handler or NULL
//   32      8   get handler or NULL
//   40     16   related setting ids, ended early by 0
struct StatusItemDef {
  uint32_t id;
  uint32_t enabled;
  uint32_t structVersion;
  WORD mainSetting;
  ApiStatusSetHandler* set;
  ApiStatusSetHandler* verify;
  ApiStatusGetHandler* get;
  WORD related[8];
};
static_assert(sizeof(StatusItemDef) == 56 && offsetof(StatusItemDef, set) == 16 &&
              offsetof(StatusItemDef, related) == 40);

// One capability id.
//   offset size
//    0      4   id
//    4      4   enabled (0 for 58, 59, 68)
//    8      2   lock-check setting id or 0
//   16      8   query handler or NULL
struct CapsItemDef {
  uint32_t id;
  uint32_t enabled;
  WORD lockSetting;
  ApiCapsHandler* query;
};
static_assert(sizeof(CapsItemDef) == 24 && offsetof(CapsItemDef, query) == 16);

// The rows a library answers with (ApiLibraryItemTables): each table indexed
// by id - its first id, the extension rows searched by id.
struct ApiItemTables {
  const StatusItemDef* statusLow;   // ids 1-81
  uint32_t statusLowCount;
  const StatusItemDef* statusHigh;  // ids 257-269
  uint32_t statusHighCount;
  const CapsItemDef* capsLow;       // ids 1-145
  uint32_t capsLowCount;
  const CapsItemDef* capsHigh;      // ids 257-282
  uint32_t capsHighCount;
  const CapsItemDef* capsExt;       // 0x30000, 0x40000, 0x50000
  uint32_t capsExtCount;
};

// The rows generated from tools/tables/api_items.txt.
const ApiItemTables* ApiSharedItemTables(void);
// The rows this library's code reads: the shared rows in the library, a
// fixture's in a test that sets one (the per-library answer).
const ApiItemTables* ApiLibraryItemTables(void);

// {last low id, last high id} of one interface version; a high id equal to
// the low one: no high ids.
struct ApiIdLimitRow {
  uint32_t lastLow;
  uint32_t lastHigh;
};
static_assert(sizeof(ApiIdLimitRow) == 8);
constexpr int kApiVersionRows = 21;  // versions 0-20
extern const ApiIdLimitRow kApiStatusLimits[kApiVersionRows];
extern const ApiIdLimitRow kApiCapsLimits[kApiVersionRows];

// The record size of one structure version of a status item and the lowest
// interface version that offers it; row 0 is {0, 0} (no version). The rows
// live with their items.
struct ItemVersionGate {
  uint32_t recordSize;
  uint32_t lowestVersion;
};
static_assert(sizeof(ItemVersionGate) == 8);

// The on/off setting of a status item whose record can switch its function
// off: {status id, switch setting, 0, mode}.
struct StatusSwitchLink {
  uint32_t statusId;
  WORD switchSetting;
  WORD zero;
  uint32_t mode;
};
static_assert(sizeof(StatusSwitchLink) == 12);
constexpr int kStatusSwitchLinks = 18;
extern const StatusSwitchLink kStatusSwitchLinkRows[kStatusSwitchLinks];

// A colour index and its RGB value.
struct ApiColourEntry {
  BYTE index;
  BYTE red;
  BYTE green;
  BYTE blue;
};
static_assert(sizeof(ApiColourEntry) == 4);
constexpr int kApiColours = 7;
extern const ApiColourEntry kApiColourRows[kApiColours];

constexpr size_t kApiBitmapBytes = 64;
constexpr uint32_t kApiExtensionIds = 3;

// The version tables read at: the version in effect held to 0-20.
int ApiTableVersion(void);
// The row of the version in effect: which 0 low, 1 high; ApiCapsIdLimit
// answers kApiExtensionIds for any other `which`.
uint32_t ApiStatusIdLimit(int which);
uint32_t ApiCapsIdLimit(int which);
// The row of an id within the limits of the version in effect, or NULL
// (id 0, outside the limits, a gap between the ranges). A capability id
// outside both ranges is looked up among the extension rows.
const StatusItemDef* ApiFindStatusItem(uint32_t id);
const CapsItemDef* ApiFindCapsItem(uint32_t id);
const CapsItemDef* ApiFindExtCapsItem(uint32_t id);
// The build's implemented ids, filled afresh on each call (64 bytes each).
void ApiBuildImplementedMaps(BYTE* caps, BYTE* status);
// Rebuilds both process-wide support bitmaps at the version in effect:
// implemented, found within the limits and enabled.
void ApiBuildSupportBitmaps(void);
// kind 0 capability, 1 status. An extension capability id: 1; id 0 or above
// 512: 0; else the id's bit in its support bitmap.
int ApiIsIdSupported(int kind, uint32_t id);
// The status-id bitmap (capability 0): 32 bytes below version 6, else 64;
// a NULL buffer asks the length. Returns the length.
int32_t ApiStatusBitmap(BYTE* buffer);
// The switch setting of a status item, 0 when it has none; the row through
// `row` when found.
WORD ApiFindSwitchSetting(uint32_t statusId, const StatusSwitchLink** row);
const ApiColourEntry* ApiFindColour(BYTE index);
// Clears both support bitmaps (process start, tests).
void ApiResetSupportBitmaps(void);
