// Context services that ask the host rather than the settings.
#include "settings/host_services.h"

#include "device/server_sync.h"
#include "settings/ctx_services.h"
#include "storage/ini_paths.h"
#include "zplat/wstr.h"

namespace {
constexpr size_t kPathUnits = 260;

WCHAR lowerAscii(WCHAR c) { return (c >= u'A' && c <= u'Z') ? static_cast<WCHAR>(c + 32) : c; }
}  // namespace

int CtxRunServerSync(unsigned bit, void*, DrvContext* ctx) {
  if ((bit != 0 && bit != 7) || !TblIsFeatureBit(bit)) return 0;
  return bit == 0 ? SrvSyncSharedIni(ctx) : SrvSyncWithDevmode(ctx);
}

int CtxIsFileWritable(DrvContext* ctx, const WCHAR* path) {
  const WCHAR* section = CtxGetPrinterName(nullptr, ctx);
  if (!section || !path) return 1;
  return ProfGetInt(section, u"Readonly", 0, path) == 1 ? 0 : 1;
}

int SysIsExplorerProcess(void) {
  WCHAR host[kPathUnits + 1] = {};
  WCHAR shell[kPathUnits + 1] = {};
  const DWORD hostLen = GetModuleFileNameW(nullptr, host, kPathUnits);
  const UINT dirLen = GetWindowsDirectoryW(shell, kPathUnits);
  if (hostLen == 0 || hostLen >= kPathUnits || dirLen == 0 || dirLen >= kPathUnits) return 0;
  static const WCHAR kShell[] = u"explorer.exe";
  size_t at = dirLen;
  if (shell[at - 1] != u'\\') shell[at++] = u'\\';
  if (at + sizeof kShell / sizeof(WCHAR) > kPathUnits) return 0;
  for (size_t i = 0; kShell[i]; ++i) shell[at++] = kShell[i];
  shell[at] = 0;
  // Paths are compared without case as the file system does; the names in
  // question are ASCII.
  for (size_t i = 0;; ++i) {
    if (lowerAscii(host[i]) != lowerAscii(shell[i])) return 0;
    if (host[i] == 0) return 1;
  }
}

int CtxUsesHtmlHelp(DrvContext* ctx) {
  if (!ctx || !ctx->model) return 0;
  // Member 67 holds two u32 words; the help flags are the second.
  const uint64_t words = MdlNumber(ctx->model, kMdlHelpWords);
  return static_cast<int>((words >> 32) & 1);
}
