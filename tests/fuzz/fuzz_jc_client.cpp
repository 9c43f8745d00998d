// Fuzzes the job-control client's read of one item. The input scripts the
// library's answers, call by call: the query's status and flag, the size
// call's status and size, the data call's status, how many bytes it writes
// (within the capacity it was given) and the size it reports again.
// Invariants: no crash, no access past a buffer (the sanitizer), and every
// text setting still ends inside its field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/job_control.h"
#include "item_context_kit.h"
#include "settings/item.h"

namespace {

const uint8_t* g_data;
size_t g_size, g_at;

uint8_t byte() { return g_at < g_size ? g_data[g_at++] : 0; }
DWORD word() {
  DWORD v = 0;
  for (int i = 0; i < 4; ++i) v |= DWORD(byte()) << (8 * i);
  return v;
}
DWORD status() {
  static const DWORD kStatuses[] = {0, 0, 13, kJcUnknownItem, 31, 122};
  return kStatuses[byte() % 6];
}

DWORD WINAPI query(void*, DWORD, DWORD* flags) {
  DWORD s = status();
  *flags = byte() & 3;
  return s;
}
DWORD WINAPI get(void*, DWORD, DWORD, void* buffer, DWORD capacity, DWORD* needed) {
  DWORD s = status();
  *needed = byte() & 1 ? word() : byte();
  if (buffer) {
    DWORD n = word() % (capacity + 1);
    auto* out = static_cast<uint8_t*>(buffer);
    for (DWORD i = 0; i < n; ++i) out[i] = byte() | 1;  // often no terminator
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  g_data = data;
  g_size = size;
  g_at = 0;
  static zelt::test::ItemContext* kit = new zelt::test::ItemContext();
  DrvContext* ctx = kit->get();
  JobControlInterface table = {};
  table.queryItem = &query;
  table.getItem = &get;
  ctx->work->jobControlBinding.table = &table;
  ctx->work->jobControlBinding.store = &table;
  ctx->work->jobControlBinding.version = kJcVersion;
  while (g_at < g_size) JcReadItem(ctx, 1 + byte() % 11);
  for (WORD id : {202, 203, 204, 206, 207, 208, 231, 1141, 1142, 1143}) {
    ContextItem* item = ItemFind(ctx, id);
    const BYTE* field = ItemFieldPtr(ctx, item);
    if (!field) std::abort();
    if (!std::memchr(field, 0, ItemSize(item))) std::abort();
  }
  ctx->work->jobControlBinding = {};
  return 0;
}
