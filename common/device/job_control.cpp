// The job-control store client: binding and negotiation, the item flows on
// an open store, the mask walkers and the runs callers use.
#include "device/job_control.h"

#include <cstring>

#include "device/job_settings.h"
#include "model/model_queries.h"
#include "settings/ctx_services.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/languages.h"
#include "settings/step_trace.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "zplat/change_stamp.h"

namespace {

constexpr WCHAR kLibraryName[] = u"TORJC64.DLL";
constexpr WORD kVersions[] = {kJcVersion};
constexpr DWORD kTelLineBytes = 32;  // item 7 travels as decimal text of 16 units
constexpr DWORD kFixedUnits = 16;    // items 256 and 257

// clang-format off
constexpr JobItemRow kRows[kJobItemRows] = {
    {1, 0x1, 203},     {2, 0x2, 204},     {3, 0x4, 207},   {4, 0x8, 202},
    {5, 0x10, 206},    {6, 0x20, 231},    {7, 0x40, 232},  {8, 0x80, 208},
    {256, 0x100, 0},   {257, 0x200, 1292}, {258, 0x400, 169},
    {9, 0x800, 1141},  {10, 0x1000, 1142}, {11, 0x2000, 1143},
};
// clang-format on

const JobItemRow* findRow(DWORD item) {
  for (const JobItemRow& row : kRows)
    if (row.item == item) return &row;
  return nullptr;
}

// Build switch 0 decides whether the authentication items take part.
DWORD effectiveMask(DrvContext* ctx, DWORD mask) {
  return TblIsSwitchOn(ctx, 0, nullptr) ? mask : mask & ~0x3800u;
}

// Secrets: a text of these is never cut on its way into a setting.
bool isCredential(DWORD item) { return item == 1 || item == 3 || item == 8 || item == 10 || item == 11; }

JobControlBinding* bindingOf(DrvContext* ctx) { return ctx && ctx->work ? &ctx->work->jobControlBinding : nullptr; }

bool storeOpen(DrvContext* ctx) {
  JobControlBinding* b = bindingOf(ctx);
  return b && b->store && b->table;
}

// A zero-filled block that is wiped before it is freed.
struct SecretBlock {
  BYTE* data = nullptr;
  size_t bytes = 0;
  explicit SecretBlock(size_t n) : data(static_cast<BYTE*>(SysAllocZero(n))), bytes(data ? n : 0) {}
  ~SecretBlock() {
    SysWipeMemory(data, bytes);
    SysFreeBlock(data);
  }
  SecretBlock(const SecretBlock&) = delete;
  SecretBlock& operator=(const SecretBlock&) = delete;
  WCHAR* text() { return reinterpret_cast<WCHAR*>(data); }
};

// Bytes of the UTF-16 buffer an item travels in.
DWORD itemBufferBytes(DrvContext* ctx, const JobItemRow& row) {
  if (row.item == 7) return kTelLineBytes;
  if (row.item == 256 || row.item == 257) return kFixedUnits * 2;
  ContextItem* item = ItemFind(ctx, row.setting);
  return item ? DWORD(ItemSize(item)) * 2 : 0;
}

// The units of `text` within `units`, and whether a terminator was found.
size_t boundedLength(const WCHAR* text, size_t units, bool* terminated) {
  size_t n = 0;
  while (n < units && text[n]) ++n;
  *terminated = n < units;
  return n;
}

// Whether `text` fits the ANSI setting whole (its terminator included).
bool fitsAnsiSetting(const ContextItem* item, const WCHAR* text, size_t units) {
  // A unit takes at most two bytes in the code page.
  SecretBlock ansi(units * 2 + 2);
  if (!ansi.data) return false;
  ULONG written = 0;
  RtlUnicodeToMultiByteN(reinterpret_cast<PCHAR>(ansi.data), static_cast<ULONG>(units * 2), &written, text,
                         static_cast<ULONG>(units * 2));
  return size_t(written) + 1 <= ItemSize(item);
}

DWORD loadError() {
  DWORD e = GetLastError();
  return e ? e : ERROR_MOD_NOT_FOUND;
}

// The driver folder + library name; false when it does not fit its 260 units.
bool libraryPath(const WCHAR* folder, WCHAR* path) {
  if (!folder || !folder[0]) return false;
  size_t n = 0;
  while (folder[n]) ++n;
  const size_t name = sizeof(kLibraryName) / sizeof(WCHAR);  // with its terminator
  if (n + name > MAX_PATH) return false;
  std::memcpy(path, folder, n * 2);
  std::memcpy(path + n, kLibraryName, name * 2);
  return true;
}

// Binds a loaded module's exports and negotiates; fills `b` (module kept).
DWORD bindModule(JobControlBinding* b) {
  b->getInterface = GetProcAddress(b->module, "JCGetInterface");
  b->disposeInterface = GetProcAddress(b->module, "JCDisposeInterface");
  if (!b->getInterface || !b->disposeInterface) return loadError();
  JobControlInterface* table = nullptr;
  DWORD status = JcNegotiate(reinterpret_cast<JcGetInterfaceFn>(b->getInterface), kVersions,
                             int(sizeof(kVersions) / sizeof(kVersions[0])), &b->version, &table);
  b->table = table;
  return status;
}

}  // namespace

