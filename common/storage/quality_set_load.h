// What loading a user quality set asks of storage: a text from the
// per-printer ini, the load of a settings file and the set's display name.
#pragma once

#include "settings/context.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

// Loads the display name of the quality set of ini key `key` (the key with
// "Name" appended) into wdmUserSetName.
void UlistLoadQualityName(DrvContext* ctx, const WCHAR* key);
