// Umbrella header: the emulated Windows API as the driver code sees it.
#pragma once

#include "zplat/wintypes.h"
#include "zplat/wincodes.h"
#include "zplat/winbase.h"
#include "zplat/handleapi.h"
#include "zplat/fileapi.h"
#include "zplat/synchapi.h"
#include "zplat/libloader.h"
#include "zplat/resources.h"
#include "zplat/winuser.h"
#include "zplat/registry.h"
#include "zplat/security.h"
#include "zplat/winspool.h"
#include "zplat/codepage.h"
#include "zplat/wstr.h"
#include "zplat/fmt.h"
#include "zplat/profile.h"