const JobItemRow* JobItemTable(void) { return kRows; }

// ---- Binding ------------------------------------------------------------------

DWORD JcNegotiate(JcGetInterfaceFn get, const WORD* versions, int count, WORD* version, JobControlInterface** table) {
  *table = nullptr;
  DWORD status = ERROR_INVALID_FUNCTION;
  for (int i = 0; i < count; ++i) {
    *version = versions[i];
    void* t = nullptr;
    status = get(versions[i], &t);
    if (status == 0 && t) {
      *table = static_cast<JobControlInterface*>(t);
      return 0;
    }
    // A "success" without a table is no table.
    if (status == 0) status = ERROR_INVALID_FUNCTION;
  }
  return status;
}

namespace {
thread_local JcMissingLibraryScope* t_missingScope = nullptr;

// The innermost scope of this thread for `b`, or NULL.
JcMissingLibraryScope* missingScopeOf(const JobControlBinding* b) {
  return t_missingScope && t_missingScope->binding == b ? t_missingScope : nullptr;
}

DWORD noteMissing(const JobControlBinding* b, DWORD status) {
  if (JcMissingLibraryScope* s = missingScopeOf(b)) {
    s->missing = true;
    s->status = status;
    s->lastError = GetLastError();
  }
  return status;
}
}  // namespace

namespace {
// The library's path as it was last found absent, with the path's change
// stamp of that look, per thread. Every sheet looks for the optional library
// in each of its callbacks and in its commit (a full path the loader then
// parses, folds and stamps again); while the stamp comes back unchanged (no
// notice from the driver folder or any folder above it: the file placed,
// renamed or a folder moved, by this process or another, a root change) the
// library is still not there. A stamp never comes back once moved on.
struct AbsentLibrary {
  ULONGLONG stamp = 0;
  WCHAR path[MAX_PATH] = {};
};
thread_local AbsentLibrary t_absent;

bool samePath(const WCHAR* a, const WCHAR* b) {
  for (; *a && *a == *b; ++a, ++b) {
  }
  return *a == *b;
}

bool keptAbsent(const WCHAR* path, ULONGLONG stamp) {
  return t_absent.stamp == stamp && samePath(t_absent.path, path);
}

void keepAbsent(const WCHAR* path, ULONGLONG stamp) {
  size_t n = 0;
  while (path[n]) ++n;  // libraryPath made it fit MAX_PATH with its end
  std::memcpy(t_absent.path, path, (n + 1) * sizeof(WCHAR));
  t_absent.stamp = stamp;
}
}  // namespace

JcMissingLibraryScope::JcMissingLibraryScope(DrvContext* ctx) : binding(bindingOf(ctx)), outer_(t_missingScope) {
  t_missingScope = this;
}

JcMissingLibraryScope::~JcMissingLibraryScope() { t_missingScope = outer_; }

