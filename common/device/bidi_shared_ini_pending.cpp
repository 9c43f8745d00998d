// Until the installation work lands: the deletion of the printer's section
// of the shared state ini and the printer-data flag test, as the real ones
// do.
#include "device/bidi_shared_ini.h"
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

int BidiClearSharedIni(DrvContext* ctx) {
  WCHAR path[260];
  if (Section(ctx) && SharedIniPath(ctx, path)) ProfWriteString(Section(ctx), nullptr, nullptr, path);
  return 1;
}

int BidiPrinterFlagSet(DrvContext* ctx) {
  if (!ctx) return 0;
  // A binary number of up to 4 bytes, little-endian: bit 0 is in the first.
  BYTE flag[4] = {};
  if (!PdataRead(ctx->printer, flag, sizeof flag, u"BidiFlag")) return 0;
  return flag[0] & 1;
}
