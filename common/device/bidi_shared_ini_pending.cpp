// Until the bidirectional-communication subsystem lands: the flag and the
// section of the shared state ini are real, the merge brings nothing in.
#include "device/bidi_shared_ini.h"
#include "settings/pending_calls.h"
#include "setup/setup_files.h"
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
