// The application-interface exports: each holds the boundary lock for
// its whole call and runs its body.
#include "api/api_exports.h"
#include "api/api_caps.h"

#include "../public/zeltdrv_api.h"

// Gives C callers unmangled, exported entry points that pass their arguments and results straight
// through to the matching Api functions. No state lives here; a handle crosses as a plain value
// for the body to use.
#define API_EXPORT extern "C" __attribute__((visibility("default")))

// ZELTDrvInit reinterprets the public record as the internal one, so a size difference must stop
// the build. Only the size is compared: field order and types have to be kept equal by hand.
static_assert(sizeof(ZELTDRV_INIT_INFO) == sizeof(ApiInitInfo));
static_assert(ZELTDRV_DEVMODE_SIZE == 1236);

API_EXPORT int32_t ZELTDrvCheckAPIVer(const char* printerName) {
  // Declared before the body runs, so the return value is computed while the lock is still held
  // and the destructor releases it afterwards.
  ApiBoundaryLock hold;
  return ApiCheckVersion(printerName);
}

API_EXPORT ZELTDRV_HANDLE ZELTDrvEnable(const char* printerName) {
  ApiBoundaryLock hold;
  return ApiEnable(printerName);
}

API_EXPORT int32_t ZELTDrvInit(ZELTDRV_HANDLE handle, const ZELTDRV_INIT_INFO* info) {
  ApiBoundaryLock hold;
  return ApiInit(handle, reinterpret_cast<const ApiInitInfo*>(info));
}

API_EXPORT int32_t ZELTDrvDisable(ZELTDRV_HANDLE handle) {
  ApiBoundaryLock hold;
  return ApiDisable(handle);
}

API_EXPORT int32_t ZELTDrvGetLastError(ZELTDRV_HANDLE handle) {
  ApiBoundaryLock hold;
  return ApiGetLastError(handle);
}

API_EXPORT int32_t ZELTDrvGetDevmode(ZELTDRV_HANDLE handle, int32_t mode, void* out) {
  ApiBoundaryLock hold;
  return ApiGetDevmode(handle, mode, out);
}

API_EXPORT int32_t ZELTDrvGetDevmodeEx(ZELTDRV_HANDLE handle, int32_t mode, void* out, const void* devmode) {
  ApiBoundaryLock hold;
  return ApiGetDevmodeEx(handle, mode, out, devmode);
}

API_EXPORT int32_t ZELTDrvSaveQualityData(ZELTDRV_HANDLE handle) {
  ApiBoundaryLock hold;
  return ApiSaveQuality(handle);
}

API_EXPORT int32_t ZELTDrvRestoreQualityData(ZELTDRV_HANDLE handle) {
  ApiBoundaryLock hold;
  return ApiRestoreQuality(handle);
}

API_EXPORT int32_t ZELTDrvGetCaps(ZELTDRV_HANDLE handle, uint32_t capability, void* buffer) {
  ApiBoundaryLock hold;
  return ApiGetCaps(handle, capability, buffer);
}
