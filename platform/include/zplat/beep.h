// MessageBeep: a headless system sounds nothing; the calls are counted so
// that a test can see a beep was asked for.
#pragma once
#include "zplat/wintypes.h"
ZPLAT_API BOOL WINAPI MessageBeep(UINT uType);
#ifdef __cplusplus
#ifndef ZPLAT_CXX_API
#define ZPLAT_CXX_API __attribute__((visibility("default")))
#endif
namespace zplat::ui {
// How many times MessageBeep was called in this process.
ZPLAT_CXX_API int beepCount();
}  // namespace zplat::ui
#endif
