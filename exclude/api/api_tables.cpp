// The id tables, their limits by version and the support bitmaps.
#include "api/api_tables.h"

#include <cstring>

#include "api/api_state.h"
#include "settings/ctx_services.h"

#include "api/api_items.inc"

namespace {

// Finds status and capability items by id and decides which ids the current interface version
// offers. Low ids start at 1 and high ids at 257, and both index their row arrays directly;
// extension ids are searched for. The limit tables cut these ranges by version.
// ApiBuildSupportBitmaps combines the enabled rows with the implemented ids into two process-wide
// bitmaps that ApiIsIdSupported reads, so it must run again after the version or the item tables
// change.
static_assert(sizeof(kStatusLowRows) / sizeof(kStatusLowRows[0]) == 81);
static_assert(sizeof(kStatusHighRows) / sizeof(kStatusHighRows[0]) == 13);
static_assert(sizeof(kCapsLowRows) / sizeof(kCapsLowRows[0]) == 145);
static_assert(sizeof(kCapsHighRows) / sizeof(kCapsHighRows[0]) == 26);
static_assert(sizeof(kCapsExtRows) / sizeof(kCapsExtRows[0]) == 3);

// The counts are written out by hand and must match the sizes asserted above, since rowAt trusts
// them as bounds.
const ApiItemTables kShared = {kStatusLowRows, 81, kStatusHighRows, 13, kCapsLowRows, 145,
                               kCapsHighRows,  26, kCapsExtRows,    3};

// Process-wide, rebuilt by every enable; read under the interface's lock.
BYTE g_capsSupport[kApiBitmapBytes];
BYTE g_statusSupport[kApiBitmapBytes];

// Neither this nor bitOf checks the id. It must be at least 1 and fit the map, as id 0 would wrap
// around to a far offset. Id 257 is bit 0x80 of byte 32.
void setBit(BYTE* map, uint32_t id) { map[(id - 1) >> 3] |= static_cast<BYTE>(0x80u >> ((id - 1) & 7)); }
bool bitOf(const BYTE* map, uint32_t id) { return (map[(id - 1) >> 3] & (0x80u >> ((id - 1) & 7))) != 0; }
void setRange(BYTE* map, uint32_t from, uint32_t to) {
  for (uint32_t id = from; id <= to; ++id) setBit(map, id);
}

template <typename Row>
const Row* rowAt(const Row* rows, uint32_t count, uint32_t index) {
  // A table that is absent or shorter than the version's limit gives null instead of a read past
  // its end.
  return rows && index < count ? &rows[index] : nullptr;
}

}  // namespace

const ApiItemTables* ApiSharedItemTables(void) { return &kShared; }

// One row per version from 0 to 20, holding the last low and the last high id. Equal numbers mean
// there are no high ids: version 5 ends at 36, while version 6 has 1 to 45 and 257 to 264. Version
// 0 has none.
const ApiIdLimitRow kApiStatusLimits[kApiVersionRows] = {
    {0, 0},    {35, 35},  {35, 35},  {35, 35},  {36, 36},  {36, 36},  {45, 264}, {46, 264}, {47, 264}, {47, 264}, {54, 269},
    {56, 269}, {60, 269}, {67, 269}, {72, 269}, {78, 269}, {79, 269}, {79, 269}, {79, 269}, {80, 269}, {81, 269}};
const ApiIdLimitRow kApiCapsLimits[kApiVersionRows] = {
    {0, 0},    {55, 55},   {56, 56},   {56, 56},   {57, 57},   {57, 57},   {69, 275},
    {70, 275}, {71, 275},  {71, 275},  {83, 282},  {86, 282},  {92, 282},  {100, 282},
    {117, 282}, {123, 282}, {127, 282}, {127, 282}, {127, 282}, {144, 282}, {145, 282}};

// Only items 12 and 13 have a nonzero last value; otherItemChanged ignores links whose mode is 0.
const StatusSwitchLink kStatusSwitchLinkRows[kStatusSwitchLinks] = {
    {11, 55, 0, 0},  {12, 65, 0, 3},   {13, 64, 0, 2},   {14, 56, 0, 0},  {15, 58, 0, 0},  {17, 60, 0, 0},
    {18, 67, 0, 0},  {19, 61, 0, 0},   {20, 63, 0, 0},   {21, 62, 0, 0},  {262, 176, 0, 0}, {264, 68, 0, 0},
    {51, 78, 0, 0},  {55, 79, 0, 0},   {58, 386, 0, 0},  {79, 543, 0, 0}, {80, 547, 0, 0}, {81, 71, 0, 0}};

const ApiColourEntry kApiColourRows[kApiColours] = {{0, 0, 0, 0},     {1, 255, 0, 0},   {2, 0, 255, 0},
                                                    {3, 0, 0, 255},   {4, 0, 255, 255}, {5, 255, 0, 255},
                                                    {6, 255, 255, 0}};

// Clamped because the result indexes the limit tables directly: -3 becomes 0 and 25 becomes 20.
int ApiTableVersion(void) {
  const int v = ApiVersionInEffect();
  return v < 0 ? 0 : v > 20 ? 20 : v;
}

uint32_t ApiStatusIdLimit(int which) {
  const ApiIdLimitRow& row = kApiStatusLimits[ApiTableVersion()];
  return which == 0 ? row.lastLow : row.lastHigh;
}

uint32_t ApiCapsIdLimit(int which) {
  const ApiIdLimitRow& row = kApiCapsLimits[ApiTableVersion()];
  if (which == 0) return row.lastLow;
  if (which == 1) return row.lastHigh;
  return kApiExtensionIds;
}