DWORD JcLoadLibrary(JobControlBinding* b, DrvContext* ctx) {
  if (!b) return ERROR_INVALID_PARAMETER;
  if (b->module) return b->table ? 0 : ERROR_INVALID_FUNCTION;
  std::memset(b, 0, sizeof(*b));
  if (const JcMissingLibraryScope* s = missingScopeOf(b); s && s->missing) {
    SetLastError(s->lastError);
    return s->status;
  }
  WCHAR path[MAX_PATH];
  if (!libraryPath(SfileGetDriverDir(ctx), path)) return noteMissing(b, ERROR_MOD_NOT_FOUND);
  // Taken before the look: a library placed during it gives the next pass
  // another stamp.
  const ULONGLONG stamp = zplat_PathChangeStamp(path, FALSE);
  if (stamp && keptAbsent(path, stamp)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return noteMissing(b, ERROR_MOD_NOT_FOUND);
  }
  b->module = LoadLibraryW(path);
  if (!b->module) {
    const DWORD status = loadError();
    // Only "no file there" is kept: a library that is there but does not
    // load (a missing dependency, a bad image) is tried again each time.
    if (stamp && status == ERROR_MOD_NOT_FOUND && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
      keepAbsent(path, stamp);
    SetLastError(status);
    return noteMissing(b, status);
  }
  DWORD status = bindModule(b);
  if (status != 0) JcUnloadLibrary(b, ctx);
  return status;
}

DWORD JcUnloadLibrary(JobControlBinding* b, DrvContext*) {
  if (!b) return 0;
  if (b->table && b->getInterface && b->disposeInterface)
    reinterpret_cast<JcDisposeInterfaceFn>(b->disposeInterface)(b->table);
  b->table = nullptr;
  b->getInterface = nullptr;
  b->disposeInterface = nullptr;
  if (b->module) FreeLibrary(b->module);
  b->module = nullptr;
  b->store = nullptr;
  b->version = 0;
  return 0;
}

DWORD JcOpenStore(DrvContext* ctx) {
  JobControlBinding* b = bindingOf(ctx);
  if (!b) return ERROR_INVALID_PARAMETER;
  if (b->store) return 0;
  if (!b->table || !b->table->open) return ERROR_INVALID_HANDLE;
  const WCHAR* name = PdataGetCsrPrinterName(ctx);
  void* store = nullptr;
  DWORD status = b->table->open(name ? name : u"", &store);
  if (status == 0 && !store) status = ERROR_INVALID_HANDLE;
  if (status == 0) b->store = store;
  return status;
}

DWORD JcCloseStore(DrvContext* ctx) {
  JobControlBinding* b = bindingOf(ctx);
  if (!b || !b->store) return 0;
  DWORD status = b->table && b->table->close ? b->table->close(b->store) : 0;
  b->store = nullptr;
  return status;
}

// ---- Per item -----------------------------------------------------------------

DWORD JcGetItemText(const JobControlInterface* table, void* store, DWORD item, DWORD capacity, WCHAR* out,
                    DWORD* reported, int* cut, int trustAny) {
  if (reported) *reported = 0;
  if (cut) *cut = 0;
  if (!out || capacity < 2) return ERROR_INVALID_PARAMETER;
  std::memset(out, 0, capacity);
  if (!table || !table->getItem) return ERROR_INVALID_FUNCTION;
  DWORD needed = 0;
  DWORD status = table->getItem(store, item, kJcTypeText, nullptr, 0, &needed);
  if (reported) *reported = needed;
  if (status == kJcNotHeld || needed == 0) return kJcNotHeld;
  if (!trustAny && status != 0 && status != kJcUnknownItem) return status;
  if (needed > kJcMaxItemBytes) return kJcNotHeld;
  needed = (needed + 1) & ~1u;
  const DWORD evenCapacity = capacity & ~1u;
  const DWORD size = needed > evenCapacity ? needed : evenCapacity;
  // One unit past the size stays zero, so the text ends inside the block
  // whatever the library wrote.
  SecretBlock buffer(size_t(size) + 2);
  if (!buffer.data) return kJcNotHeld;
  DWORD again = 0;
  status = table->getItem(store, item, kJcTypeText, buffer.data, size, &again);
  if (status != 0) return status;
  bool terminated = false;
  size_t units = boundedLength(buffer.text(), size / 2, &terminated);
  const size_t limit = evenCapacity / 2 - 1;
  if (units > limit) {
    units = limit;
    if (cut) *cut = 1;
  }
  std::memcpy(out, buffer.data, units * 2);
  out[units] = 0;
  return 0;
}

DWORD JcReadItem(DrvContext* ctx, DWORD itemNo) {
  if (!storeOpen(ctx)) return 0;
  JobControlBinding* b = bindingOf(ctx);
  const JobItemRow* row = findRow(itemNo);
  if (!row || row->item >= 256) return kJcUnknownItem;
  if (row->item >= 9 && !TblIsSwitchOn(ctx, 0, nullptr)) return 0;
  ContextItem* setting = ItemFind(ctx, row->setting);
  const DWORD settingBytes = itemBufferBytes(ctx, *row);
  if (!setting || settingBytes < 2) return 0;
  if (!b->table->queryItem || !b->table->getItem) return ERROR_INVALID_FUNCTION;

  DWORD flags = 0;
  DWORD status = b->table->queryItem(b->store, itemNo, &flags);
  if (status != 0) return status;
  if (!(flags & 1)) return 0;

  // The shared two-call get: the size call decides, the text ends inside
  // the setting's buffer whatever the library wrote.
  SecretBlock buffer(size_t(settingBytes) + 2);
  if (!buffer.data) return 0;
  int wasCut = 0;
  status = JcGetItemText(b->table, b->store, itemNo, settingBytes, buffer.text(), nullptr, &wasCut, 0);
  if (status == kJcNotHeld) return 0;
  if (status != 0) return status;
  const bool cut = wasCut != 0;
  bool terminated = false;
  const size_t units = boundedLength(buffer.text(), settingBytes / 2, &terminated);
  if (units == 0) return 0;

  if (row->item == 7) {
    DWORD value = 0;
    for (size_t i = 0; i < units && buffer.text()[i] >= u'0' && buffer.text()[i] <= u'9'; ++i)
      value = value * 10 + DWORD(buffer.text()[i] - u'0');
    ItemWriteValue(ctx, setting, value);
    return 0;
  }
  // A credential is never cut: one that does not fit whole is not stored.
  if (isCredential(row->item) && (cut || (ItemIsAnsiTextType(ItemType(setting)) &&
                                          !fitsAnsiSetting(setting, buffer.text(), units))))
    return 0;
  ItemSetText(ctx, setting, buffer.text());
  return 0;
}

DWORD JcWriteItem(DrvContext* ctx, DWORD itemNo, DWORD mode) {
  if (!storeOpen(ctx)) return 0;
  JobControlBinding* b = bindingOf(ctx);
  const JobItemRow* row = findRow(itemNo);
  if (!row) return kJcUnknownItem;
  if (row->item >= 9 && row->item <= 11 && !TblIsSwitchOn(ctx, 0, nullptr)) return 0;
  ContextItem* setting = row->setting ? ItemFind(ctx, row->setting) : nullptr;

  if (mode == 1024 && row->item < 256 && setting) {
    if (row->item == 7)
      ItemWriteValue(ctx, setting, MdlGetDefaultValue(row->setting, ctx));
    else
      ItemSetText(ctx, setting, u"");
  }
  // With the device authenticating the user, its name and password stay
  // with the device.
  if ((row->item == 9 || row->item == 10) && b->version >= kJcVersion &&
      (JcGetAuthUserAttr(b->table, b->store) & kJcAttrAuthUser))
    return 0;
  if (!b->table->setItem) return ERROR_INVALID_FUNCTION;

  if (row->item == 258) {
    WORD sub = 0;
    BYTE primary = TblLangIdForNumber(BYTE(ItemGetRaw(ctx, 169, nullptr)), &sub);
    DWORD langId = DWORD(sub) * 1024 + primary;
    return b->table->setItem(b->store, itemNo, kJcTypeNumber, &langId, sizeof(langId));
  }
  const DWORD bytes = itemBufferBytes(ctx, *row);
  if (bytes < 2) return 0;
  SecretBlock buffer(bytes);
  if (!buffer.data) return 0;
  WCHAR* text = buffer.text();
  const size_t units = bytes / 2;
  if (row->item == 256) {
    std::memcpy(text, u"ZELT", 8);
  } else if (row->item == 7) {
    DWORD value = setting ? DWORD(ItemReadValue(ctx, setting)) : 0;
    WCHAR digits[12];
    int n = 0;
    do {
      digits[n++] = WCHAR(u'0' + value % 10);
      value /= 10;
    } while (value && n < 11);
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  } else if (setting) {
    ItemGetTextN(ctx, setting, text, units);
    if (row->item == 257) {
      FmRecord<kFmEventDriverVersionText> offer{text, kFixedUnits};
      CtxBroadcastEvent(ctx, kFmEventDriverVersionText, &offer);
      text[units - 1] = 0;
    }
  }
  return b->table->setItem(b->store, itemNo, kJcTypeText, buffer.data, bytes);
}

DWORD JcClearStoredItem(DrvContext* ctx, DWORD item) {
  if (!storeOpen(ctx)) return 0;
  JobControlBinding* b = bindingOf(ctx);
  return b->table->deleteItem ? b->table->deleteItem(b->store, item) : ERROR_INVALID_FUNCTION;
}

DWORD JcSetStoreLanguage(DrvContext* ctx, DWORD mode) {
  if (!storeOpen(ctx)) return 0;
  JobControlBinding* b = bindingOf(ctx);
  JcLanguageRecord rec = {8, 0, 0};
  rec.primary = TblLangIdForNumber(BYTE(ItemGetRaw(ctx, 169, nullptr)), &rec.sublanguage);
  return b->table->setLanguage ? b->table->setLanguage(b->store, mode, &rec) : ERROR_INVALID_FUNCTION;
}

DWORD JcGetItemAttr(DrvContext* ctx, DWORD item, DWORD* word) {
  if (word) *word = 0;
  if (!storeOpen(ctx) || !word) return 0;
  JobControlBinding* b = bindingOf(ctx);
  if (b->version < kJcVersion) return 0;
  if (!b->table->getItemAttr) return ERROR_INVALID_FUNCTION;
  DWORD needed = 0;
  return b->table->getItemAttr(b->store, item, 1, 4, word, 4, &needed);
}

DWORD JcBracket(DrvContext* ctx, DWORD a, DWORD c) {
  if (!storeOpen(ctx)) return 0;
  JobControlBinding* b = bindingOf(ctx);
  if (b->version < kJcVersion) return 0;
  return b->table->bracket ? b->table->bracket(b->store, a, c) : ERROR_INVALID_FUNCTION;
}

DWORD JcGetAuthUserAttr(const JobControlInterface* table, void* store) {
  if (!table || !store || !table->bracket || !table->getItemAttr) return 0;
  DWORD word = 0, needed = 0;
  table->bracket(store, 2, 0);
  DWORD status = table->getItemAttr(store, 9, 1, 4, &word, 4, &needed);
  table->bracket(store, 0, 2);
  return status == 0 ? word : 0;
}

// ---- Mask walkers ---------------------------------------------------------------

void JcReadItemsOf(DrvContext* ctx, DWORD mask) {
  mask = effectiveMask(ctx, mask);
  for (const JobItemRow& row : kRows)
    if ((mask & row.mask) && row.item < 256) JcReadItem(ctx, row.item);
}

void JcWriteItemsOf(DrvContext* ctx, DWORD mask, DWORD mode) {
  mask = effectiveMask(ctx, mask);
  for (const JobItemRow& row : kRows)
    if (mask & row.mask) JcWriteItem(ctx, row.item, mode);
}

int JcLoadItemsFromPrinter(DrvContext* ctx, DWORD mask) {
  if (!ctx) return 0;
  mask = effectiveMask(ctx, mask);
  for (const JobItemRow& row : kRows)
    if ((mask & row.mask) && row.item < 256) PdataReadItemByName(ctx->printer, ctx, ItemFind(ctx, row.setting));
  return 0;
}

int JcSaveItemsToPrinter(DrvContext* ctx, DWORD mask) {
  if (!ctx) return 0;
  mask = effectiveMask(ctx, mask);
  int written = 0;
  for (const JobItemRow& row : kRows)
    if ((mask & row.mask) && row.item < 256 && PdataWriteItemByName(ctx->printer, ctx, ItemFind(ctx, row.setting)))
      ++written;
  return written;
}

int JcDeleteItemsFromPrinter(DrvContext* ctx, DWORD mask) {
  if (!ctx || !ctx->printer) return 0;
  mask = effectiveMask(ctx, mask);
  // The caller's handle may only read (a document sheet, a capabilities
  // call): the values then go through a handle of the driver's own that may
  // write printer data, as the user's rights allow.
  HANDLE own = nullptr;
  int left = 0;
  for (const JobItemRow& row : kRows) {
    if (!(mask & row.mask) || row.item >= 256) continue;
    const WCHAR* name = ItemGetName(ctx, row.setting);
    if (!name || !name[0]) continue;
    DWORD status = DeletePrinterDataW(ctx->printer, const_cast<WCHAR*>(name));
    if (status == ERROR_ACCESS_DENIED && !own) {
      if (auto* info = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(ctx->printer, 2))) {
        PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
        if (!info->pPrinterName || !OpenPrinterW(info->pPrinterName, &own, &all)) own = nullptr;
        SysFreeBlock(info);
      }
    }
    if (status == ERROR_ACCESS_DENIED && own) status = DeletePrinterDataW(own, const_cast<WCHAR*>(name));
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) ++left;
  }
  if (own) ClosePrinter(own);
  return left == 0 ? 1 : 0;
}

