// The two status exports: each holds the boundary lock for its whole call.
#include "../public/zeltdrv_api.h"
#include "api/api_status.h"

#define API_EXPORT extern "C" __attribute__((visibility("default")))

API_EXPORT int32_t ZELTDrvSetStatus(ZELTDRV_HANDLE handle, uint32_t id, void* record, uint8_t* changed, int32_t mode) {
  ApiBoundaryLock hold;
  return ApiSetStatus(handle, id, record, changed, mode);
}

API_EXPORT int32_t ZELTDrvGetStatus(ZELTDRV_HANDLE handle, uint32_t id, void* record, uint32_t version) {
  ApiBoundaryLock hold;
  return ApiGetStatus(handle, id, record, version);
}
