// One process's side of a test that runs the driver in several processes
// at once: fixture queue "Q1" on the full sample model and a context on it.
#pragma once

#include <string>

#include "fixture_queue.h"
#include "model/model_image.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "zplat/zplat.h"

namespace zelt::test {

struct QueueSide {
  std::string model;
  HANDLE printer = nullptr;
  DrvContext* ctx = nullptr;
  WORD buildFlags = 0x0200;

  // Makes (create) or opens the queue, with `access` when not 0, and builds
  // a context of `flags` on the full sample. False when any step fails.
  bool open(bool create, WORD flags = 0x0200, DWORD access = 0) {
    SysInitLocks();
    CtxCacheReset();
    if (create && !addFixtureQueue(u"Q1", std::string(), nullptr)) return false;
    PRINTER_DEFAULTSW d{nullptr, nullptr, access};
    std::u16string name = u"Q1";
    if (!OpenPrinterW(name.data(), &printer, access ? &d : nullptr)) return false;
    model = sampleText("zelt-full.zmd");
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    buildFlags = flags;
    ctx = build();
    return ctx != nullptr;
  }
  // Another context of the same flags.
  DrvContext* build() { return CtxBuild(printer, printer, nullptr, buildFlags, kKindGeneral, 0, nullptr, nullptr); }
  // Frees the context and closes the queue (again: nothing).
  void close() {
    if (ctx) CtxFree(ctx, 5);
    ctx = nullptr;
    CtxCacheFlush(1);
    if (printer) ClosePrinter(printer);
    printer = nullptr;
  }
  ~QueueSide() { close(); }
};

}  // namespace zelt::test