// ---- Runs ---------------------------------------------------------------------------

namespace {

// A once-run's hold on the store: it uses the caller's open store and
// leaves it so; otherwise it loads and opens for itself and undoes that.
struct OnceHold {
  DrvContext* ctx;
  bool ownsLibrary = false;
  bool ownsStore = false;
  DWORD status = 0;
  explicit OnceHold(DrvContext* c) : ctx(c) {
    JobControlBinding* b = bindingOf(ctx);
    if (!b) {
      status = ERROR_INVALID_PARAMETER;
      return;
    }
    if (storeOpen(ctx)) return;
    ownsLibrary = !b->module;
    status = JcLoadLibrary(b, ctx);
    if (status != 0) return;
    ownsStore = true;
    status = JcOpenStore(ctx);
  }
  ~OnceHold() {
    if (ownsStore) JcCloseStore(ctx);
    if (ownsLibrary) JcUnloadLibrary(bindingOf(ctx), ctx);
  }
};

void clearUserCodeFlags(DrvContext* ctx) {
  CtxSetUserCodeGet(ctx, 0);
  CtxSetUserCodeDLL(ctx, 0);
}

}  // namespace

DWORD JcRun(DrvContext* ctx, DWORD mode, DWORD mask) {
  if (!ctx || !ctx->work) return ERROR_INVALID_PARAMETER;
  JobControlBinding* b = bindingOf(ctx);
  switch (mode) {
    case kJcRunResetFlags:
      clearUserCodeFlags(ctx);
      return 0;
    case kJcRunOpen: {
      DWORD status = JcLoadLibrary(b, ctx);
      return status ? status : JcOpenStore(ctx);
    }
    case kJcRunClose:
      JcCloseStore(ctx);
      JcUnloadLibrary(b, ctx);
      return 0;
    case kJcRunRead:
      JcReadItemsOf(ctx, mask);
      return 0;
    case kJcRunWrite:
      JcWriteItemsOf(ctx, mask, 512);
      return 0;
    case kJcRunClearWrite:
      JcWriteItemsOf(ctx, mask, 1024);
      return 0;
    case kJcRunReadOnce: {
      DWORD status;
      bool loaded;
      {
        OnceHold hold(ctx);
        status = hold.status;
        loaded = !hold.ownsLibrary || b->module;
        if (status == 0) JcReadItemsOf(ctx, mask);
      }
      // A library that did not load leaves the flag bytes as they were.
      if (loaded) clearUserCodeFlags(ctx);
      return status;
    }
    case kJcRunWriteOnce: {
      OnceHold hold(ctx);
      if (hold.status == 0) JcWriteItemsOf(ctx, mask, 512);
      return hold.status;
    }
    default:
      return ERROR_INVALID_PARAMETER;
  }
}

