// Pages: the hooks that open and send a page.
#pragma once

#include "zplat/zplat.h"

BOOL WINAPI DrvStartPage(SURFOBJ* pso);
BOOL WINAPI DrvSendPage(SURFOBJ* pso);
