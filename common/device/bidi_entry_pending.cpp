// Until the installation and print-server work lands: the printer-data state
// values read and written as the real ones will, and the batch test on the
// per-printer ini.
#include "device/bidi_entry_pending.h"

#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

namespace {

int readNumber(HANDLE printer, const WCHAR* name, DWORD* value) {
  BYTE bytes[4] = {};
  DWORD got = 0;
  // On a null pointer or a failed read the caller's value stays untouched, so only a return of 1
  // makes it usable.
  if (!value || !PdataReadZeroed(printer, bytes, sizeof bytes, name, &got)) return 0;
  *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return 1;
}

int writeNumber(HANDLE printer, const WCHAR* name, DWORD value) {
  // The low byte goes first, so 0x0102 is stored as 02 01 00 00, and readNumber puts it together
  // in the same order whatever the host's own byte order.
  const BYTE bytes[4] = {BYTE(value), BYTE(value >> 8), BYTE(value >> 16), BYTE(value >> 24)};
  return PdataWriteBinary(printer, bytes, sizeof bytes, name);
}

}  // namespace

int BidiPrinterFlagGet(HANDLE printer, DWORD* value) { return readNumber(printer, u"BidiFlag", value); }
int BidiPrinterFlagPut(HANDLE printer, DWORD value) { return writeNumber(printer, u"BidiFlag", value); }
int BidiPrinterExFlagGet(HANDLE printer, DWORD* value) { return readNumber(printer, u"BidiExFlag", value); }
int BidiPrinterExFlagPut(HANDLE printer, DWORD value) { return writeNumber(printer, u"BidiExFlag", value); }

int BidiPrinterFuncGet(HANDLE printer, BYTE* value) {
  BYTE b = 0;
  DWORD got = 0;
  if (!value || !PdataReadZeroed(printer, &b, 1, u"BidiFunc", &got)) return 0;
  *value = b;
  return 1;
}
int BidiPrinterFuncPut(HANDLE printer, BYTE value) { return PdataWriteBinary(printer, &value, 1, u"BidiFunc"); }

int BidiPrinterExFlagSet(HANDLE printer, DrvContext*) {
  DWORD v = 0;
  // Only bit 0 counts: a stored 3 gives 1, a stored 2 gives 0, and a failed read also gives 0.
  return BidiPrinterExFlagGet(printer, &v) && (v & 1) ? 1 : 0;
}

int SetupHasBatchInstRst(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return 0;
  WCHAR value[8] = {};
  ProfGetString(ctx->work->printerSection, u"BatchInstRst", u"", value, 8, ini);
  // Any text counts as set, even "0", since only the first character is tested; a missing entry
  // comes back as the empty default and gives 0.
  return value[0] ? 1 : 0;
}
