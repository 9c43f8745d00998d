// The DEVMODE copy at a device reset. An application that changes the
// DEVMODE between pages usually changes the paper or orientation; when the
// new DEVMODE still prints alike (colour, quality, duplex), the new device
// takes the old DEVMODE whole and only the page's own settings of the new
// one, so that the job's other settings stay as the job started.
#include <cstring>

#include "page/job_settings.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_records.h"
#include "settings/item.h"

namespace {

constexpr WORD kItemPrintQuality = 14, kItemColor = 15, kItemSelectDuplex = 58, kItemOutPaperSize = 46;
constexpr int16_t kOutPaperAsSource = 1024;

// A setting taken back from the new DEVMODE: `cell` takes the item's whole
// cell (the byte or word that holds a group of bits), else a bit item takes
// its bit alone.
struct TakeBack {
  WORD id;
  bool cell;
};

// Taken back whatever the output paper.
constexpr TakeBack kPageSettings[] = {
    {173, false},  // rdmExtPrintArea
    {7, false},    // dmOrientation
    {8, false},    // dmPaperSize
    {12, false},   // dmCopies
    {89, false},   // rdmScaleH
    {90, false},   // rdmScaleV
};
// Taken back when the old output paper follows the source paper.
constexpr TakeBack kSourceSettings[] = {
    {46, false},  // rdmOutPaperSize
    {13, false},  // dmDefaultSource
    {29, false},  // dmMediaType
    {54, false},  // rdmMediaType
    {53, false},  // rdmOutputTrayID
};
constexpr TakeBack kImageSettings[] = {
    {174, false}, {175, false},  // rdmImagePrint, rdmColorProcess
    {193, false},                // rdmExtOutputEMFSpool
    {130, false}, {133, false}, {131, false}, {132, false},  // rdmColorMatching, -Mode, rdmICMType, rdmICMIntent
    {128, false}, {129, false}, {134, false},                // rdmAdjustMode, rdmAdjustObject, rdmColorMode
    {135, true},                                             // the byte of rdmCharBlack
    {136, false}, {137, false},                              // rdmAutoCorrectPhoto, rdmDitherType
    {138, false}, {139, false}, {140, false},                // rdmBrightness, rdmContrast, rdmSaturation
    {141, false}, {142, false}, {143, false},                // rdmColorBalanceR, G, B
    {144, true},                                             // the byte of the rdmPlaneUseCMYK bits
    {152, false},                                            // rdmDstResolutionBoth
    {153, true},                                             // the word of the rdmQualityFunc bits
    {176, true},                                             // the byte of rdmUseUserMacro
    {177, false}, {178, false}, {179, false},                // rdmPrintMacro, rdmBalanceMacro, rdmUserPrintMacro
    {180, false}, {181, false}, {182, false},                // rdmTTFont, rdmResBorder, rdmSmoothing
    {196, false},                                            // rdmExtOutputprinterSide
    {199, false},                                            // rdmCosmeticLine
    {68, false},                                             // rdmFuncSelectTonerSave
    {200, false},                                            // rdmTonerSave
    {603, false}, {604, false}, {605, false}, {606, false},  // rdmTonerSaveDensityType, Text, Line, Image
};

// The static row of item `id` (the table is in ascending id order).
const ItemDef* staticItem(WORD id) {
  WORD count = 0;
  const ItemDef* table = ItemStaticTable(&count);
  size_t lo = 0, hi = table ? count : 0;
  while (lo < hi) {
    const size_t mid = (lo + hi) / 2;
    if (table[mid].id == id) return &table[mid];
    if (table[mid].id < id) lo = mid + 1;
    else hi = mid;
  }
  return nullptr;
}

// Where a setting lives in the public and private part: its cell's offset
// and size, and for a bit item its byte and mask. False for an item outside
// those 1,236 bytes.
struct Place {
  size_t offset;
  size_t size;
  BYTE mask;  // 0: the whole cell
};
bool placeOf(WORD id, bool cell, Place* out) {
  const ItemDef* def = staticItem(id);
  if (!def || ((def->descriptor >> 30) & 3) != 1) return false;
  const size_t size = def->descriptor & 0xFFFF;
  const unsigned type = (def->descriptor >> 24) & 0x3F;
  if (size == 0 || def->offset + size > kDmDevmodeSize) return false;
  if (ItemIsBitType(type) && !cell) {
    const unsigned bit = type - 16;
    if (bit / 8 >= size) return false;
    *out = {def->offset + bit / 8, 1, static_cast<BYTE>(1u << (bit % 8))};
  } else {
    *out = {def->offset, size, 0};
  }
  return true;
}

void takeBack(BYTE* to, const BYTE* from, const TakeBack& t) {
  Place p;
  if (!placeOf(t.id, t.cell, &p)) return;
  if (p.mask)
    to[p.offset] = static_cast<BYTE>((to[p.offset] & ~p.mask) | (from[p.offset] & p.mask));
  else
    std::memcpy(to + p.offset, from + p.offset, p.size);
}

bool sameSetting(const BYTE* a, const BYTE* b, WORD id) {
  Place p;
  if (!placeOf(id, false, &p)) return false;
  if (p.mask) return (a[p.offset] & p.mask) == (b[p.offset] & p.mask);
  return std::memcmp(a + p.offset, b + p.offset, p.size) == 0;
}

// Both hold this driver's whole private part behind a public part of ours.
bool wholeRecord(const DEVMODEW* dm) {
  return dm->dmSize == kDmPublicSize && dm->dmDriverExtra >= kDmPrivateSize && DmCheckPrivateFull(dm);
}

}  // namespace

int GrMergeResetDevmode(const DEVMODEW* oldDevmode, DEVMODEW* newDevmode) {
  if (!oldDevmode || !newDevmode) return 0;
  // Copying the old bytes over a smaller copy would overrun it, and reading
  // private settings from a copy without them would read the caller's
  // memory; only two whole copies of the same sizes merge.
  if (!wholeRecord(oldDevmode) || !wholeRecord(newDevmode)) return 0;
  if (oldDevmode->dmSize != newDevmode->dmSize || oldDevmode->dmDriverExtra != newDevmode->dmDriverExtra) return 0;
  const auto* oldBytes = reinterpret_cast<const BYTE*>(oldDevmode);
  auto* newBytes = reinterpret_cast<BYTE*>(newDevmode);
  for (WORD id : {kItemColor, kItemPrintQuality, kItemSelectDuplex})
    if (!sameSetting(oldBytes, newBytes, id)) return 0;

  const size_t bytes = size_t{oldDevmode->dmSize} + oldDevmode->dmDriverExtra;
  // The kept copy may hold the job's passwords: wiped before it is freed.
  auto* kept = static_cast<BYTE*>(SysAllocZero(bytes));
  if (!kept) return 0;
  std::memcpy(kept, newBytes, bytes);
  int16_t oldOut = 0;
  Place out;
  if (placeOf(kItemOutPaperSize, false, &out)) std::memcpy(&oldOut, oldBytes + out.offset, sizeof oldOut);
  std::memcpy(newBytes, oldBytes, bytes);
  for (const TakeBack& t : kPageSettings) takeBack(newBytes, kept, t);
  if (oldOut == kOutPaperAsSource)
    for (const TakeBack& t : kSourceSettings) takeBack(newBytes, kept, t);
  for (const TakeBack& t : kImageSettings) takeBack(newBytes, kept, t);
  SysWipeMemory(kept, bytes);
  SysFreeBlock(kept);
  return 1;
}
