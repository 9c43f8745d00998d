// The lookups of the bidirectional query's code tables.
#include "device/bidi_query.h"

namespace {

// A table row can hold this value to say that a code is known but stands for no paper;
// BidiPaperCodeToValue turns it into 0 before the caller sees it.
constexpr WORD kNoPaper = 2048;
constexpr WORD kNoPaperEither = 2049;
constexpr WORD kNoMedia = 2048;

// A column's primary rows answer while their first row is not all zero.
const BidiCodeRow* trayColumn(BidiTable primary, BidiTable fallback) {
  const BidiCodeRow* rows = BidiCodeTable(primary);
  // The choice is made for the whole column: once the primary is picked, a code it lacks is not
  // looked up in the fallback.
  return rows[0].driverValue != 0 || rows[0].deviceCode != 0 ? rows : BidiCodeTable(fallback);
}

}  // namespace

WORD BidiCodeLookup(int32_t code, const BidiCodeRow* table) {
  if (!table) return 0;
  // A zero driverValue ends the table, whatever its deviceCode, and the first of two rows with the
  // same code wins.
  for (const BidiCodeRow* row = table; row->driverValue != 0; ++row)
    if (row->deviceCode == static_cast<DWORD>(code)) return row->driverValue;
  return 0;
}

WORD BidiTrayCodeToValue(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayValue, BidiTable::FallbackValue));
}
WORD BidiTrayCodeToPresentItem(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayPresent, BidiTable::FallbackPresent));
}
WORD BidiTrayCodeToOrientItem(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayOrient, BidiTable::FallbackOrient));
}
WORD BidiTrayCodeToPaperItem(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayPaper, BidiTable::FallbackPaper));
}
WORD BidiTrayCodeToMediaItem(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayMedia, BidiTable::FallbackMedia));
}
WORD BidiTrayCodeToLockItem(int32_t code) {
  return BidiCodeLookup(code, trayColumn(BidiTable::TrayLock, BidiTable::FallbackLock));
}

WORD BidiPaperCodeToValue(int32_t code, WORD* orientation) {
  WORD value = BidiCodeLookup(code, BidiCodeTable(BidiTable::Paper0));
  WORD orient = 0;
  // Only a code missing from Paper0 reaches Paper1. A 2048 or 2049 found in Paper0 is not zero, so
  // it stops the search with orientation 0, while a code in neither table reports orientation 1
  // with value 0.
  if (value == 0) {
    orient = 1;
    value = BidiCodeLookup(code, BidiCodeTable(BidiTable::Paper1));
  }
  if (orientation) *orientation = orient;
  return value == kNoPaper || value == kNoPaperEither ? 0 : value;
}

WORD BidiMediaCodeToValue(int32_t code) {
  WORD value = BidiCodeLookup(code, BidiCodeTable(BidiTable::Media));
  return value == kNoMedia ? 0 : value;
}

WORD BidiOptionCodeToItem(int32_t code) { return BidiCodeLookup(code, BidiCodeTable(BidiTable::Options)); }

WORD BidiPickPreferredTray(const int32_t* codes, size_t count) {
  const WORD* preference = BidiTrayPreference();
  int rank = kBidiTrayPreferenceCount;
  int32_t best = 0;
  for (size_t i = 0; codes && i < count; ++i) {
    if (codes[i] == 0) continue;
    // Searching only below the best rank so far lets a later code win just by standing earlier in
    // the preference list. With codes at places 5, 2 and 3, rank goes from 5 to 2 and the third
    // changes nothing. Unlisted codes are passed over, so the result is 0 if none is listed.
    for (int p = 0; p < rank; ++p)
      if (static_cast<int32_t>(preference[p]) == codes[i]) {
        best = codes[i];
        rank = p;
        break;
      }
  }
  return static_cast<WORD>(best);
}
