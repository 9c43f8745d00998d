// The step log: a fixed ring of static names, no driver allocation (a test
// that fails the k-th allocation must not count these).
#include "step_log.h"

#include <cstring>
#include <mutex>

#include "settings/step_trace.h"

namespace zelt::test {
namespace {

std::mutex g_lock;
const char* g_calls[kStepLogCalls];
size_t g_count = 0;  // steps recorded since the clear
char g_text[kStepLogCalls * 40];

void Record(const char* name) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_calls[g_count % kStepLogCalls] = name;
  ++g_count;
}

// Recording starts with the program: a test may read steps it did not
// clear before.
struct Install {
  Install() { DmSetStepObserver(Record); }
} g_install;

}  // namespace

const char* StepLogText() {
  std::lock_guard<std::mutex> hold(g_lock);
  const size_t n = g_count < kStepLogCalls ? g_count : kStepLogCalls;
  const size_t first = g_count - n;
  size_t at = 0;
  g_text[0] = 0;
  for (size_t i = 0; i < n; ++i) {
    const char* name = g_calls[(first + i) % kStepLogCalls];
    const size_t len = std::strlen(name);
    if (at + len + 2 > sizeof g_text) break;
    if (at) g_text[at++] = ' ';
    std::memcpy(g_text + at, name, len);
    at += len;
    g_text[at] = 0;
  }
  return g_text;
}

void StepLogClear() {
  std::lock_guard<std::mutex> hold(g_lock);
  g_count = 0;
}

}  // namespace zelt::test
