// Resolution rows of the device capabilities.
#include "model/caps_resolutions.h"

const ResolutionEntry* CapsFindResolutionEntry(int32_t code) {
  // A stored code wider than the table's 16-bit keys must not alias a row
  // by its low bits.
  if (code <= 0 || code > 0xFFFF) return nullptr;
  return TblFindResolution(static_cast<WORD>(code));
}