DWORD JcResetJobFlags(DrvContext* ctx) { return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunResetFlags, 0) : 0; }
DWORD JcOpenSession(DrvContext* ctx) {
  DmNoteStep("JcOpenSession");
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunOpen, 0) : 0;
}
DWORD JcCloseSession(DrvContext* ctx) {
  DmNoteStep("JcCloseSession");
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunClose, 0) : 0;
}
DWORD JcReadItems(DrvContext* ctx, DWORD mask) {
  DmNoteStep("JcReadItems");
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunRead, mask) : 0;
}
DWORD JcWriteItems(DrvContext* ctx, DWORD mask) {
  DmNoteStep("JcWriteItems");
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunWrite, mask) : 0;
}
DWORD JcClearAndWriteItems(DrvContext* ctx, DWORD mask) {
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunClearWrite, mask) : 0;
}
DWORD JcReadItemsOnce(DrvContext* ctx, DWORD mask) {
  DmNoteStep("JcReadItemsOnce");
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunReadOnce, mask) : 0;
}
DWORD JcWriteItemsOnce(DrvContext* ctx, DWORD mask) {
  return TblCommonFeaturesOn() ? JcRun(ctx, kJcRunWriteOnce, mask) : 0;
}
DWORD JcSetLanguage(DrvContext* ctx) { return JcSetStoreLanguage(ctx, 1); }

