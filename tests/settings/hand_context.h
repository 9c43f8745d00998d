// A context put together by hand for tests of the context services: a work
// record, a working DEVMODE buffer, three prebuilt snapshot buffers and a
// small item table, all from SysAllocZero. No model image, no pages.
#pragma once

#include <gtest/gtest.h>

#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/devmode_fonts.h"
#include "settings/sys_env.h"
#include "live_bytes.h"
#include "zplat/host.h"

namespace zelt::test {

// Lets the platform's block table, the fault registry and the test
// framework's trace stack grow to their working size once, so that their
// own bookkeeping does not move a later LiveBytes balance.
inline void SettleBookkeeping() {
  static void* warm[512];
  for (void*& w : warm) w = SysAllocZero(16);
  for (void* w : warm) SysFreeBlock(w);
  zplat::faults::arm("alloc", 1 << 30, 1);
  zplat::faults::disarm("alloc");
  // The process's settings-mutex handle is made on first use and kept.
  SysAcquireSettingsMutex(nullptr);
  SysReleaseSettingsMutex(nullptr);
  SCOPED_TRACE("room for two");
  SCOPED_TRACE("trace levels");
}

struct HandContext {
  DrvContext* ctx = nullptr;

  explicit HandContext(WORD itemCount = 3) {
    ctx = static_cast<DrvContext*>(SysAllocZero(sizeof(DrvContext)));
    ctx->work = static_cast<WorkRecord*>(SysAllocZero(sizeof(WorkRecord)));
    ctx->devmode = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
    for (int i = 0; i < kSnapshotPrebuilt; ++i)
      ctx->work->snapshots[i] = static_cast<DevmodeBuffer*>(SysAllocZero(sizeof(DevmodeBuffer)));
    ctx->items = static_cast<TableRef*>(SysAllocZero(sizeof(TableRef)));
    ctx->items->count = itemCount;
    ctx->items->rows = SysAllocZero(sizeof(ContextItem) * itemCount);
    for (WORD i = 0; i < itemCount; ++i) item(i).id = 100u + i;
  }
  ~HandContext() {
    if (!ctx) return;
    CtxDestroyModules(ctx);
    CtxFreeSnapshots(ctx);
    CtxFreeVarTables(ctx);  // the context owns its tables, not the buffer
    SysFreeBlock(ctx->items->rows);
    SysFreeBlock(ctx->items);
    SysFreeBlock(ctx->devmode);
    SysFreeBlock(ctx->work);
    SysFreeBlock(ctx);
  }
  HandContext(const HandContext&) = delete;
  HandContext& operator=(const HandContext&) = delete;

  ContextItem& item(WORD i) { return TableRows<ContextItem>(ctx->items)[i]; }
  WorkRecord& work() { return *ctx->work; }
  BYTE* bytes() { return ctx->devmode->bytes; }
};

}  // namespace zelt::test
