// The exclusion library's translation of a failed device query's Windows
// error into the last error of an application handle.
#pragma once

#include "device/bidi_query.h"
#include "settings/context.h"

// One row of an error map: a Windows error and the value it gives. A map
// ends with a zero row.
struct ApiErrorRow {
  int32_t key;
  int32_t value;
};

// The query's map: 14 and 56 give 201, 10 gives 202, 102 gives 0; any
// other error 200 (the zero row's default).
extern const ApiErrorRow kBidiErrorMap[];

// The value of the first row whose key matches; 200 when the zero row comes
// first.
int32_t ApiLookupError(int32_t key, const ApiErrorRow* table);

// Registers (slot non-NULL) or forgets (NULL) the last-error slot of the
// application handle a context serves; the application interface calls it.
void ApiSetErrorSlot(const DrvContext* ctx, DWORD* slot);

// The library's store of an application handle's last error (zeltexc: its
// ApiSetLastError through the context's handle); NULL, the default, leaves
// the registered slots in use.
void ApiSetErrorStore(int (*store)(DrvContext* ctx, uint32_t code));

// Reads the calling thread's last Windows error and, when the context
// belongs to an application handle (a registered slot), stores the
// translation there. Contexts of exclusion
// sessions have no slot: nothing is recorded. The hook the exclusion
// library's query runs call right after each failed slot.
void ApiMapBidiError(DrvContext* ctx, const BidiOps* ops);
