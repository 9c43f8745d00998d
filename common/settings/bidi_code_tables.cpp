// The bidirectional query's code tables, as generated.
#include "settings/bidi_code_tables.h"

#include <iterator>

namespace {
#include "settings/bidi_codes.inc"

static_assert(std::size(kBidiOptionRows) == 17 && std::size(kBidiPaper0Rows) == 63);
static_assert(std::size(kBidiPaper1Rows) == 38 && std::size(kBidiMediaRows) == 64);
static_assert(std::size(kBidiTrayPresentRows) == 8 && std::size(kBidiFallbackTrayPresentRows) == 16);
static_assert(std::size(kBidiFinisherCodes) == 9);
static_assert(std::size(kBidiTrayPreference) == kBidiTrayPreferenceCount);

}  // namespace

const BidiCodeRow* BidiCodeTable(BidiTable table) {
  switch (table) {
    case BidiTable::Options: return kBidiOptionRows;
    case BidiTable::Paper0: return kBidiPaper0Rows;
    case BidiTable::Paper1: return kBidiPaper1Rows;
    case BidiTable::Media: return kBidiMediaRows;
    case BidiTable::TrayPresent: return kBidiTrayPresentRows;
    case BidiTable::TrayOrient: return kBidiTrayOrientRows;
    case BidiTable::TrayPaper: return kBidiTrayPaperRows;
    case BidiTable::TrayMedia: return kBidiTrayMediaRows;
    case BidiTable::TrayLock: return kBidiTrayLockRows;
    case BidiTable::TrayValue: return kBidiTrayValueRows;
    case BidiTable::FallbackPresent: return kBidiFallbackTrayPresentRows;
    case BidiTable::FallbackOrient: return kBidiFallbackTrayOrientRows;
    case BidiTable::FallbackPaper: return kBidiFallbackTrayPaperRows;
    case BidiTable::FallbackMedia: return kBidiFallbackTrayMediaRows;
    case BidiTable::FallbackLock: return kBidiFallbackTrayLockRows;
    case BidiTable::FallbackValue: return kBidiFallbackTrayValueRows;
  }
  return kBidiOptionRows + std::size(kBidiOptionRows) - 1;  // an empty table
}

const DWORD* BidiFinisherCodes(void) { return kBidiFinisherCodes; }
const WORD* BidiTrayPreference(void) { return kBidiTrayPreference; }
