// Helpers the engine's and the value lists' sources share.
#pragma once

#include <cstdint>

#include "engine/exc_engine.h"
#include "engine/line_index.h"

// Whether `position` is a slot of the session (1 to its count, with the
// flag and value arrays present).
bool ExcPositionInRange(const ExcSession* session, uint32_t position);
// Whether the job named `position`.
inline bool ExcIsGiven(const ExcSession* session, uint32_t position) {
  return ExcPositionGiven(session, position, nullptr) != 0;
}
// The value of `position` (0 outside the session's slots).
int32_t ExcPositionValue(const ExcSession* session, uint32_t position);
bool ExcForceFeedPositionsGiven(const ExcSession* session);

// Whether the line {name, value} of the written lines is reported against
// the base's value of that command (NULL: the base has none), given the
// sent line's name and value (NULL name: no sent line).
bool ExcLineReported(const char* name, const char* value, const char* baseValue, const char* sentName,
                     const char* sentValue);
// Whether ExcWriteChangedLines would report any line of `all` against the
// indexed base; stops at the first.
bool ExcAnyLineReported(const char* all, const ExcLineIndex& base, const char* sentName, const char* sentValue);
// The index of the "FORCEFEED" text the staple and punch positions call
// for (0 "SEF", 1 "LEF", 2 "ALL"); -1 without a session or context.
int ExcForceFeedIndex(ExcSession* session);
