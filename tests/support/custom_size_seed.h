// Custom sizes as a user would have saved them, for tests of the code that
// reads them (paper geometry, the DEVMODE merge, the model queries).
#pragma once

#include <string>

#include "settings/ctx_services.h"
#include "settings/item.h"
#include "storage/data_folders.h"
#include "storage/user_lists.h"
#include "zplat/zplat.h"

namespace zelt::test {

// Puts width x length (1/1200 inch), tray and, when not negative, the
// orientation into custom-size slot `slot`:
// slots 0-9 get their "FreeSize%d%s" section in the per-printer ini (its
// folder created when missing), and every slot 0-11 its cache row. The
// context's settings are left as they were.
inline void SeedCustomSize(DrvContext* ctx, int slot, DWORD width, DWORD length, int32_t tray,
                           int orientation = -1) {
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (ini) {
    std::u16string folder = ini;
    const size_t cut = folder.rfind(u'\\');
    if (cut != std::u16string::npos) CreateDirectoryW(folder.substr(0, cut).c_str(), nullptr);
  }
  CtxPushSnapshot(ctx);
  ItemSetRaw(ctx, 936, width);  // wdmFreeSizeWidth
  ItemSetRaw(ctx, 937, length);
  ItemSetRaw(ctx, 938, static_cast<uint16_t>(tray));
  if (orientation >= 0) ItemSetRaw(ctx, 939, static_cast<uint16_t>(orientation));
  if (slot >= 0 && slot < kCustomSizeSlots) UlistSaveCustomSizeByIndex(ctx, slot);
  GrUlistItemsToCache(ctx, slot);
  CtxPopSnapshot(ctx, 1);
}

}  // namespace zelt::test
