// One exclusion session and the conventions of every exclusion answer.
//
// ExcSession crosses the library boundary only as an opaque handle: the
// application keeps the pointer and passes it back. Fields, in this order:
//   context         the session's driver context, rebuilt on every new base
//   printer         printer handle, opened by ExcGetExclusive, closed by
//                   ExcFreeExclusive
//   positionCount   744
//   given           744 bytes: 1 where the base or an update set position p
//                   (entry p - 1)
//   values          744 i32: the position's value; up to 742 the raw value of
//                   the setting with that id, 743 "PUNCHHOLE", 744 "BOOKLET"
//   baseLength      bytes of the base text with its NUL, 0 without a base
//   baseText        the job's current lines
//   changeLength    bytes of the change text with its NUL, 0 without one
//   changeText      the lines the last step changed, not yet fetched
//
// A session is used by one thread at a time; sessions are independent. A
// process-wide set of live sessions (under its own lock) lets every export
// answer a freed or never-issued handle as it answers NULL.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

constexpr uint32_t kExcPositionCount = 744;
// The pseudo positions of the combined commands.
constexpr uint32_t kExcPositionPunchHole = 743;
constexpr uint32_t kExcPositionBooklet = 744;

struct ExcSession {
  DrvContext* context;
  HANDLE printer;
  uint32_t positionCount;
  uint8_t* given;
  int32_t* values;
  uint32_t baseLength;
  char* baseText;
  uint32_t changeLength;
  char* changeText;
};

// Whether position `position` (1-744) was given, and its value.
//   value  out, optional: the given value
// Returns 1 when given; 0 when not given, out of range, or without session.
int ExcPositionGiven(const ExcSession* session, uint32_t position, int32_t* value);

// ---- The live-session set -------------------------------------------------------
// Adds a new session; 0, or -1 when memory is short (the session is then
// not usable as a handle).
int ExcSessionAdmit(ExcSession* session);
// Takes a session out of the set. Returns 1 when it was live (the caller
// now frees it), 0 when it was not (freed already, or never issued).
int ExcSessionRetire(ExcSession* session);
// The session behind a handle, or NULL for NULL, a freed or a never-issued
// handle. The caller keeps using it on its own thread, as the interface asks.
ExcSession* ExcSessionLive(void* handle);
// Releases the set's own block (library detach); live sessions are the
// application's to free.
void ExcSessionSetRelease(void);

// ---- The answer protocol --------------------------------------------------------
// Hands out a text answer under the two-call protocol every text-returning
// export follows.
//   data    in: the answer's bytes (every NUL it carries included)
//   length  in: the answer's byte count; 0 means there is nothing
//   size    in: the caller's buffer size; a negative size counts as 0
//   buffer  out, optional: receives the bytes when they fit
//   needed  out, optional: receives `length` first
// Returns 0 copied, or nothing to copy; 1 too small (nothing copied), also
// for a NULL buffer whatever its size. Sizes compare as signed 64-bit values.
int32_t ExcAnswer(const void* data, int64_t length, int32_t size, void* buffer, int32_t* needed);
// Writes *needed when the caller gave a place for it.
inline void ExcSetNeeded(int32_t* needed, int64_t value) {
  if (needed) *needed = static_cast<int32_t>(value);
}
