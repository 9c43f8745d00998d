// Stand-ins for the colour-profile sub-commands until they land: no
// profile is listed after the colour-matching modes (capabilities 281, 282).
#include "api/api_caps_internal.h"

int32_t ApiCapsProfileCount(DrvContext*) { return 0; }

int ApiCapsProfileName(DrvContext*, int32_t, WCHAR*, uint32_t) { return 0; }
