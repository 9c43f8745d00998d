// The tint-block UI plug-in: whether the printer lists it, where it is
// installed, and the page it adds to the device property sheet.
#include <cstring>

#include "device/outside_libraries.h"
#include "settings/ansi_text.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/step_trace.h"
#include "storage/data_folders.h"

namespace {

constexpr char kCategory[] = "ZavuzUI";
constexpr WORD kItemMachineTypeColor = 234;
constexpr WORD kItemAuthenticationMode = 10354;
constexpr UINT kCpsFuncAddHPropSheetPage = 0;  // CPSFUNC_ADD_HPROPSHEETPAGE
constexpr unsigned kFeatureTintBlock = 8;
constexpr WORD kSwitchTintBlock = 3;
constexpr DWORD kPathUnits = kPlugMaxInstallPath + 2;

using SheetCallback = LONG_PTR (*)(HANDLE sheet, UINT function, LPARAM lParam1, LPARAM lParam2);

// Null without a context or its working state. The binding lives in that state, so what
// PlugOpenTintBlockPage stores is what PlugCloseTintBlock later releases.
TintBlockBinding* bindingOf(DrvContext* ctx) { return ctx && ctx->work ? &ctx->work->tintBlock : nullptr; }

// The driver folder in ANSI without its trailing backslash; false when it
// does not fit 260 bytes (a cut folder would name another one).
bool driverFolderAnsi(DrvContext* ctx, char* out) {
  const WCHAR* folder = SfileGetDriverDir(ctx);
  if (!folder || !folder[0]) return false;
  // Larger than the limit, so the length test below can see a folder that is too long.
  char wide[2 * kPlugPathBytes + 2];
  SysWideToAnsi(wide, folder, sizeof wide);
  const size_t length = std::strlen(wide);
  if (length == 0 || length >= kPlugPathBytes) return false;
  std::memcpy(out, wide, length + 1);
  // The last byte is dropped without a look at it, so this relies on SfileGetDriverDir ending the
  // folder with a backslash: "C:\drv\" has 7 bytes and becomes "C:\drv".
  out[length - 1] = 0;
  return true;
}

// Exact, case-sensitive comparison. The loop stops at the first difference or at the end of `a`;
// "AB" against "ABC" stops with the terminator facing "C", so the last test says no.
bool sameText(const WCHAR* a, const WCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

bool loadFrom(const char* path, HMODULE* module) {
  WCHAR wide[kPathUnits] = {};
  SysAnsiToWide(wide, path, kPathUnits);
  *module = wide[0] ? LoadLibraryW(wide) : nullptr;
  return *module != nullptr;
}

}  // namespace

int PlugIsTintBlockEnabled(DrvContext* ctx) {
  DmNoteStep("PlugIsTintBlockEnabled");
  if (!ctx || !ctx->printer) return 0;
  DWORD count = 0, type = 0, needed = 0;
  WCHAR name[] = u"PluginIDCount";
  // A value of any size other than four bytes counts as no list; the registry type is not looked
  // at.
  if (GetPrinterDataW(ctx->printer, name, &type, reinterpret_cast<BYTE*>(&count), sizeof count, &needed) !=
          ERROR_SUCCESS ||
      needed != sizeof count)
    return 0;
  // The values are numbered from 0: a count of 3 reads PluginID0, PluginID1 and PluginID2. The
  // first one that cannot be read, through a gap or a text over the buffer size, ends the search
  // with 0 even if a later one would match.
  for (DWORD i = 0; i < count; ++i) {
    WCHAR key[32];
    wsprintfW(key, u"PluginID%d", static_cast<int>(i));
    // One unit past the 260 bytes read stays 0, so the text always ends.
    WCHAR id[kPlugPathBytes / 2 + 1] = {};
    if (GetPrinterDataW(ctx->printer, key, &type, reinterpret_cast<BYTE*>(id), kPlugPathBytes, &needed) !=
        ERROR_SUCCESS)
      return 0;
    if (sameText(id, kPlugTintBlockIdW)) return 1;
  }
  return 0;
}

// `path` may be null when only the answer matters; otherwise it must hold kPlugPathBytes and is
// empty whenever the result is 0.
int PlugFindTintBlockPath(DrvContext* ctx, char* path) {
  DmNoteStep("PlugFindTintBlockPath");
  if (path) path[0] = 0;
  char folder[kPlugPathBytes];
  if (!driverFolderAnsi(ctx, folder)) return 0;
  PluginList* list = PlugDiscover(kCategory, folder);
  int found = 0;
  for (DWORD i = 0; list && i < list->count; ++i) {
    const PluginRecord* r = list->records[i];
    if (!PlugIdEquals(r->id, kPlugTintBlockId)) continue;
    // The first record of the id decides; a path that does not fit is missing.
    const size_t length = r->installPath ? std::strlen(r->installPath) : 0;
    // Strictly less, because the terminator is copied too.
    if (r->installPath && length < kPlugPathBytes) {
      if (path) std::memcpy(path, r->installPath, length + 1);
      found = 1;
    }
    break;
  }
  PlugFreeList(list);
  return found;
}

// Each step runs only while `ok` holds, and every failure after the binding is found leaves
// through the one PlugCloseTintBlock call at the end. On success the library stays loaded and the
// session open for the page, until PlugCloseTintBlock is called.
int PlugOpenTintBlockPage(DrvContext* ctx) {
  TintBlockBinding* b = bindingOf(ctx);
  if (!b) return 0;
  char path[kPlugPathBytes] = {};
  // Both answers are stored, not just tested: PlugCloseTintBlock does nothing unless both are 1.
  b->enabled = PlugIsTintBlockEnabled(ctx) ? 1 : 0;
  b->found = PlugFindTintBlockPath(ctx, path) ? 1 : 0;
  bool ok = b->enabled && b->found;
  if (ok) {
    // Cleared before loading, so that a failure halfway leaves only this attempt's handles for
    // PlugCloseTintBlock.
    b->module = nullptr;
    b->getInterface = b->disposeInterface = nullptr;
    b->table = b->session = nullptr;
    ok = loadFrom(path, &b->module);
  }
  // The entry's three numbers go into the page request, so a driver name without an entry gets no
  // page.
  const ModelListEntry* entry = ok ? CtxFindModelEntry(ctx, ctx->work->driverName) : nullptr;
  ok = ok && entry;
  if (ok) {
    b->getInterface = GetProcAddress(b->module, "TBUIGetInterface");
    b->disposeInterface = GetProcAddress(b->module, "TBUIDisposeInterface");
    ok = b->getInterface && b->disposeInterface;
  }
  if (ok) {
    void* table = nullptr;
    // Success is 0 here, and the table must also have been filled in.
    ok = reinterpret_cast<TbuiGetInterfaceFn>(b->getInterface)(kPlugInterfaceVersion, &table) == 0 && table;
    b->table = ok ? table : nullptr;
  }
  auto* table = static_cast<TintBlockInterface*>(b->table);
  // A slot about to be called must be there; the page must be a page.
  ok = ok && table->openSession && table->closeSession && table->createPage;
  if (ok) {
    void* session = nullptr;
    table->openSession(&session);
    // The returned session, not the call's result, decides whether opening worked.
    b->session = session;
    ok = session != nullptr;
  }
  HANDLE page = nullptr;
  if (ok) {
    TintBlockPageRequest request{};
    request.size = sizeof request;
    request.printerName = ctx->work->printerName;
    request.mayChange = CtxGetNoPermission(ctx) == 0 ? 1 : 0;
    request.color = ItemGetRaw(ctx, kItemMachineTypeColor, nullptr) ? 1 : 0;
    request.authenticationMode = static_cast<DWORD>(ItemGetRaw(ctx, kItemAuthenticationMode, nullptr));
    for (int i = 0; i < 3; ++i) request.model[i] = static_cast<WORD>(entry->numbers[i]);
    request.seventeen = 17;
    request.one = 1;
    ok = table->createPage(&request, &page, b->session) == 0 && page;
  }
  auto callback = reinterpret_cast<SheetCallback>(ctx->work->sheetCallback);
  if (ok) {
    ok = callback && callback(ctx->work->sheetHandle, kCpsFuncAddHPropSheetPage, reinterpret_cast<LPARAM>(page), 0);
  }
  if (ok) return 1;
  PlugCloseTintBlock(ctx);
  return 0;
}

// Undoes as much as PlugOpenTintBlockPage achieved: without a table only the library is freed. The
// session goes first, then the interface, and the library last, because both calls run code inside
// it. The cleared module makes a second call harmless.
void PlugCloseTintBlock(DrvContext* ctx) {
  TintBlockBinding* b = bindingOf(ctx);
  if (!b || !b->enabled || !b->found || !b->module) return;
  if (auto* table = static_cast<TintBlockInterface*>(b->table)) {
    if (b->session && table->closeSession) table->closeSession(b->session);
    b->session = nullptr;
    if (b->disposeInterface) reinterpret_cast<TbuiDisposeInterfaceFn>(b->disposeInterface)(table);
    b->table = nullptr;
  }
  FreeLibrary(b->module);
  b->module = nullptr;
  b->getInterface = b->disposeInterface = nullptr;
}

// Writes nothing and returns 0 without a printer handle, the feature bit or the switch; a null
// `value` writes 1.
int PlugWriteCapability(HANDLE printer, const DWORD* value, DrvContext* ctx) {
  if (!printer || !TblIsFeatureBit(kFeatureTintBlock) || !TblIsSwitchOn(ctx, kSwitchTintBlock, nullptr)) return 0;
  DWORD data = value ? *value : 1;
  WCHAR name[] = u"RCapability";
  return SetPrinterDataW(printer, name, REG_DWORD, reinterpret_cast<BYTE*>(&data), sizeof data) == ERROR_SUCCESS
             ? 1
             : 0;
}
