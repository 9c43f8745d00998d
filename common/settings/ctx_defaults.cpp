// Defaults the reset takes from the host rather than the model: the default
// font face and the driver identifier of the defaults ini.
#include "settings/ctx_defaults.h"

#include "storage/ini_paths.h"

namespace {
constexpr WORD kItemDriverId = 684;  // rdmDriverID

// The driver name without filling the context's buffer: the reset runs in
// every build mode, and builds of mode 2 leave the buffer empty on purpose
// (the model flags were taken from it). Same source as the buffer: the
// queue's printer information, else the model record's default.
const WCHAR* driverNameOf(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  if (ctx->work->driverName[0]) return ctx->work->driverName;
  const PRINTER_INFO_2W* info = ctx->work->printerInfo;
  if (info && info->pDriverName && info->pDriverName[0]) return info->pDriverName;
  return ctx->model ? MdlText(ctx->model, kMdlDefaultDriverName) : nullptr;
}
}  // namespace

void CtxDefaultFontName(DrvContext* ctx, WCHAR* dest) {
  if (!dest) return;
  static const WCHAR kJapanese[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";  // MS PGothic
  static const WCHAR kArial[] = u"Arial";
  const WCHAR* face = SfileIsJapaneseResourceDll(ctx) ? kJapanese : kArial;
  for (size_t i = 0;; ++i) {
    dest[i] = face[i];
    if (!face[i]) break;
  }
}

int ItemLoadDriverId(DrvContext* ctx) {
  const WCHAR* path = SfileGetDefaultsIniPath(ctx);
  UINT id = 0;
  // Only a drive path is read: a bare name would make the profile functions
  // look in the Windows folder.
  if (path && path[0] && path[1] == u':') {
    const WCHAR* section = driverNameOf(ctx);
    if (section && section[0]) id = ProfGetInt(section, u"DriverID", 0, path);
  }
  // The item is one byte wide and keeps the low byte, as every raw write does.
  return static_cast<int>(ItemSetRaw(ctx, kItemDriverId, id));
}
