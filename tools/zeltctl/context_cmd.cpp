// zeltctl context PRINTER [--reopen] [--mode N]: builds a context for a queue
// twice in one process, as an entry point would, and shows whether the
// second build came from the context cache. Mode 3 (the default) builds the
// DEVMODE and attaches the queue's compiled model image; mode 4 and above
// build neither.
#include <cstdio>
#include <string>
#include <vector>

#include "settings/context.h"
#include "settings/ctx_internal.h"
#include "model/image_layout.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "zeltctl.h"

namespace {

// The install bit is masked off first, so a kind with or without it gets the same name.
const char* kindName(DWORD kind) {
  switch (kind & ~kKindInstallBit) {
    case kKindGeneral: return "general";
    case kKindCaps: return "device capabilities";
    case kKindDocument: return "document properties";
    default: return "other";
  }
}

// Reads the context's work block, image, items and devmode, so it must run before the context is
// freed. The hit flag is the caller's verdict and is only printed.
void show(int n, DrvContext* ctx, WORD flags, bool hit) {
  char image[48] = "no";
  if (ctx->image) std::snprintf(image, sizeof image, "%u bytes", ImgU32(ctx->image, kHdrTotalSize));
  std::printf("build %d: flags 0x%04X, kind 0x%08X (%s), devmode mode %u, items %u, devmode %s, image %s, cache %s\n",
              n, flags, ctx->work->kind, kindName(ctx->work->kind), ctx->work->buildMode,
              ctx->items ? ctx->items->count : 0, ctx->devmode ? "yes" : "no", image, hit ? "hit" : "miss");
}

}  // namespace

// The context is released before the cache is flushed, and the flush comes before the printer
// handle it was built on is closed. The locks go last, the reverse of openContext, which creates
// them first. The null tests let this run after an openContext that stopped halfway.
Session::~Session() {
  if (ctx) CtxFree(ctx, 5);
  CtxCacheFlush(1);
  if (printer) ClosePrinter(printer);
  SysDeleteLocks();
}

// The directory and the name are joined with no separator added, so one of the two must bring it.
// A directory of that name also counts as present.
bool driverFilePresent(DrvContext* ctx, const char16_t* file) {
  const WCHAR* dir = SfileGetDriverDir(ctx);
  if (!dir) return false;
  const std::u16string path = std::u16string(dir) + file;
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Returns 0 or the exit status of a failure already reported. Whatever was acquired stays in s,
// whose destructor releases it on both paths.
int openContext(const std::string& name, Session& s, WORD flags, bool administer) {
  std::u16string wname;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");
  SysInitLocks();
  CtxCacheReset();
  PRINTER_DEFAULTSW all{nullptr, nullptr, PRINTER_ALL_ACCESS};
  // With administer, full access is tried first and a plain open follows if it is refused, so
  // success does not prove that the handle has administer rights.
  if (!(administer && OpenPrinterW(wname.data(), &s.printer, &all)) && !OpenPrinterW(wname.data(), &s.printer, nullptr))
    return fail(1, "no printer named " + name);
  s.ctx = CtxBuild(s.printer, s.printer, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
  // A context without a DEVMODE is refused too, so callers can use s.ctx->devmode without a test.
  if (!s.ctx || !s.ctx->devmode) return fail(1, "the context for " + name + " could not be built");
  return 0;
}

int contextCommand(const std::vector<std::string>& args) {
  // context PRINTER [--reopen] [--mode N]
  std::string name;
  bool reopen = false;
  unsigned mode = 3;
  for (size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--reopen") {
      reopen = true;
    } else if (args[i] == "--mode") {
      // Exactly one digit is taken, which keeps the mode within the low four bits of flags:
      // --reopen --mode 3 gives 0x1803.
      if (i + 1 >= args.size() || args[i + 1].size() != 1 || args[i + 1][0] < '0' || args[i + 1][0] > '9')
        return fail(2, "--mode needs a devmode mode from 0 to 9");
      mode = static_cast<unsigned>(args[++i][0] - '0');
    } else if (name.empty() && args[i].rfind("--", 0) != 0) {
      name = args[i];
    } else {
      return fail(2, "unexpected argument '" + args[i] + "'");
    }
  }
  if (name.empty()) return fail(2, "context needs a printer name");
  std::u16string wname;
  if (!widen(name, wname)) return fail(2, "the printer name is not valid UTF-8");

  SysInitLocks();
  CtxCacheReset();
  HANDLE first = nullptr;
  if (!OpenPrinterW(wname.data(), &first, nullptr)) return fail(1, "no printer named " + name);

  // 0x800 lets the second build take the released context; 0x1000 lets it
  // take one built on another handle of the same printer.
  const WORD flags = static_cast<WORD>((reopen ? 0x1800 : 0x0800) | mode);
  int result = 0;
  DrvContext* a = CtxBuild(first, first, nullptr, flags, kKindGeneral, 0, nullptr, nullptr);
  if (!a) {
    result = fail(1, "the context for " + name + " could not be built");
  } else {
    show(1, a, flags, false);
    // Kept only to compare addresses with the second context; it is not dereferenced after the
    // release below.
    DrvContext* previous = a;
    // Read before the release, so that a context destroyed by it shows in the count. The address
    // alone proves nothing, since a new context could be allocated where the old one was.
    long destroyed = CtxDestroyedCount();
    // The first context must be released before the second build, because only a released one can
    // be taken from the cache.
    CtxFree(a, 0);
    HANDLE second = first;
    // A failed open leaves second null, which skips the build and ends in the same message as a
    // failed build.
    if (reopen && !OpenPrinterW(wname.data(), &second, nullptr)) second = nullptr;
    DrvContext* b = second ? CtxBuild(second, second, nullptr, flags, kKindGeneral, 0, nullptr, nullptr) : nullptr;
    if (!b) {
      result = fail(1, "the second context for " + name + " could not be built");
    } else {
      show(2, b, flags, b == previous && CtxDestroyedCount() == destroyed);
      CtxFree(b, 0);
    }
    if (second && second != first) ClosePrinter(second);
  }
  // Flushed while the first handle is still open, since a cached context was built on it.
  CtxCacheFlush(1);
  ClosePrinter(first);
  SysDeleteLocks();
  return result;
}
