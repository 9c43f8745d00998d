// The bidirectional query's device code tables: static data of the settings
// core, generated from tools/tables/bidi_codes.txt (docs/lookup-tables.md).
//
// Every code table is a run of 8-byte rows ended by a row whose value is 0:
//   off size
//    0   2   value (driver value or item id; 0 ends the table)
//    2   2   reserved, 0
//    4   4   the printer's code
// A lookup answers the value of the first row with the code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DeviceCodeRow {
  WORD driverValue;  // 0 ends the table
  DWORD deviceCode;
};
static_assert(sizeof(DeviceCodeRow) == 8 && offsetof(DeviceCodeRow, deviceCode) == 4);
using BidiCodeRow = DeviceCodeRow;

// Which table of BidiCodeTable.
enum class BidiTable {
  Options,          // option code -> option item
  Paper0,           // paper code -> paper value, orientation 0
  Paper1,           // paper code -> paper value, orientation 1
  Media,            // media code -> media value
  TrayPresent,      // primary tray rows: rdmTrayField(n)
  TrayOrient,       // rdmTrayOrient(n)
  TrayPaper,        // rdmTray(n+1)Paper
  TrayMedia,        // rdmTray(n+1)Media
  TrayLock,         // rdmTrayLock(n)
  TrayValue,        // the tray value (DEVMODE bin)
  FallbackPresent,  // the fallback tray rows, same columns
  FallbackOrient,
  FallbackPaper,
  FallbackMedia,
  FallbackLock,
  FallbackValue,
};
// The rows of `table` (never NULL).
const BidiCodeRow* BidiCodeTable(BidiTable table);
// The eight finisher (punch-unit) option codes, ended by 0.
const DWORD* BidiFinisherCodes(void);
// The 24 tray codes, most preferred first.
constexpr int kBidiTrayPreferenceCount = 24;
const WORD* BidiTrayPreference(void);
