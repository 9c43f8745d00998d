// The life of an exclusion session: its context, its reset and its change
// text.
#pragma once

#include <cstdint>

#include "session/exc_session.h"

// Builds the session's context (exclusion kind), after releasing the one it
// had; restores the printer's stored device state (asking the printer when
// `queryNow` is set) and takes the user code of the job-control store.
// Returns 0, or -1 when no context can be built.
int32_t ExcAttachContext(ExcSession* session, int32_t queryNow);

// Drops positions, change text and base; with `rebuild` a fresh context is
// built (without asking the printer). Returns 0, or ExcAttachContext's answer.
int32_t ExcResetSession(ExcSession* session, int32_t rebuild);

// Releases the change text: change length 0.
void ExcClearChange(ExcSession* session);

// Releases a session's context: CtxRelease, then a forced flush of the
// caches, so the library never reuses a context.
void ExcReleaseContext(DrvContext* ctx);
