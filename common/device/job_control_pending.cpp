// Stand-ins until the job-control client lands. The session calls record
// their name in the call log and the printer section name they saw, so a
// test can check which name a session was opened under.
#include <cstring>

#include "device/job_control.h"
#include "settings/pending_calls.h"

namespace {

constexpr int kSessionCalls = 4;
const char* const kSessionNames[kSessionCalls] = {"JcOpenSession", "JcReadItems", "JcWriteItems", "JcCloseSession"};
WCHAR g_seen[kSessionCalls][261];

void Record(int which, DrvContext* ctx) {
  DmPendingRecord(kSessionNames[which]);
  WCHAR* seen = g_seen[which];
  seen[0] = 0;
  if (!ctx || !ctx->work) return;
  const WCHAR* name = ctx->work->printerSection;
  size_t n = 0;
  while (n + 1 < 261 && name[n]) {
    seen[n] = name[n];
    ++n;
  }
  seen[n] = 0;
}

}  // namespace

int JcLoadItemsFromPrinterData(DrvContext* ctx, DWORD mask) { return 0; }

int JcWriteItemsOnce(DrvContext* ctx, DWORD mask) { return 0; }

void JcOpenSession(DrvContext* ctx) { Record(0, ctx); }
void JcReadItems(DrvContext* ctx, DWORD /*mask*/) { Record(1, ctx); }
void JcWriteItems(DrvContext* ctx, DWORD /*mask*/) { Record(2, ctx); }
void JcCloseSession(DrvContext* ctx) { Record(3, ctx); }

const WCHAR* JcPendingSectionAt(const char* name) {
  for (int i = 0; i < kSessionCalls; ++i)
    if (name && std::strcmp(name, kSessionNames[i]) == 0) return g_seen[i];
  return u"";
}
