// Application-interface handles: the per-handle state kept beside each
// handle's context, the process-wide handle table and versions, the last error, the
// printer each call opens, and the frame the exports share.
//
// Every ZELTDrv export runs under one process-wide recursive lock
// (ApiBoundaryLock), taken before anything else: a caller that breaks the
// one-thread rule waits instead of corrupting the tables.
#pragma once

#include <cstdint>

#include "settings/context.h"

using ApiHandle = uint32_t;

// ApiError codes (the ones this code stores).
enum : uint32_t {
  kApiErrNone = 0,
  kApiErrNoMode = 1,
  kApiErrNotSupported = 2,
  kApiErrNullRecord = 5,
  kApiErrRefused = 7,
  kApiErrGeneral = 100,
};

// One load-share row {API code, value type, enabled}.
struct LoadShareRow {
  uint32_t apiCode;
  uint32_t valueType;
  uint32_t enabled;
};
static_assert(sizeof(LoadShareRow) == 12);
constexpr int kLoadShareRows = 6;

// One availability entry {excluded, state}; 8 per status id.
struct ApiAvailability {
  uint32_t excluded;
  uint32_t state;
};
constexpr int kApiAvailabilityEntries = 8;

// The per-handle block, created by enable and freed by disable. The handle
// keeps its own load-share rows: rows shared by every handle would offer a
// second printer's handle values its rules exclude. The availability rows
// carry the count they were made with: a later version change must not let
// a reader walk past them.
struct ApiState {
  ApiHandle handle;
  uint32_t lastError;
  uint32_t chapterIndex;       // the entry sub-command 3 deletes
  uint32_t availabilityRows;   // status ids 1..rows (0 is valid: none)
  ApiAvailability* availability;
  DevmodeBuffer* savedQuality;  // DmBufferSize bytes
  LoadShareRow loadShare[kLoadShareRows];
  // The printer name given to enable, and whether to open by it as a
  // connection (Vista on, a connection handle).
  WCHAR printerName[261];
  int32_t connection;
  // The size the last mode-0 ask of the punch-hole texts (status item 50)
  // answered: what a mode-1 ask may write at most. 0: none asked yet.
  int32_t punchTextBytes;
};

// ---- The boundary lock ------------------------------------------------------------
// Held by each export for its whole call (recursive: enable runs the version
// check, the frame opens printers within it).
class ApiBoundaryLock {
 public:
  ApiBoundaryLock();
  ~ApiBoundaryLock();
  ApiBoundaryLock(const ApiBoundaryLock&) = delete;
  ApiBoundaryLock& operator=(const ApiBoundaryLock&) = delete;
};

// ---- Versions -----------------------------------------------------------------------
int32_t ApiVersionInEffect(void);
int32_t ApiHighestVersion(void);
void ApiSetVersionInEffect(int32_t v);
void ApiSetHighestVersion(int32_t v);
// Process start: in effect 3, highest 20, bitmaps empty, no handles (tests).
void ApiResetProcessState(void);

// ---- Handles ------------------------------------------------------------------------
// Enters a context under a new handle value: a 32-bit counter, never 0,
// skipping live values. Returns the value, 0 when the table cannot grow.
ApiHandle ApiHandleAdd(DrvContext* ctx);
// The live handle's context; NULL for 0, a closed or a made-up value.
DrvContext* ApiHandleFind(ApiHandle handle);
void ApiHandleRemove(ApiHandle handle);
int ApiHandleCount(void);
// The handle's state of a context: kept beside the context from enable to
// disable. Attach answers 0 when the table cannot grow.
int ApiAttachState(DrvContext* ctx, ApiState* state);
ApiState* ApiDetachState(DrvContext* ctx);
// The handle's state; NULL for a context that is no handle's.
ApiState* ApiStateOf(DrvContext* ctx);
ApiState* ApiStateOfHandle(ApiHandle handle);

// Stores `code` as the handle's last error when the handle is live, has its
// state and the version in effect is 9 or more. Returns 1 when stored.
int ApiSetLastError(ApiHandle handle, uint32_t code);
// The same through a context's own handle.
int ApiSetContextError(DrvContext* ctx, uint32_t code);

// ---- The printer of one call ---------------------------------------------------------
// Opens the handle's printer by the name kept at enable, and makes the new
// printer handle both printer-handle fields of the context for the call.
// Close through ApiClosePrinter, which puts the fields found back: calls
// nest, and a closed handle the platform may hand to another printer is
// never left in a context.
struct ApiPrinterOpen {
  HANDLE printer = nullptr;
  HANDLE savedPrinter = nullptr;
  HANDLE savedOwner = nullptr;
};
int ApiOpenPrinter(DrvContext* ctx, ApiPrinterOpen* open, PRINTER_DEFAULTSW* defaults);
void ApiClosePrinter(DrvContext* ctx, ApiPrinterOpen* open);

// ---- The common frame ------------------------------------------------------------------
// Runs `operation` for a live handle: handle 0 (or unknown): `failure` at
// once; the printer is opened (failure: error 100, `failure`); with
// `presetError`, the last error is remembered, `presetCode` set, the
// operation run and, when it did not fail, the remembered error put back;
// the printer is closed. `failed` judges the operation's result.
template <typename Op, typename Failed>
int32_t ApiRunFrame(ApiHandle handle, int32_t failure, bool presetError, uint32_t presetCode, Op operation,
                    Failed failed) {
  DrvContext* ctx = ApiHandleFind(handle);
  if (!ctx) return failure;
  ApiPrinterOpen open;
  if (!ApiOpenPrinter(ctx, &open, nullptr)) {
    ApiSetLastError(handle, kApiErrGeneral);
    return failure;
  }
  ApiState* state = ApiStateOf(ctx);
  const uint32_t remembered = state ? state->lastError : 0;
  if (presetError) ApiSetLastError(handle, presetCode);
  const int32_t result = operation(ctx);
  if (presetError && !failed(result) && state) state->lastError = remembered;
  ApiClosePrinter(ctx, &open);
  return result;
}

// ---- Model ini ------------------------------------------------------------------------------
// The model ini's path for a printer handle into 261 units: the defaults-ini
// name of the model record, in the driver's folder unless it has a drive.
// Returns 1, or 0 when the path does not fit (nothing is cut).
int ApiGetModelIniPath(HANDLE printer, WCHAR* path);
// An integer of the model ini for an ANSI printer name; -1 when the name
// does not convert whole into 260 units and a terminator, the printer does
// not open or the path is empty.
int32_t ApiReadModelIniInt(const char* printer, const WCHAR* section, const WCHAR* key);
// "ZELTAPIFunc1" read afresh; 1 when it has any bit of `mask`.
int ApiTestFuncBits(DrvContext* ctx, uint32_t mask);

// The longest printer name: 260 units and the terminator.
constexpr int kApiNameUnits = 261;
// A NULL, empty, too long or unconvertible ANSI name gives false.
bool ApiWideName(const char* printer, WCHAR* wide);