// ---- Store-level ------------------------------------------------------------------

int JcCanOpenStore(DrvContext* ctx) {
  JobControlBinding* b = bindingOf(ctx);
  if (!b) return 0;
  if (storeOpen(ctx)) return 1;
  OnceHold hold(ctx);
  return hold.status == 0 ? 1 : 0;
}

int JcCopyLogCodeToStore(DrvContext* ctx) {
  if (!ctx || !PdataLoadUserCode(ctx)) return 1;
  if (!ItemGetRaw(ctx, 10002, nullptr)) return 1;
  ContextItem* logCode = ItemFind(ctx, 10003);
  ContextItem* userCode = ItemFind(ctx, 203);
  if (!logCode || !userCode) return 1;
  WCHAR text[64] = {};
  ItemGetTextN(ctx, logCode, text, 64);
  if (text[0]) {
    ItemSetText(ctx, userCode, text);
    JcWriteItemsOnce(ctx, kJobUserCode);
  }
  SysWipeMemory(text, sizeof(text));
  return 1;
}

void JcInitStore(DrvContext* ctx) {
  if (!JcCanOpenStore(ctx)) {
    JcResetJobFlags(ctx);
    JcCopyLogCodeToStore(ctx);
  }
  JcWriteItemsOnce(ctx, 0x700);
}