const StatusItemDef* ApiFindStatusItem(uint32_t id) {
  const ApiItemTables* t = ApiLibraryItemTables();
  if (id == 0 || !t) return nullptr;
  // The low limit is tested first, and ids between it and 257 match neither range: at version 20,
  // ids 82 to 256 give null.
  if (id <= ApiStatusIdLimit(0)) return rowAt(t->statusLow, t->statusLowCount, id - 1);
  if (id >= 257 && id <= ApiStatusIdLimit(1)) return rowAt(t->statusHigh, t->statusHighCount, id - 257);
  return nullptr;
}

const CapsItemDef* ApiFindExtCapsItem(uint32_t id) {
  const ApiItemTables* t = ApiLibraryItemTables();
  if (id == 0 || !t || !t->capsExt) return nullptr;
  // Compared by the id stored in the row, because a row's position says nothing about an extension
  // id.
  for (uint32_t i = 0; i < t->capsExtCount; ++i)
    if (t->capsExt[i].id == id) return &t->capsExt[i];
  return nullptr;
}

const CapsItemDef* ApiFindCapsItem(uint32_t id) {
  const ApiItemTables* t = ApiLibraryItemTables();
  if (id == 0 || !t) return nullptr;
  if (id <= ApiCapsIdLimit(0)) return rowAt(t->capsLow, t->capsLowCount, id - 1);
  if (id >= 257 && id <= ApiCapsIdLimit(1)) return rowAt(t->capsHigh, t->capsHighCount, id - 257);
  // Reached by any id outside both ranges, so an id the version does not offer yet still gets null
  // unless an extension row carries it.
  return ApiFindExtCapsItem(id);
}

// The maps do not depend on the version. The ranges leave out capabilities 58, 59, 68 and 273 and
// statuses 37, 44 and 263. Both buffers must hold kApiBitmapBytes.
void ApiBuildImplementedMaps(BYTE* caps, BYTE* status) {
  std::memset(caps, 0, kApiBitmapBytes);
  std::memset(status, 0, kApiBitmapBytes);
  setRange(caps, 1, 57);
  setRange(caps, 60, 67);
  setRange(caps, 69, 145);
  setRange(caps, 257, 272);
  setRange(caps, 274, 282);
  setRange(status, 1, 36);
  setRange(status, 38, 43);
  setRange(status, 45, 81);
  setRange(status, 257, 262);
  setRange(status, 264, 269);
  // Both switches are on in this build; the ids they decide stay in their
  // lists only while they are.
  auto drop = [](BYTE* map, uint32_t id) { map[(id - 1) >> 3] &= static_cast<BYTE>(~(0x80u >> ((id - 1) & 7))); };
  if (!TblIsSwitchOn(nullptr, 1, nullptr)) {
    drop(caps, 80);
    drop(caps, 81);
    drop(status, 52);
    drop(status, 53);
  }
  if (!TblIsSwitchOn(nullptr, 0, nullptr)) {
    drop(caps, 82);
    drop(status, 54);
  }
}

void ApiResetSupportBitmaps(void) {
  std::memset(g_capsSupport, 0, sizeof g_capsSupport);
  std::memset(g_statusSupport, 0, sizeof g_statusSupport);
}

void ApiBuildSupportBitmaps(void) {
  BYTE caps[kApiBitmapBytes], status[kApiBitmapBytes];
  ApiBuildImplementedMaps(caps, status);
  ApiResetSupportBitmaps();
  for (uint32_t id = 1; id <= 282; ++id) {
    const CapsItemDef* row = ApiFindCapsItem(id);
    // An id needs an enabled row within the version's limits and its implemented bit. At version 6
    // status 46 has no row, so its bit stays clear.
    if (row && row->enabled && bitOf(caps, id)) setBit(g_capsSupport, id);
  }
  for (uint32_t id = 1; id <= 269; ++id) {
    const StatusItemDef* row = ApiFindStatusItem(id);
    if (row && row->enabled && bitOf(status, id)) setBit(g_statusSupport, id);
  }
}

int ApiIsIdSupported(int kind, uint32_t id) {
  // These three ids lie far beyond the 512 the bitmaps can hold, so they are answered before the
  // range check, and for capabilities only.
  if (kind == 0 && id != 0 && (id == 0x30000 || id == 0x40000 || id == 0x50000)) return 1;
  if (id == 0 || id > 512) return 0;
  return bitOf(kind == 0 ? g_capsSupport : g_statusSupport, id) ? 1 : 0;
}

int32_t ApiStatusBitmap(BYTE* buffer) {
  // A null buffer just asks for the length. Versions below 6 have no ids from 257 up, so 32 bytes
  // are enough for them.
  const int32_t length = ApiTableVersion() < 6 ? 32 : 64;
  if (!buffer) return length;
  std::memset(buffer, 0, static_cast<size_t>(length));
  const uint32_t lastLow = ApiStatusIdLimit(0), lastHigh = ApiStatusIdLimit(1);
  for (uint32_t id = 1; id <= lastHigh; ++id) {
    if (id > lastLow && id < 257) id = 257;
    if (id > lastHigh) break;
    if (ApiIsIdSupported(1, id)) setBit(buffer, id);
  }
  return length;
}

// Without a link the result is 0 and `row` is not written, so the caller has to set its pointer to
// null beforehand.
WORD ApiFindSwitchSetting(uint32_t statusId, const StatusSwitchLink** row) {
  for (const StatusSwitchLink& link : kStatusSwitchLinkRows) {
    if (link.statusId != statusId) continue;
    if (row) *row = &link;
    return link.switchSetting;
  }
  return 0;
}

const ApiColourEntry* ApiFindColour(BYTE index) {
  for (const ApiColourEntry& c : kApiColourRows)
    if (c.index == index) return &c;
  return nullptr;
}
