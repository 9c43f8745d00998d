// The two context caches: released contexts held up to 500 ms for the next
// request for the same printer, kind and flags. Cache 1 holds device-
// capability contexts, cache 2 all others; each has its own lock, held for
// the slot scan and change alone. Contexts leaving a cache are destroyed
// after the lock is left.
#include <string_view>

#include "settings/ctx_internal.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/storage_services.h"
#include "zplat/wstr.h"

namespace {

struct Slot {
  DrvContext* ctx;
  DWORD tick;
};

// Process-wide; emptied at library attach.
Slot g_cache[2][2];

int cacheOf(DWORD kind) { return kind == kKindCaps ? 0 : 1; }

// The bits of the build flag word that describe how the context was built;
// 0x800 and 0x1000 only say how a request may match.
WORD builtWith(WORD flags) { return static_cast<WORD>(flags & ~(kBuildMayReuse | kBuildAnyHandle)); }

bool matches(const DrvContext* c, HANDLE printer, WORD flags, DWORD kind, int32_t subkind, const WCHAR* key) {
  const WorkRecord* w = c->work;
  if (!w) return false;
  if (!(flags & kBuildAnyHandle) && c->printer != printer) return false;
  if (flags != 0 && !(flags & kBuildMayReuse)) return false;
  // A context built another way (no devmode, no mutex, no admin test) must
  // not serve a request that expects a full one.
  if (builtWith(w->buildFlags) != builtWith(flags)) return false;
  if (w->kind != kind) return false;
  if (std::u16string_view(w->printerSection) != std::u16string_view(key)) return false;
  if (kind == kKindDocument && subkind == 2 && w->sheetMode != 2) return false;
  return true;
}

}  // namespace

void CtxCacheReset(void) {
  for (auto& cache : g_cache)
    for (Slot& s : cache) s = Slot{nullptr, 0};
}

int CtxCacheFlush(int all) {
  DrvContext* removed[4] = {};
  int n = 0;
  DWORD now = SysTickCount();
  for (int c = 0; c < 2; ++c) {
    SysEnterCacheLock(c + 1);
    for (Slot& s : g_cache[c]) {
      if (s.ctx && (all || CtxCacheStale(now, s.tick))) {
        removed[n++] = s.ctx;
        s = Slot{nullptr, 0};
      }
    }
    SysLeaveCacheLock(c + 1);
  }
  for (int i = 0; i < n; ++i) CtxDestroy(removed[i], 5);
  return n;
}

void CtxCacheDetach(int processExit) {
  if (processExit) {
    // The process is ending: the memory goes with it, and destroying would
    // unload libraries and raise module events under the loader lock.
    CtxCacheReset();
    return;
  }
  CtxCacheFlush(1);
}

namespace {
// The cache key of a request: the printer name from its information, with
// the server prefix rewritten, as the build files it in the work record.
bool requestKey(HANDLE printer, const PRINTER_INFO_2W* info, WCHAR (&key)[261]) {
  key[0] = 0;
  if (SysIsVistaOrLater()) {
    if (!info || !info->pPrinterName) return false;
    if (!zplat::wstr::copy(key, 261, info->pPrinterName)) {
      key[0] = 0;  // a name that does not fit names no cached context
      return false;
    }
    PdataNormalizeServerName(printer, key, 261);
    return key[0] != 0;
  }
  if (info && info->pPrinterName) {
    if (!zplat::wstr::copy(key, 261, info->pPrinterName)) key[0] = 0;
    return key[0] != 0;
  }
  WCHAR* name = SysGetPrinterNameAlloc(printer);
  bool ok = name && zplat::wstr::copy(key, 261, name);
  SysFreeBlock(name);
  if (!ok) key[0] = 0;
  return key[0] != 0;
}
}  // namespace

DrvContext* CtxCacheTake(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                         const PRINTER_INFO_2W* info) {
  CtxCacheFlush(0);
  WCHAR key[261];
  if (!requestKey(printer, info, key)) return nullptr;
  int c = cacheOf(kind);
  DrvContext* taken = nullptr;
  SysEnterCacheLock(c + 1);
  for (Slot& s : g_cache[c]) {
    if (s.ctx && matches(s.ctx, printer, flags, kind, subkind, key)) {
      taken = s.ctx;
      s = Slot{nullptr, 0};
      break;
    }
  }
  SysLeaveCacheLock(c + 1);
  if (taken && (flags & kBuildAnyHandle)) {
    taken->printer = printer;
    taken->owner = owner;
  }
  return taken;
}

DrvContext* CtxCacheOffer(DrvContext* ctx, WORD mode) {
  if (!ctx) return nullptr;
  if ((mode != 0 && mode != 4) || !ctx->work) return ctx;
  if (ItemGetRaw(ctx, 724, nullptr) & 1) return ctx;  // rdmJobBinder: bound to its job
  int c = mode == 4 ? 0 : 1;
  DWORD now = SysTickCount();
  DrvContext* evicted = nullptr;
  SysEnterCacheLock(c + 1);
  Slot* target = nullptr;
  for (Slot& s : g_cache[c])
    if (!s.ctx) {
      target = &s;
      break;
    }
  if (!target) {
    // Both full: the oldest goes (the first of equal ages).
    target = &g_cache[c][0];
    if (static_cast<DWORD>(now - g_cache[c][1].tick) > static_cast<DWORD>(now - g_cache[c][0].tick))
      target = &g_cache[c][1];
    evicted = target->ctx;
  }
  *target = Slot{ctx, now};
  SysLeaveCacheLock(c + 1);
  return evicted;
}
