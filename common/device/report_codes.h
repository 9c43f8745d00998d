// Device report codes: the printer's own numbers for installed options,
// trays, papers and media, translated into the driver's items and values
// when the bidirectional query reads what is installed.
//
// Every table is a run of code rows ended by a row whose driver value is 0;
// a lookup answers the driver value of the first row with the device code,
// 0 when none has it. Device codes come from the printer and are untrusted:
// 0 always means "unknown" to a caller.
#pragma once

#include <cstdint>

#include "settings/bidi_code_tables.h"
#include "zplat/zplat.h"

struct DrvContext;

// One row: 8 bytes {u16 driver value, u32 device code} (the generated
// tables of settings/bidi_code_tables.h).

// The driver value of the first row of `table` with `deviceCode`; 0 at the
// terminator or for a NULL table.
WORD TblFindDeviceCode(const DeviceCodeRow* table, DWORD deviceCode);

// Installed options: 16 device option codes to printer-side option items.
//   machineCode  ignored
const DeviceCodeRow* TblBidiOptionItems(DWORD machineCode);
// 1 for the eight punch-unit codes (132, 133, 134, 142, 137, 138, 12, 145).
int TblIsPunchUnitCode(DWORD deviceCode);

// Trays. The generic tables map 15 device tray codes, the model tables 7;
// the query uses the model tables while their first row is not empty. The
// Field, Orient, Paper, Media and Lock tables give the tray-slot item of
// their family (rdmTrayField(n) 10111 + n, rdmTrayOrient(n) 10143 + n,
// rdmTray(n+1)Paper 10175 + n, rdmTray(n+1)Media 10207 + n, rdmTrayLock(n)
// 10239 + n); the Number tables give the DEVMODE bin value.
const DeviceCodeRow* TblTrayFieldCodes(void);
const DeviceCodeRow* TblTrayOrientCodes(void);
const DeviceCodeRow* TblTrayPaperCodes(void);
const DeviceCodeRow* TblTrayMediaCodes(void);
const DeviceCodeRow* TblTrayLockCodes(void);
const DeviceCodeRow* TblTrayNumberCodes(void);
const DeviceCodeRow* TblTrayFieldCodesModel(void);
const DeviceCodeRow* TblTrayOrientCodesModel(void);
const DeviceCodeRow* TblTrayPaperCodesModel(void);
const DeviceCodeRow* TblTrayMediaCodesModel(void);
const DeviceCodeRow* TblTrayLockCodesModel(void);
const DeviceCodeRow* TblTrayNumberCodesModel(void);

// Paper codes to paper-size values (2048 and 2049: no paper): the first
// table, then the second for codes the first lacks.
const DeviceCodeRow* TblPaperCodes(void);
const DeviceCodeRow* TblPaperCodesExtra(void);
// The paper-size value of a reported paper code.
//   deviceCode  in: the printer's code
//   fromExtra   out, optional: 1 when the second table answered, else 0
// Returns the value; 0 for no paper (2048, 2049) and unknown codes.
WORD TblPaperForDeviceCode(DWORD deviceCode, int* fromExtra);

// Media codes to media-type values (2048: none).
const DeviceCodeRow* TblMediaCodes(void);
// The media-type value of a reported media code; 0 for none and unknown codes.
WORD TblMediaForDeviceCode(DWORD deviceCode);

// Records a reported finisher with its punch unit in the finisher option
// items (raw writes), then clears the reported finisher flags Fin50 (10083)
// and Fin1Dom (10102). Nothing happens while rdmLanguageID (169) is 0.
//   punchCode  in: the last reported punch-unit code, 0 when none
//   ctx        in-out: the context
void ItemApplyFinisherPunch(DWORD punchCode, DrvContext* ctx);

// Called for every reported option that has an item; does nothing.
void ItemNoteBidiCode(WORD item, DWORD deviceCode, DWORD state, DrvContext* ctx);
