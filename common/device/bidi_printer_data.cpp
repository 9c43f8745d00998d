// The bidirectional state in printer data ("BidiFlag", "BidiFunc",
// "BidiExFlag"), the deletion of the printer's section of the shared state
// ini, and the batch test on the shared per-printer ini.
#include "device/bidi_install_state.h"
#include "device/bidi_shared_ini.h"
#include "setup/setup_files.h"

#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

namespace {

int readNumber(HANDLE printer, const WCHAR* name, DWORD* value) {
  BYTE bytes[4] = {};
  DWORD got = 0;
  if (!value || !PdataReadZeroed(printer, bytes, sizeof bytes, name, &got)) return 0;
  *value = DWORD(bytes[0]) | DWORD(bytes[1]) << 8 | DWORD(bytes[2]) << 16 | DWORD(bytes[3]) << 24;
  return 1;
}

int writeNumber(HANDLE printer, const WCHAR* name, DWORD value) {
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
  return BidiPrinterExFlagGet(printer, &v) && (v & 1) ? 1 : 0;
}

int SetupHasBatchInstRst(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  // The shared data folder's per-printer ini, also in per-user mode: the
  // batch set is the machine's, not a user's.
  WCHAR ini[260] = {};
  if (!SfileBuildPrinterIniPath(ini, nullptr, 0, ctx->printer) || !ini[0]) return 0;
  WCHAR value[8] = {};
  ProfGetString(ctx->work->printerSection, u"BatchInstRst", u"", value, 8, ini);
  return value[0] ? 1 : 0;
}

namespace {

// The shared state ini's path into `buffer` (260 units); false when no
// shared folder can be had.
bool SharedIniPath(DrvContext* ctx, WCHAR* buffer) {
  buffer[0] = 0;
  SetupMakeSharedDataPath(buffer, 260, u"TV00C171.ini", ctx);
  return buffer[0] && buffer[1] == u':';
}

const WCHAR* Section(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->printerSection : nullptr; }

}  // namespace

int BidiClearSharedIni(DrvContext* ctx) {
  WCHAR path[260];
  if (Section(ctx) && SharedIniPath(ctx, path)) ProfWriteString(Section(ctx), nullptr, nullptr, path);
  return 1;
}

int BidiPrinterFlagSet(DrvContext* ctx) {
  // A value shorter than 4 bytes reads zero-extended: bit 0 is in the first.
  DWORD flag = 0;
  return ctx && BidiPrinterFlagGet(ctx->printer, &flag) ? int(flag & 1) : 0;
}
