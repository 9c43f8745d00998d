// Fuzzes the full read set of the device query with the printer's answers
// taken from the input, call by call: each size call's needed size, each
// read's entry count, bytes (within the buffer it was given) and returned
// size, and the category calls' results and last errors. Runs on a context
// of the full sample model.
// Invariants: no crash, no access past a buffer (the sanitizer); every tray
// paper item holds 0 or a value its list allows, every tray media item and
// custom-media quota a listed media value or the fallbacks 0 and 1; the
// version texts and custom-media names end inside their items; a failed
// read set leaves the device section as it was.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "device/bidi_query.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "settings/context.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "zplat/zplat.h"

namespace {

const uint8_t* g_data;
size_t g_size, g_at;

uint8_t byte() { return g_at < g_size ? g_data[g_at++] : 0; }
DWORD word() {
  DWORD v = 0;
  for (int i = 0; i < 4; ++i) v |= DWORD(byte()) << (8 * i);
  return v;
}
// Mostly small sizes, sometimes anything.
DWORD size() { return byte() & 0x80 ? word() : byte() & 0x7F; }

INT WINAPI getItem(HANDLE, DWORD, void* buffer, DWORD bytes, DWORD* needed) {
  if (!buffer) {
    *needed = size();
    return 0;
  }
  const DWORD n = bytes ? word() % (bytes + 1) : 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (DWORD i = 0; i < n; ++i) out[i] = byte();
  *needed = byte() & 1 ? n : size();
  return byte() & 0x40 ? -1 : INT(byte() & 0x3F);
}

BOOL WINAPI openCategory(HANDLE, HANDLE* category, WORD, DWORD) {
  *category = reinterpret_cast<HANDLE>(1);
  const uint8_t b = byte();
  SetLastError(b & 2 ? 102 : 5);
  return b & 1;
}

BOOL WINAPI getCategoryItem(HANDLE, WORD, DWORD, void* buffer, DWORD bytes, DWORD* needed) {
  const uint8_t b = byte();
  SetLastError(b & 2 ? 5 : 31);
  if (!buffer) {
    *needed = size();
    return b & 1;
  }
  const DWORD n = bytes ? word() % (bytes + 1) : 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (DWORD i = 0; i < n; ++i) out[i] = byte();
  *needed = size();
  return b & 1;
}

DrvContext* fixtureContext() {
  static DrvContext* ctx = [] {
    static const std::string text = [] {
      std::ifstream in(std::string(ZELT_MODELS_DIR) + "/zelt-full.zmd", std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      if (s.str().empty()) std::abort();
      return s.str();
    }();
    MdlSetMissingModelText(text.data(), static_cast<uint32_t>(text.size()));
    HANDLE printer = zelt::test::fixturePrinterOnce();
    DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    if (!c) std::abort();
    c->work->modelFlags |= 1;  // custom media too
    return c;
  }();
  return ctx;
}

bool endsInside(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  const BYTE* field = ItemFieldPtr(ctx, item);
  return field && std::memchr(field, 0, ItemSize(item));
}

bool listedOr(DrvContext* ctx, WORD id, WORD listOf, std::initializer_list<uint64_t> fallbacks) {
  const uint64_t v = ItemGetRaw(ctx, id, nullptr) & 0xFFFF;
  for (uint64_t f : fallbacks)
    if (v == f) return true;
  return ItemIsListedValue(ctx, ItemFind(ctx, listOf), v) != 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  g_at = 0;
  DrvContext* ctx = fixtureContext();
  BidiOps ops = {};
  ops.getItem = &getItem;
  ops.openCategory = &openCategory;
  ops.getCategoryItem = &getCategoryItem;
  std::vector<BYTE> before(ctx->devmode->bytes + kDmSection2Base,
                           ctx->devmode->bytes + kDmSection2Base + kDmSection2Size);
  const int ok = BidiReadFullSet(&ops, nullptr, nullptr, ctx);
  if (!ok && std::memcmp(before.data(), ctx->devmode->bytes + kDmSection2Base, kDmSection2Size) != 0) std::abort();
  for (WORD n = 0; n < 32; ++n) {
    if (!listedOr(ctx, WORD(10175 + n), WORD(10175 + n), {0})) std::abort();  // rdmTray(n+1)Paper
    if (!listedOr(ctx, WORD(10207 + n), 54, {0, 1})) std::abort();           // rdmTray(n+1)Media
  }
  for (WORD n = 0; n < 16; ++n) {
    if (!listedOr(ctx, WORD(1538 + n), 54, {0, 1})) std::abort();  // wdmCustomMedia(n+1)Quot
    if (!endsInside(ctx, WORD(1554 + n))) std::abort();            // wdmCustomMedia(n+1)Name
  }
  for (WORD id : {10271, 10272, 10274})
    if (!endsInside(ctx, id)) std::abort();
  return 0;
}
