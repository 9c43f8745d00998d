#include "handles.h"

#include <mutex>
#include <unordered_map>

#include "zplat/handleapi.h"
#include "zplat/winbase.h"
#include "zplat/wincodes.h"

namespace zplat::handles {
namespace {
std::mutex g_mu;
// Handle values are multiples of 4 starting at 4, as on Windows; a value is
// not reused until the counter wraps, so a stale handle does not silently
// reach a newer object.
uintptr_t g_next = 4;
std::unordered_map<uintptr_t, std::shared_ptr<Object>>& table() {
  static auto* t = new std::unordered_map<uintptr_t, std::shared_ptr<Object>>();
  return *t;
}
constexpr uintptr_t kLimit = 0x3FFFFFFC;
}  // namespace

HANDLE add(std::shared_ptr<Object> obj) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto& t = table();
  if (t.size() >= (1u << 20)) return nullptr;
  while (t.count(g_next) != 0) g_next = g_next >= kLimit ? 4 : g_next + 4;
  uintptr_t v = g_next;
  g_next = g_next >= kLimit ? 4 : g_next + 4;
  t.emplace(v, std::move(obj));
  return reinterpret_cast<HANDLE>(v);
}

std::shared_ptr<Object> get(HANDLE h) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = table().find(reinterpret_cast<uintptr_t>(h));
  return it == table().end() ? nullptr : it->second;
}

DWORD remove(HANDLE h) {
  std::shared_ptr<Object> victim;  // destroyed outside the lock
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = table().find(reinterpret_cast<uintptr_t>(h));
  if (it == table().end()) return ERROR_INVALID_HANDLE;
  DWORD err = ERROR_INVALID_HANDLE;
  if (!it->second->closeable(&err)) return err;
  victim = std::move(it->second);
  table().erase(it);
  return ERROR_SUCCESS;
}

}  // namespace zplat::handles

BOOL WINAPI CloseHandle(HANDLE hObject) {
  DWORD e = zplat::handles::remove(hObject);
  if (e != ERROR_SUCCESS) {
    SetLastError(e);
    return FALSE;
  }
  return TRUE;
}

DWORD zplat::handles::Object::wait(DWORD) {
  SetLastError(ERROR_INVALID_HANDLE);
  return WAIT_FAILED;
}