int JcIsAuthUserFlagged(DrvContext* ctx) {
  JobControlBinding* b = bindingOf(ctx);
  if (!b) return 0;
  OnceHold hold(ctx);
  if (hold.status != 0 || b->version < kJcVersion) return 0;
  return (JcGetAuthUserAttr(b->table, b->store) & kJcAttrAuthUser) ? 1 : 0;
}

void* JcGetPrinterInfo(HANDLE printer, DWORD level) {
  DWORD needed = 0;
  GetPrinterW(printer, level, nullptr, 0, &needed);
  if (needed == 0) return nullptr;
  void* block = SysAllocZero(needed);
  if (!block) return nullptr;
  DWORD again = 0;
  if (!GetPrinterW(printer, level, static_cast<BYTE*>(block), needed, &again)) {
    SysFreeBlock(block);
    return nullptr;
  }
  return block;
}

void JcCheckAuthAtStartDoc(HANDLE printer) {
  auto* info = static_cast<PRINTER_INFO_2W*>(JcGetPrinterInfo(printer, 2));
  if (!info) return;
  JobControlBinding b = {};
  WCHAR path[MAX_PATH] = {};
  SfileBuildDriverFilePath(printer, path, kLibraryName);
  if (path[0] && (b.module = LoadLibraryW(path)) != nullptr) {
    if (bindModule(&b) == 0 && b.version >= kJcVersion && b.table->open) {
      WCHAR name[MAX_PATH] = {};
      PdataGetCsrPrinterNameEx(printer, name, MAX_PATH, info);
      void* store = nullptr;
      if (b.table->open(name, &store) == 0 && store) {
        if ((JcGetAuthUserAttr(b.table, store) & kJcAttrAuthUser) && b.table->bracket && b.table->getItem) {
          DWORD needed = 0;
          b.table->bracket(store, 3, 0);
          b.table->getItem(store, 9, kJcTypeText, nullptr, 0, &needed);
          b.table->bracket(store, 0, 3);
        }
        if (b.table->close) b.table->close(store);
      }
    }
    JcUnloadLibrary(&b, nullptr);
  }
  SysFreeBlock(info);
}
