// Colour management (icm.h): profiles and colour transforms as handles the
// platform records. No colour is converted: a transform is the record of
// what was asked for, so that a driver's use of the calls can be checked.
#pragma once

#include "zplat/winddi.h"
#include "zplat/wintypes.h"

typedef HANDLE HPROFILE;
typedef HANDLE HTRANSFORM;

// PROFILE dwType.
#define PROFILE_FILENAME 1
#define PROFILE_MEMBUFFER 2
// OpenColorProfileW dwDesiredAccess.
#define PROFILE_READ 1
#define PROFILE_READWRITE 2
// CreateColorTransformW dwFlags (the low word: the quality mode).
#define PROOF_MODE 0x00000001
#define NORMAL_MODE 0x00000002
#define BEST_MODE 0x00000003
#define ENABLE_GAMUT_CHECKING 0x00010000
#define USE_RELATIVE_COLORIMETRIC 0x00020000
#define FAST_TRANSLATE 0x00040000

typedef struct tagPROFILE {
  DWORD dwType;         // PROFILE_FILENAME or PROFILE_MEMBUFFER
  PVOID pProfileData;   // a file name, or the profile's bytes
  DWORD cbDataSize;
} PROFILE, *PPROFILE;

#ifdef __cplusplus
static_assert(sizeof(PROFILE) == 24 && offsetof(PROFILE, pProfileData) == 8);
#endif

// Opens a profile. PROFILE_MEMBUFFER: the bytes must hold an ICC header
// (at least 128 bytes, "acsp" at offset 36); they are copied, so the caller
// may free them. PROFILE_FILENAME is not supported here. Failures: NULL with
// ERROR_INVALID_PARAMETER (no profile, another type, a bad access or
// creation mode) or ERROR_INVALID_PROFILE (the bytes are no ICC profile);
// ERROR_NOT_ENOUGH_MEMORY at the "alloc" fault point.
ZPLAT_API HPROFILE WINAPI OpenColorProfileW(PPROFILE pProfile, DWORD dwDesiredAccess, DWORD dwShareMode,
                                            DWORD dwCreationMode);
// FALSE with ERROR_INVALID_HANDLE for a handle not open.
ZPLAT_API BOOL WINAPI CloseColorProfile(HPROFILE hProfile);
// A transform from the logical colour space to the destination profile
// (the target profile may be NULL). NULL with ERROR_INVALID_PARAMETER when
// the colour space is missing or a profile handle is not open.
ZPLAT_API HTRANSFORM WINAPI CreateColorTransformW(LPLOGCOLORSPACEW pLogColorSpace, HPROFILE hDestProfile,
                                                  HPROFILE hTargetProfile, DWORD dwFlags);
// FALSE with ERROR_INVALID_HANDLE for a handle not open.
ZPLAT_API BOOL WINAPI DeleteColorTransform(HTRANSFORM hxform);
