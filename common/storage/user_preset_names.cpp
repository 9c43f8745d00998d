// Names of new user preset files: "user%04d.rst" in the data folder, the
// first one no file claims, and claiming it for a list entry.
#include <cstring>

#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zplat/fmt.h"

namespace {

constexpr DWORD kNameUnits = 1025;

// The folder user preset files go into: the per-user data folder under
// terminal services outside installation, else the shared one (the same
// choice as the data-folder defaults).
DWORD DataFolder(DrvContext* ctx, WCHAR* buffer, DWORD units) {
  // SfileMakeRsrPath knows the choice; its result's folder part is ours.
  WCHAR probe[kSfilePathUnits];
  if (!SfileMakeRsrPath(probe, u"x.rsr", kSfilePathUnits, ctx)) return 0;
  size_t n = std::char_traits<char16_t>::length(probe);
  while (n > 0 && probe[n - 1] != u'\\') --n;
  if (n < 2 || n > units) return 0;
  std::memcpy(buffer, probe, (n - 1) * sizeof(WCHAR));
  buffer[n - 1] = 0;
  return static_cast<DWORD>(n - 1);
}

bool IsClaimed(DrvContext* ctx, const WCHAR* path) {
  return ProfGetInt(ctx->work->printerSection, u"RstMachine", 0, path) != 0;
}

}  // namespace

int UlistNeedsOwnFile(const WCHAR* path) {
  const size_t length = path ? std::char_traits<char16_t>::length(path) : 0;
  // An imported default ("rsr") is shared by every printer: the entry gets
  // a file of its own.
  return length == 0 || (length >= 3 && (path[length - 1] == u'r' || path[length - 1] == u'R')) ? 1 : 0;
}

int UlistMakeUserPresetName(DrvContext* ctx, WCHAR* buffer) {
  if (!buffer) return 0;
  buffer[0] = 0;
  if (!ctx || !ctx->work) return 0;
  WCHAR folder[kSfilePathUnits];
  DWORD length = DataFolder(ctx, folder, kSfilePathUnits);
  if (length == 0 || length + 14 >= kNameUnits) return 0;
  // A file the list names is taken even when its section says otherwise (a
  // model whose machine code is 0 saves "RstMachine=0").
  WCHAR listed[kUlistPresetEntries][kUlistPathUnits];
  for (int e = 0; e < kUlistPresetEntries; ++e) {
    WCHAR key[32];
    UlistReadEntryPath(ctx, UlistFormatPresetKey(key, e, 0), listed[e]);
  }
  for (int n = 0; n <= 9999; ++n) {
    std::memcpy(buffer, folder, length * sizeof(WCHAR));
    wsprintfW(buffer + length, u"\\user%04d.rst", n);
    bool taken = IsClaimed(ctx, buffer);
    for (int e = 0; e < kUlistPresetEntries && !taken; ++e) taken = listed[e][0] && lstrcmpiW(listed[e], buffer) == 0;
    if (!taken) return 1;
  }
  // Every name is taken: handing out the last would overwrite its owner.
  buffer[0] = 0;
  return 0;
}

int UlistEnsureUserPresetFile(DrvContext* ctx, int n) {
  if (!ctx || !ctx->work || n < 0 || n >= kUlistPresetEntries) return 0;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return 0;
  WCHAR key[32];
  UlistFormatPresetKey(key, n, 0);
  WCHAR* path = ctx->work->userListText;
  path[0] = 0;
  ProfGetString(UlistGetSection(ctx), key, u"", path, 260, ini);
  if (!UlistNeedsOwnFile(path)) return 1;
  WCHAR* name = static_cast<WCHAR*>(SysAllocZero(kNameUnits * sizeof(WCHAR)));
  if (!name) return 0;
  int result = 0;
  // Choosing and claiming happen under the settings mutex, so two processes
  // never hand out the same file.
  SysAcquireSettingsMutex(ctx);
  if (UlistMakeUserPresetName(ctx, name)) {
    WCHAR machine[24];
    wsprintfW(machine, u"%llu",
              static_cast<unsigned long long>(ctx->model ? MdlNumber(ctx->model, kMdlMachineCode) : 0));
    // A machine code of 0 would leave the file free for the next caller.
    if (machine[0] == u'0' && machine[1] == 0) machine[0] = u'1';
    if (ProfWriteString(ctx->work->printerSection, u"RstMachine", machine, name) &&
        ProfWriteString(UlistGetSection(ctx), key, name, ini)) {
      size_t units = std::char_traits<char16_t>::length(name);
      if (units < 260) std::memcpy(path, name, (units + 1) * sizeof(WCHAR));
      result = 1;
    }
  }
  SysReleaseSettingsMutex(ctx);
  SysFreeBlock(name);
  return result;
}
