// Capabilities of the application interface: the dispatch of
// ZELTDrvGetCaps, the wire layout of each capability's answer, the list
// operations the query handlers share and the all-capabilities record.
//
// Answers: i32, -1 failure. A list follows the two-call protocol: the count
// with a NULL buffer, the entries with one. Entry layouts (little-endian):
//   values   u32 stored values
//   cells    fixed-width ANSI name cells (24, 64 or 260 bytes), each ending
//            in a NUL inside it; cell i names entry i of the twin list
//   sizes    two i32 {width, length} in 0.1 mm
// Single answers may write a small record when a buffer is given:
//   pair16   two i16 (13, 14, 20, 21), packed low/high in the answer too
//   pair32   two i32 (124, 125), the answer 1
//   sign     one i32 (131-144): 1 when the limit is above 0, else 0
#pragma once

#include <cstdint>

#include "api/api_state.h"

// ---- Answer layouts ---------------------------------------------------------------------------
enum ApiCapsLayout : uint8_t {
  kCapsSingle = 0,  // an i32, no buffer
  kCapsValues,      // list of u32
  kCapsCells,       // list of name cells (entryBytes wide)
  kCapsSizes,       // list of two i32
  kCapsPair16,      // two i16 written, answer packed
  kCapsPair32,      // two i32 written, answer 1
  kCapsSignWord,    // one i32 written
};

// One capability's answer shape. `twin` is the list whose count a name
// list shares (its own id for a value list); the per-handle sizing slot is
// the twin's.
struct ApiCapsShape {
  uint32_t id;
  ApiCapsLayout layout;
  uint16_t entryBytes;  // bytes per list entry, or of the written record
  uint32_t twin;
};
// The shape of `id`; single answers without a record have no row (NULL).
const ApiCapsShape* ApiFindCapsShape(uint32_t id);
// Every list and record shape, in id order (for tools and tests).
const ApiCapsShape* ApiCapsShapes(uint32_t* count);

// ---- Dispatch ---------------------------------------------------------------------------------
// The body of ZELTDrvGetCaps without the boundary lock: holds the settings
// mutex "Global\ZeltMutexTse" for the whole call (recursive per thread) and
// gives it back on every path.
//   handle  in: a live handle; 0x80000002 is served before the handle test
//   id      in: a capability id, 0 (status-id bitmap), 0x80000001 (a new
//           all-capabilities record), 0x80000002 (free one)
//   buffer  in-out, optional: the answer's record or list entries; a list's
//           fill writes at most the count the handle's last sizing call of
//           that list answered (a list grown since answers -1, error 100)
// Returns the answer; -1 failure (last error 100 or the handler's code).
int32_t ApiGetCaps(ApiHandle handle, uint32_t id, void* buffer);

// The same dispatch without the mutex, for the status code and handlers.
// `capacity`: entries a list buffer holds (kCapsUnbounded: the caller sized
// it from the same state, as the handlers that ask each other do).
constexpr int32_t kCapsUnbounded = -1;
int32_t ApiGetCapsDispatch(ApiHandle handle, uint32_t id, void* buffer);
int32_t ApiGetCapsDispatchUpTo(ApiHandle handle, uint32_t id, void* buffer, int32_t capacity);

// The gates, the printer open and the error bookkeeping around one row's
// handler. Same arguments; gates answer 0 without touching the last error.
int32_t ApiQueryCapability(ApiHandle handle, uint32_t id, void* buffer, int32_t capacity);

// Forgets a closed handle's sizing slots (disable).
void ApiCapsForgetHandle(ApiHandle handle);

// ---- The all-capabilities record ------------------------------------------------------------
// A new record of every supported answer, at an address below 2 GB so the
// 32-bit answer names it; 0 on failure (error 100 after the record was
// allocated).
uint32_t ApiGetAllCapabilities(ApiHandle handle, uint32_t id, void* buffer);
// Frees a record 0x80000001 returned, with its buffers: 1; NULL: 1; an
// address that is no live record (freed, foreign, inside one): -1, nothing
// freed.
int32_t ApiFreeAllCapabilities(ApiHandle handle, uint32_t id, void* record);
// Records alive now (tests).
int ApiLiveRecordCount(void);

// The record's fields (tools/tables/caps_record.txt): {capability, offset,
// pointer offset of a list, kind, list entry bytes, status id, version}, in
// offset order; capability 0 is the bitmap pointer at offset 0.
enum CapsRecordKind : uint8_t { kCapsRecordBitmap, kCapsRecordSingle, kCapsRecordList, kCapsRecordPair16, kCapsRecordPair32 };
struct CapsRecordField {
  uint32_t cap;
  uint16_t offset;
  uint16_t pointerAt;
  CapsRecordKind kind;
  uint16_t entryBytes;
  uint32_t status;
  uint32_t version;
};
// One fill step: the capability asked when its status id is marked and the
// version in effect reaches `version` (0: any).
struct CapsRecordStep {
  uint32_t status;
  uint32_t version;
  uint32_t cap;
};
const CapsRecordField* ApiCapsRecordFields(uint32_t* count);
