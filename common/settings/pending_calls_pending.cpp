// The call log of the stand-ins: a fixed ring of static names, no driver
// allocation (a test that fails the k-th allocation must not count these).
#include <cstring>
#include <mutex>

#include "settings/pending_calls.h"

namespace {
std::mutex g_lock;
const char* g_calls[kPendingLogCalls];
size_t g_count = 0;  // calls recorded since the clear
char g_text[kPendingLogCalls * 40];
}  // namespace

void DmPendingRecord(const char* name) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls[g_count % kPendingLogCalls] = name ? name : "?";
  ++g_count;
}

const char* DmPendingCallLog(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  size_t n = g_count < kPendingLogCalls ? g_count : kPendingLogCalls;
  size_t first = g_count - n;
  size_t at = 0;
  g_text[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* name = g_calls[(first + i) % kPendingLogCalls];
    size_t len = std::strlen(name);
    if (at + len + 2 > sizeof g_text) break;
    if (at) g_text[at++] = ' ';
    std::memcpy(g_text + at, name, len);
    at += len;
    g_text[at] = 0;
  }
  return g_text;
}

void DmPendingClearLog(void) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_count = 0;
}
