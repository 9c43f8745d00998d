// Stand-ins for the application interface's job-control read and DEVMODE
// export (see PENDING.md).
#include "api/api_pending.h"

#include <cstring>
#include <mutex>

#include "settings/context.h"
#include "settings/devmode_buffer.h"

namespace {
// Answers job-control reads from one settable text guarded by its own mutex, and DEVMODE requests
// with a straight copy of the context's working bytes.
std::mutex gItemLock;
WCHAR gItem[12];
bool gHasItem = false;
}  // namespace

int ApiJcReadItem(HANDLE, uint32_t, uint32_t, WCHAR* buffer) {
  std::lock_guard<std::mutex> hold(gItemLock);
  if (!gHasItem || !buffer) return 0;
  std::memcpy(buffer, gItem, sizeof gItem);
  return 1;
}

void ApiJcPendingSetItem(const WCHAR* text) {
  std::lock_guard<std::mutex> hold(gItemLock);
  std::memset(gItem, 0, sizeof gItem);
  gHasItem = text != nullptr;
  // The last index written is 10, so unit 11 keeps the zero from the memset and ends even a cut
  // text.
  for (size_t i = 0; text && i + 1 < 12 && text[i]; ++i) gItem[i] = text[i];
}

int32_t ApiFillDriverDevmode(DrvContext* ctx, BYTE* out) {
  if (!ctx || !ctx->devmode || !out) return -1;
  std::memcpy(out, ctx->devmode->bytes, kDmDevmodeSize);
  return 0;
}
