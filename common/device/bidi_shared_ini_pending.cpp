// Until the bidirectional-communication subsystem lands: the flags and the
// section of the shared state ini are real, the merge brings nothing in.
#include "device/bidi_shared_ini.h"
#include "settings/pending_calls.h"
#include "setup/setup_files.h"
#include "storage/locks.h"
#include "storage/profile.h"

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

int BidiSharedIniFlagSet(DrvContext* ctx) {
  WCHAR path[260];
  if (!Section(ctx) || !SharedIniPath(ctx, path)) return 0;
  return ProfGetInt(Section(ctx), u"BidiFlag", 0, path) != 0;
}

int BidiMergeSharedIni(DrvContext*) {
  DmPendingRecord("BidiMergeSharedIni");
  return 1;
}

int BidiClearSharedIni(DrvContext* ctx) {
  WCHAR path[260];
  if (Section(ctx) && SharedIniPath(ctx, path)) ProfWriteString(Section(ctx), nullptr, nullptr, path);
  return 1;
}

int BidiSharedIniHasFlag(DrvContext* ctx) {
  static const WCHAR kAbsent[] = u"\x01absent";
  WCHAR path[260];
  if (!Section(ctx) || !SharedIniPath(ctx, path)) return 0;
  WCHAR value[16] = {};
  ProfGetString(Section(ctx), u"BidiFlag", kAbsent, value, 16, path);
  return value[0] != kAbsent[0] ? 1 : 0;
}

int BidiPrinterFlagSet(DrvContext* ctx) {
  if (!ctx) return 0;
  // A binary number of up to 4 bytes, little-endian: bit 0 is in the first.
  BYTE flag[4] = {};
  if (!PdataRead(ctx->printer, flag, sizeof flag, u"BidiFlag")) return 0;
  return flag[0] & 1;
}
