// The identity settings carried from the old device's context into the new
// one at a device reset.
#include <cstring>

#include "page/job_settings.h"
#include "settings/ctx_services.h"
#include "settings/item.h"

namespace {

constexpr unsigned kFeatureConvertedPasswords = 14;
constexpr WORD kItemTelLine = 232;

// Copies a text setting through a zero-filled block of its whole size, its
// text ending inside the field whatever the old bytes held; the block is
// wiped before it is freed.
void carryText(DrvContext* to, DrvContext* from, WORD id) {
  ContextItem* source = ItemFind(from, id);
  ContextItem* target = ItemFind(to, id);
  const BYTE* field = source ? ItemFieldPtr(from, source) : nullptr;
  if (!field || !target || ItemSize(source) != ItemSize(target) || ItemSize(source) == 0) return;
  const size_t size = ItemSize(source);
  auto* block = static_cast<BYTE*>(SysAllocZero(size + 1));
  if (!block) return;
  std::memcpy(block, field, size);
  if (!std::memchr(block, 0, size)) block[size - 1] = 0;
  ItemSetRaw(to, id, reinterpret_cast<uint64_t>(block));
  SysWipeMemory(block, size + 1);
  SysFreeBlock(block);
}

}  // namespace

void GrCarryJobFields(DrvContext* newCtx, DrvContext* oldCtx) {
  if (!newCtx || !oldCtx || !newCtx->devmode || !oldCtx->devmode) return;
  const bool converted = TblIsFeatureBit(kFeatureConvertedPasswords) != 0;
  const WORD texts[] = {203, 204, static_cast<WORD>(converted ? 1145 : 207), 202, 206, 231,
                        static_cast<WORD>(converted ? 1146 : 208)};
  for (WORD id : texts) carryText(newCtx, oldCtx, id);
  ItemSetRaw(newCtx, kItemTelLine, ItemGetRaw(oldCtx, kItemTelLine, nullptr));
  if (TblIsSwitchOn(newCtx, 0, nullptr))
    for (WORD id : {1141, 1143, 1142}) carryText(newCtx, oldCtx, id);
}
