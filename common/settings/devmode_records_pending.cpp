// Until the DEVMODE defaulting lands: a zero-filled buffer with the public
// sizes, the private signature and the section bases, so that items can be
// found in it.
#include <cstring>

#include "settings/devmode_records.h"

namespace {
void put16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
}  // namespace

DevmodeBuffer* DmCreateDefaultRecord(DrvContext* ctx, WORD mode) {
  if (!ctx) return nullptr;
  auto* dm = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
  if (!dm) return nullptr;
  put16(dm->bytes + 64, 0x401);
  put16(dm->bytes + 68, static_cast<WORD>(kDmPublicSize));
  put16(dm->bytes + 70, static_cast<WORD>(kDmPrivateSize));
  std::memcpy(dm->bytes + 220, "ZELT", 4);
  put16(dm->bytes + kDmSectionBaseAt[1], 0);
  put16(dm->bytes + kDmSectionBaseAt[2], static_cast<WORD>(kDmSection2Base));
  put16(dm->bytes + kDmSectionBaseAt[3], static_cast<WORD>(kDmSection3Base));
  return dm;
}
