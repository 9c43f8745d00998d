// Steps every sheet body runs on its context: the stored DEVMODE check, the
// display language of a fresh install, the context-help menu and COM for
// HTML Help, and the common property sheet UI itself.
#include "features/res_libraries.h"
#include "settings/devmode_records.h"
#include "settings/host_services.h"
#include "settings/item.h"
#include "settings/module_state.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "setup/setup_queue.h"
#include "sheets/sheet_entry.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/storage_classes.h"

namespace {

constexpr WORD kItemLanguageId = 169;  // rdmLanguageID
constexpr UINT kHelpMenuString = 13775;
constexpr UINT kHelpMenuCommand = 20004;

void ResetStoredDevmode(DrvContext* ctx) {
  DmResetToDefaults(ctx);
  PdataFreeVariableTables(ctx);
  PdataLoadAll(ctx);
}

}  // namespace

HMODULE UiModuleHandle(void) { return DrvModuleHandle(); }

void UiCheckStoredDevmode(DrvContext* ctx) {
  if (!ctx || !ctx->devmode) return;
  const auto* dm = reinterpret_cast<const DEVMODEW*>(ctx->devmode->bytes);
  if (size_t(dm->dmSize) + dm->dmDriverExtra != kDmDevmodeSize) {
    ResetStoredDevmode(ctx);
    return;
  }
  if (DmCheckPrivateFull(dm)) return;
  if (DmCheckPrivateModel(dm) && SfileCompareDevmodeVersion(dm) == 1)
    SfileUpgradeDevmode(dm, ctx);
  else
    ResetStoredDevmode(ctx);
}

void UiApplyDisplayLanguage(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  auto* ini = static_cast<WCHAR*>(SysAllocZero(MAX_PATH * sizeof(WCHAR)));
  if (!ini) return;
  SetupMakeSharedDataPath(ini, MAX_PATH, u"TV00C170.ini", ctx);
  if (ini[0]) {
    const WCHAR* section = PdataGetPrinterName(ctx);
    // Only the low byte of the mark counts. A file that is missing or cannot
    // be read answers the default, whose 0xFF takes neither branch: the ini
    // layer, which knows where its files lie, answers that without the open
    // an existence test would cost at every sheet.
    const BYTE done = static_cast<BYTE>(ProfGetInt(section, u"ZeltInstDone", -1, ini) & 0xFF);
    if (done == 1)
      ItemSetRaw(ctx, kItemLanguageId, ProfGetInt(section, u"DispLang", 0, ini) & 0xFF);
    else if (done == 0)
      SetupInitDisplayDefaults(section, ctx);
  }
  SysFreeBlock(ini);
}

void UiComInit(DrvContext* ctx) {
  if (!ctx || !ctx->work) return;
  if (CoInitialize(nullptr) >= 0) ctx->work->comInitialised = 1;
}

void UiComUninit(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->comInitialised) return;
  CoUninitialize();
  ctx->work->comInitialised = 0;
}

void UiCreateHelpMenu(DrvContext* ctx) {
  if (!ctx || !ctx->work || !CtxUsesHtmlHelp(ctx)) return;
  if (!SysIsVistaOrLater()) UiComInit(ctx);
  HMENU menu = CreatePopupMenu();
  ctx->work->helpMenu = menu;
  if (!menu) return;
  WCHAR* text = ctx->work->scratch;
  text[0] = 0;
  ResLoadString(ctx, kHelpMenuString, text, kScratchUnits, 1);
  AppendMenuW(menu, MF_STRING, kHelpMenuCommand, text);
}

void UiDestroyHelpMenu(DrvContext* ctx) {
  if (!ctx || !ctx->work || !CtxUsesHtmlHelp(ctx)) return;
  if (ctx->work->helpMenu) DestroyMenu(ctx->work->helpMenu);
  ctx->work->helpMenu = nullptr;
  if (!SysIsVistaOrLater()) UiComUninit(ctx);
}

LONG UiCallCommonPropertySheetFound(HWND parent, PFNPROPSHEETUI fn, LPARAM lParam, DWORD* result, int* found) {
  *found = 0;
  HMODULE library = LoadLibraryA("compstui.dll");
  if (!library) return -1;
  using Entry = LONG(WINAPI*)(HWND, PFNPROPSHEETUI, LPARAM, LPDWORD);
  auto entry = reinterpret_cast<Entry>(GetProcAddress(library, "CommonPropertySheetUIW"));
  LONG answer = -1;
  if (entry) {
    *found = 1;
    answer = entry(parent, fn, lParam, result);
  }
  FreeLibrary(library);
  return answer;
}

LONG UiCallCommonPropertySheet(HWND parent, PFNPROPSHEETUI fn, LPARAM lParam, DWORD* result) {
  int found = 0;
  return UiCallCommonPropertySheetFound(parent, fn, lParam, result, &found);
}
