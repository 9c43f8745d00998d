// Status items of the job type and the job's identity: 10 (print method
// with its identity texts), 26 (the user ID alone), 59 (the authentication
// user and password) and 60 (the authentication mode and network key).
//
// Texts cross the boundary as ANSI in fixed fields and are read only up to
// the NUL inside their field: a field without one is refused, never read
// on into the next. A credential, identity text or path longer than the
// setting that receives it is refused, never cut. No handler keeps a copy
// of a password or key: values go from the caller's record into their
// settings and nowhere else.
#pragma once

#include <cstdint>

#include "api/api_tables.h"

// The handlers of the four rows (conventions of api_tables.h).
ApiStatusSetHandler ApiSetJobType;
ApiStatusSetHandler ApiVerifyJobType;
ApiStatusGetHandler ApiGetJobType;
ApiStatusSetHandler ApiSetUserId;
ApiStatusGetHandler ApiGetUserId;
ApiStatusSetHandler ApiSetAuthUser;
ApiStatusGetHandler ApiGetAuthUser;
ApiStatusSetHandler ApiSetAuthMode;
ApiStatusSetHandler ApiVerifyAuthMode;
ApiStatusGetHandler ApiGetAuthMode;

// The record sizes of item 10 by structure version (index 1-3) and the
// lowest interface version of each; index 0 is {0, 0}.
extern const ItemVersionGate kJobTypeGates[4];

// The per-printer ini keys item 10's set handler saved on this context
// since the last ask (kJobTypeKey* bits); asking forgets them. A failed set
// stores those keys again from the restored settings, or the next set's
// reload would bring back a change reported as failed.
enum : uint32_t { kJobTypeKeyMethod = 0x1, kJobTypeKeyOverlay = 0x2, kJobTypeKeySharedData = 0x4 };
uint32_t ApiJobTypeTakeSavedKeys(DrvContext* ctx);
// Stores the named keys (rdmPrnMethod, wdmOvlPath, rdmSharedPrnData) to the
// per-printer ini from the settings as they are now.
void ApiJobTypeStoreKeys(DrvContext* ctx, uint32_t keys);
