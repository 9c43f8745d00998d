// Umbrella header: the emulated Windows API as the driver code sees it.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/winbase.h"
