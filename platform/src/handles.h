// Internal: the process's table of kernel-object handles.
//
// Every HANDLE the layer gives out (files, find searches, file mappings, and
// later mutexes and events) names an entry of one table, so CloseHandle
// works on all of them. An object is kept alive by shared ownership: a call
// that is using it holds a reference, so a CloseHandle racing with it never
// frees it under the caller's feet.
#pragma once

#include <memory>

#include "zplat/wintypes.h"

namespace zplat::handles {

class Object {
 public:
  virtual ~Object() = default;
  // Called by CloseHandle. Return false (with a Win32 code in *err) to
  // refuse: the handle then stays in the table. Resources should be released
  // in the destructor, which runs once the last user lets go.
  virtual bool closeable(DWORD* err) const {
    (void)err;
    return true;
  }
  // WaitForSingleObject on the object: a WAIT_* result, or WAIT_FAILED with
  // the last error set. Objects that cannot be waited for keep this one.
  virtual DWORD wait(DWORD milliseconds);
};

// Adds an object; returns its handle (never NULL nor INVALID_HANDLE_VALUE),
// or NULL when the table is full.
HANDLE add(std::shared_ptr<Object> obj);

// The object behind a handle, or null.
std::shared_ptr<Object> get(HANDLE h);

// The object behind a handle when it has type T, or null.
template <class T>
std::shared_ptr<T> getAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(get(h));
}

// Removes a handle. Returns ERROR_SUCCESS, ERROR_INVALID_HANDLE, or the
// object's refusal.
DWORD remove(HANDLE h);

}  // namespace zplat::handles
