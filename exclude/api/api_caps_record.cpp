// The all-capabilities record of capability 0x80000001.
#include "api/api_caps.h"

uint32_t ApiGetAllCapabilities(ApiHandle, uint32_t, void*) { return 0; }

int32_t ApiFreeAllCapabilities(ApiHandle, uint32_t, void* record) { return record ? -1 : 1; }

int ApiLiveRecordCount(void) { return 0; }
