// The working DEVMODE buffer of a context: 10,684 bytes.
//
//   bytes        region            section
//   0-219        public DEVMODEW   1   items 1-34
//   220-367      private header    1   signature "ZELT", items 717-724, bases
//   368-1217     private items     1   items 35-716
//   1218-1235    flag bytes        1   items 725-742
//   1236-6499    device section    2   items 10001-10434, 1495-1585, slots
//   6500-10683   work section      3   items 743-1494, 1586-1600
//
// Bytes 0-1235 travel to the spooler and applications. An item lives at the
// 16-bit base of its section (header bytes 361, 363, 365) plus its offset.
// The four variable-table pointers live in 8-byte slots from byte 1584.
#pragma once

#include <cstdint>
#include <cstring>

#include "zplat/zplat.h"

constexpr size_t kDmPublicSize = 220;
constexpr size_t kDmPrivateSize = 1016;
constexpr size_t kDmDevmodeSize = 1236;
constexpr size_t kDmSection2Size = 5264;
constexpr size_t kDmBufferSize = 10684;
constexpr size_t kDmSection2Base = 1236;
constexpr size_t kDmSection3Base = 6500;
constexpr size_t kDmSectionBaseAt[4] = {0, 361, 363, 365};
constexpr size_t kDmVarSlotAt = 1584;  // slots of 10005, 10007, 10009, 10011

// Always a heap block of its own (16-byte aligned), so the slots at 1584 are
// 8-byte aligned; they are still read and written through memcpy.
struct DevmodeBuffer {
  BYTE bytes[kDmBufferSize];
};
static_assert(sizeof(DevmodeBuffer) == kDmBufferSize);

// The 16-bit base of section 1-3 as written in the buffer's header.
inline WORD DmSectionBase(const DevmodeBuffer* dm, unsigned section) {
  if (section < 1 || section > 3) return 0;
  const BYTE* p = dm->bytes + kDmSectionBaseAt[section];
  return static_cast<WORD>(p[0] | p[1] << 8);
}

// The four variable tables in slot order, and the bytes of their signed
// 16-bit row counts (items 10004, 10006, 10008, 10010).
constexpr unsigned kDmVarTableItems[4] = {10005, 10007, 10009, 10011};
constexpr size_t kDmVarCountAt[4] = {1248, 1256, 1264, 1272};

// The slot index 0-3 of a variable-table item; -1 for any other id.
inline int DmVarSlotIndex(unsigned itemId) {
  for (int i = 0; i < 4; ++i)
    if (kDmVarTableItems[i] == itemId) return i;
  return -1;
}
// A slot's pointer (a mirror of what the context owns); NULL for another id.
inline void* DmGetVarTable(const DevmodeBuffer* dm, unsigned itemId) {
  int i = DmVarSlotIndex(itemId);
  void* p = nullptr;
  if (dm && i >= 0) std::memcpy(&p, dm->bytes + kDmVarSlotAt + 8 * size_t(i), sizeof p);
  return p;
}
// Writes a slot; another id writes nothing.
inline void DmSetVarTable(DevmodeBuffer* dm, unsigned itemId, void* table) {
  int i = DmVarSlotIndex(itemId);
  if (dm && i >= 0) std::memcpy(dm->bytes + kDmVarSlotAt + 8 * size_t(i), &table, sizeof table);
}
// The row count a buffer holds for a variable-table item (0 for another id).
inline int16_t DmGetVarTableCount(const DevmodeBuffer* dm, unsigned itemId) {
  int i = DmVarSlotIndex(itemId);
  if (!dm || i < 0) return 0;
  const BYTE* p = dm->bytes + kDmVarCountAt[i];
  return static_cast<int16_t>(p[0] | p[1] << 8);
}
inline void DmSetVarTableCount(DevmodeBuffer* dm, unsigned itemId, int16_t count) {
  int i = DmVarSlotIndex(itemId);
  if (!dm || i < 0) return;
  dm->bytes[kDmVarCountAt[i]] = static_cast<BYTE>(count);
  dm->bytes[kDmVarCountAt[i] + 1] = static_cast<BYTE>(static_cast<uint16_t>(count) >> 8);
}

// The work section's size: the one constant its layout grows by. The item
// table's last work-section byte is checked against it, and the whole
// buffer is the work section's base plus it.
constexpr size_t kDmSection3Size = 4184;
static_assert(kDmBufferSize == kDmSection3Base + kDmSection3Size);
static_assert(kDmSection2Base + kDmSection2Size == kDmSection3Base);
