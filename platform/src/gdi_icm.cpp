// Colour management: profiles and transforms as recorded handles.
//
// A handle is the address of its record, looked up in a table before use,
// so a stray or closed handle is refused. Nothing converts colours: what a
// driver asked for stays readable through the host calls.
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "zplat/gdi_host.h"
#include "zplat/host.h"
#include "zplat/icm.h"
#include "zplat/winbase.h"

namespace {

// Keeps each open profile and transform as a heap record whose address is the handle, entered in
// one of two tables under a single lock. Creating checks the arguments, fills a record and enters
// it last; closing takes it out of the table and then frees it. The query functions copy a record
// out under the lock, so callers never hold a pointer into one.
struct Profile {
  zplat::gdi::ProfileInfo info;
};
struct Transform {
  zplat::gdi::TransformInfo info;
};

// Guards both tables and the records in them. It is not recursive, so no function here may call
// another that locks while holding it.
std::mutex g_mu;
std::unordered_map<const void*, Profile*>& profiles() {
  // The table is allocated once and never destroyed, so it can still be used by code that runs
  // during static destruction at exit.
  static auto* m = new std::unordered_map<const void*, Profile*>;
  return *m;
}
std::unordered_map<const void*, Transform*>& transforms() {
  static auto* m = new std::unordered_map<const void*, Transform*>;
  return *m;
}

// The ICC header length, used both as the least size accepted and as the size of the made-up
// profile.
constexpr size_t kIccHeader = 128;

}  // namespace

// Accepts only profiles in memory. The share mode is recorded unchecked, while the access must be
// one of two values and the creation mode must lie from 1 to TRUNCATE_EXISTING.
ZPLAT_API HPROFILE WINAPI OpenColorProfileW(PPROFILE pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                                            DWORD dwCreationMode) {
  if (!pProfile || pProfile->dwType != PROFILE_MEMBUFFER || !pProfile->pProfileData ||
      (dwDesiredAccess != PROFILE_READ && dwDesiredAccess != PROFILE_READWRITE) || dwCreationMode == 0 ||
      dwCreationMode > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const auto* bytes = static_cast<const BYTE*>(pProfile->pProfileData);
  // The length test comes first, so that reading the signature at bytes 36 to 39 stays inside the
  // caller's data.
  if (pProfile->cbDataSize < kIccHeader || std::memcmp(bytes + 36, "acsp", 4) != 0) {
    SetLastError(ERROR_INVALID_PROFILE);
    return nullptr;
  }
  // Lets a test force the out-of-memory answer that a real failed allocation gives below.
  if (zplat::faults::hit("alloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* p = new (std::nothrow) Profile;
  if (!p) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  p->info.type = pProfile->dwType;
  p->info.access = dwDesiredAccess;
  p->info.share = dwShareMode;
  p->info.creation = dwCreationMode;
  // The bytes are copied, so the caller may free or change its buffer once this returns.
  p->info.bytes.assign(bytes, bytes + pProfile->cbDataSize);
  std::lock_guard<std::mutex> lk(g_mu);
  profiles()[p] = p;
  return p;
}

ZPLAT_API BOOL WINAPI CloseColorProfile(HPROFILE hProfile) {
  Profile* p = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = profiles().find(hProfile);
    if (it != profiles().end()) {
      // Taking the entry out under the lock lets only one of two racing closes find the record, so
      // it is freed once.
      p = it->second;
      profiles().erase(it);
    }
  }
  if (!p) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete p;
  return TRUE;
}

// The destination profile is required and the target is optional: a null target passes, while a
// null destination is not in the table and is refused.
ZPLAT_API HTRANSFORM WINAPI CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile,
                                                  HPROFILE hTargetProfile, DWORD dwFlags) {
  {
    std::lock_guard<std::mutex> lk(g_mu);
    const bool destOk = profiles().count(hDestProfile) != 0;
    const bool targetOk = !hTargetProfile || profiles().count(hTargetProfile) != 0;
    if (!pLogColorSpace || !destOk || !targetOk) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  if (zplat::faults::hit("alloc")) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* t = new (std::nothrow) Transform;
  if (!t) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  t->info.colorSpace = *pLogColorSpace;
  // Only the handle values are kept. Closing a profile later neither fails nor alters the
  // transform, which goes on naming the old handle.
  t->info.dest = hDestProfile;
  t->info.target = hTargetProfile;
  t->info.flags = dwFlags;
  std::lock_guard<std::mutex> lk(g_mu);
  transforms()[t] = t;
  return t;
}

// Removes the record under the lock and frees it outside, as CloseColorProfile does. The profiles
// it named stay open.
ZPLAT_API BOOL WINAPI DeleteColorTransform(HTRANSFORM hxform) {
  Transform* t = nullptr;
  {
    std::lock_guard<std::mutex> lk(g_mu);
    auto it = transforms().find(hxform);
    if (it != transforms().end()) {
      t = it->second;
      transforms().erase(it);
    }
  }
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete t;
  return TRUE;
}

namespace zplat::gdi {

// A null out merely asks whether the handle is open. The copy, profile bytes included, is made
// under the lock so that a close on another thread cannot free the record midway.
bool profileInfo(HPROFILE h, ProfileInfo* out) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = profiles().find(h);
  if (it == profiles().end()) return false;
  if (out) *out = it->second->info;
  return true;
}

bool transformInfo(HTRANSFORM h, TransformInfo* out) {
  std::lock_guard<std::mutex> lk(g_mu);
  auto it = transforms().find(h);
  if (it == transforms().end()) return false;
  if (out) *out = it->second->info;
  return true;
}

// Counts profiles opened and not yet closed, so a caller can compare the figure before and after a
// run to find leaks.
size_t liveProfiles() {
  std::lock_guard<std::mutex> lk(g_mu);
  return profiles().size();
}

size_t liveTransforms() {
  std::lock_guard<std::mutex> lk(g_mu);
  return transforms().size();
}

// Builds a header with no tags that OpenColorProfileW accepts: 128 bytes is not below its minimum,
// and the signature stands at byte 36.
std::vector<BYTE> minimalIccProfile() {
  std::vector<BYTE> p(kIccHeader, 0);
  // The size field is four bytes with the highest first; 128 fits in the last one, so bytes 0 to 2
  // stay zero.
  p[3] = static_cast<BYTE>(kIccHeader);  // profile size, big-endian
  p[8] = 0x02;                           // version 2.1
  p[9] = 0x10;
  std::memcpy(&p[12], "prtr", 4);  // device class: output
  std::memcpy(&p[16], "RGB ", 4);
  std::memcpy(&p[20], "XYZ ", 4);
  std::memcpy(&p[36], "acsp", 4);
  return p;
}

}  // namespace zplat::gdi
