// Storage services the context services call: the defaults ini beside the
// driver, the language of the resource library and integer profile reads.
#pragma once

#include "settings/context.h"

// The context's defaults ini path: the driver folder followed by the model
// record's defaults ini name (an absolute name is used unchanged).
//   ctx  in-out: the context (its work record holds the buffer)
// Returns the buffer, empty when no driver folder is known; NULL without a
// work record.
WCHAR* SfileGetDefaultsIniPath(DrvContext* ctx);

// 1 when the context's language resource library is the Japanese one.
int SfileIsJapaneseResourceDll(DrvContext* ctx);

// GetPrivateProfileIntW of `key` in `section` of `file`.
// Returns the value, or `def` when the key is missing.
UINT ProfGetInt(const WCHAR* section, const WCHAR* key, INT def, const WCHAR* file);
