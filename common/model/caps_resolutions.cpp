// Resolution rows of the device capabilities.
#include "model/caps_resolutions.h"

const ResolutionEntry* CapsFindResolutionEntry(int32_t code) {
  // A stored code wider than the table's 16-bit keys must not alias a row
  // by its low bits.
  if (code <= 0 || code > 0xFFFF) return nullptr;
  return TblFindResolution(static_cast<WORD>(code));
}

WORD CapsFindResolutionCodeXY(int32_t xdpi, int32_t ydpi) {
  if (!xdpi || !ydpi) return 0;
  for (const ResolutionEntry* r = TblResolutions(); r && r->code; ++r)
    if (r->xdpi == xdpi && r->ydpi == ydpi) return r->code;
  return 0;
}

WORD CapsGetResolutionCode(int32_t xdpi) {
  for (const ResolutionEntry* r = TblResolutions(); r && r->code; ++r)
    if (r->xdpi == xdpi) return r->code;
  return 0;
}

WORD CapsGetNextResolutionCode(int32_t xdpi, int32_t code) {
  const ResolutionEntry* r = TblResolutions();
  while (r && r->code && r->code != code) ++r;
  if (!r || !r->code) return 0;
  for (++r; r->code; ++r)
    if (r->xdpi == xdpi) return r->code;
  return 0;
}
