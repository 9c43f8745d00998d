// UI-control plug-ins: each may take over the copy guard or the watermark
// function for the printer; the driver then switches its own one off.
#include "device/outside_libraries.h"
#include "settings/ansi_text.h"
#include "settings/item.h"
#include "settings/step_trace.h"
#include "storage/data_folders.h"

#include <cstring>

namespace {

constexpr char kCategory[] = "UIControl";
constexpr WORD kItemUiCtrlCopyGuard = 541;
constexpr WORD kItemUiCtrlWaterMark = 542;
constexpr WORD kItemFuncSelectCopyProtect = 79;
constexpr WORD kItemFuncSelectWaterMark = 60;
constexpr DWORD kPathUnits = kPlugMaxInstallPath + 2;

// Asks one plug-in; `copyGuard` and `waterMark` only ever turn on.
void askPlugin(DrvContext* ctx, const PluginRecord* r, DWORD& copyGuard, DWORD& waterMark) {
  WCHAR wide[kPathUnits] = {};
  SysAnsiToWide(wide, r->installPath, kPathUnits);
  HMODULE module = wide[0] ? LoadLibraryW(wide) : nullptr;
  if (!module) return;
  auto get = reinterpret_cast<UictrlGetInterfaceFn>(GetProcAddress(module, "UICTRLGetInterface"));
  auto dispose = reinterpret_cast<UictrlDisposeInterfaceFn>(GetProcAddress(module, "UICTRLDisposeInterface"));
  void* raw = nullptr;
  if (get && dispose && get(kPlugInterfaceVersion, &raw) && raw) {
    auto* table = static_cast<UiControlInterface*>(raw);
    HANDLE control = nullptr;
    // A slot about to be called must be there.
    if (table->open && table->close && table->query && table->open(ctx->printer, &control) && control) {
      if (!copyGuard) {
        DWORD flag = 0;
        if (table->query(control, kUiControlCopyGuard, &flag) && flag) copyGuard = 1;
      }
      if (!waterMark) {
        DWORD flag = 0;
        if (table->query(control, kUiControlWaterMark, &flag) && flag) waterMark = 1;
      }
      table->close(control);
    }
    dispose(raw);
  }
  FreeLibrary(module);
}

}  // namespace

void PlugApplyUiControls(DrvContext* ctx) {
  DmNoteStep("PlugApplyUiControls");
  if (!ctx || !ctx->work) return;
  DWORD copyGuard = 0, waterMark = 0;
  const WCHAR* folder = SfileGetDriverDir(ctx);
  char directory[2 * 261 + 2] = {};
  if (folder) SysWideToAnsi(directory, folder, sizeof directory);
  size_t length = std::strlen(directory);
  if (length > 0 && directory[length - 1] == '\\') directory[--length] = 0;
  PluginList* list = length ? PlugDiscover(kCategory, directory) : nullptr;
  for (DWORD i = 0; list && i < list->count; ++i)
    if (list->records[i]->installPath) askPlugin(ctx, list->records[i], copyGuard, waterMark);
  PlugFreeList(list);
  ItemSetRaw(ctx, kItemUiCtrlCopyGuard, copyGuard);
  if (copyGuard) ItemSetRaw(ctx, kItemFuncSelectCopyProtect, 0);
  ItemSetRaw(ctx, kItemUiCtrlWaterMark, waterMark);
  if (waterMark) ItemSetRaw(ctx, kItemFuncSelectWaterMark, 0);
}
