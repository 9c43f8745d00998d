// The private-part checks: is a record's private part this driver's, and of
// which depth. They compare against the library's static model record, not a
// context's copy, so a context's edits can never widen what is accepted.
#include "settings/devmode_records.h"

namespace {

constexpr size_t kMachineIdAt = 368;   // rdmMachineID (35)
constexpr size_t kDriverTypeAt = 811;  // rdmDriverType (242)

DWORD get32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

int check(const DEVMODEW* record, bool size, bool version) {
  if (!record) return 0;
  const ModelRecord* m = MdlStaticRecord();
  const BYTE* b = reinterpret_cast<const BYTE*>(record);
  if (get32(b + kDmPrivateTagAt) != DWORD(MdlNumber(m, kMdlPrivateTag))) return 0;
  if (size && get32(b + kDmPrivateSizeAt) != kDmPrivateSize) return 0;
  if (version && get32(b + kDmPrivateVersionAt) != DWORD(MdlNumber(m, kMdlPrivateVersion))) return 0;
  if (b[kMachineIdAt] != BYTE(MdlNumber(m, kMdlMachineCode))) return 0;
  // A model driver type other than 0 or 1 accepts every record's type.
  uint64_t type = MdlNumber(m, kMdlDriverType);
  if (type <= 1 && b[kDriverTypeAt] != type) return 0;
  return 1;
}

}  // namespace

int DmCheckPrivateFull(const DEVMODEW* record, const void*) { return check(record, true, true); }
int DmCheckPrivateModel(const DEVMODEW* record, const void*) { return check(record, false, false); }
int DmCheckPrivateSize(const DEVMODEW* record, const void*) { return check(record, true, false); }
