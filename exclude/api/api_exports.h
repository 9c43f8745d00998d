// The bodies of the ZELTDrv exports, without the boundary lock: the exports
// (api_exports.cpp) take it and call these; zeltctl and the tests may call
// them under their own ApiBoundaryLock.
#pragma once

#include <cstdint>

#include "api/api_state.h"

// The record of ZELTDrvInit.
struct ApiInitInfo {
  uint32_t reserved;
  int32_t callerVersion;
};
static_assert(sizeof(ApiInitInfo) == 8);

int32_t ApiCheckVersion(const char* printer);
ApiHandle ApiEnable(const char* printer);
int32_t ApiInit(ApiHandle handle, const ApiInitInfo* info);
int32_t ApiDisable(ApiHandle handle);
int32_t ApiGetLastError(ApiHandle handle);
int32_t ApiGetDevmode(ApiHandle handle, int32_t mode, void* out);
int32_t ApiGetDevmodeEx(ApiHandle handle, int32_t mode, void* out, const void* devmode);
int32_t ApiSaveQuality(ApiHandle handle);
int32_t ApiRestoreQuality(ApiHandle handle);
