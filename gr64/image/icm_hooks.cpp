// Colour management: the driver holds one colour transform per device
// (and its profile) for the engine; it never applies the transform itself.
#include "image/icm.h"
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"
#include "pdev/later_hooks.h"
#include "zplat/icm.h"

HANDLE WINAPI DrvIcmCreateColorTransform(DHPDEV dhpdev, LPLOGCOLORSPACEW pLogColorSpace, PVOID pvSourceProfile,
                                         ULONG cjSourceProfile, PVOID pvDestProfile, ULONG cjDestProfile,
                                         PVOID pvTargetProfile, ULONG cjTargetProfile, DWORD dwReserved) {
  (void)pvSourceProfile;
  (void)cjSourceProfile;
  (void)pvTargetProfile;
  (void)cjTargetProfile;
  (void)dwReserved;
  GrPdev* pdev = GrCheckPdev(dhpdev);
  if (!pdev) return nullptr;
  // One transform at a time: a second one while the first is held would
  // lose the first's handles.
  if (pdev->icmTransform || pdev->icmTargetProfile) return nullptr;
  PROFILE profile{PROFILE_MEMBUFFER, pvDestProfile, cjDestProfile};
  HPROFILE target = OpenColorProfileW(&profile, PROFILE_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!target) return nullptr;
  HTRANSFORM transform = CreateColorTransformW(pLogColorSpace, target, nullptr, BEST_MODE);
  if (!transform) {
    CloseColorProfile(target);
    return nullptr;
  }
  pdev->icmTargetProfile = target;
  pdev->icmTransform = transform;
  return transform;
}

BOOL WINAPI DrvIcmDeleteColorTransform(DHPDEV dhpdev, HANDLE hcmXform) {
  GrPdev* pdev = GrCheckPdev(dhpdev);
  if (!pdev) return FALSE;
  if (!hcmXform || hcmXform != pdev->icmTransform) return FALSE;
  GrIcmRelease(pdev);
  return TRUE;
}

void GrIcmRelease(GrPdev* pdev) {
  if (pdev->icmTransform) DeleteColorTransform(static_cast<HTRANSFORM>(pdev->icmTransform));
  if (pdev->icmTargetProfile) CloseColorProfile(static_cast<HPROFILE>(pdev->icmTargetProfile));
  pdev->icmTransform = nullptr;
  pdev->icmTargetProfile = nullptr;
}

void GrCopyIcmHandles(GrPdev* to, GrPdev* from) {
  // The pair moves: the old device, disabled after the reset, must not
  // close what the new one holds.
  to->icmTransform = from->icmTransform;
  to->icmTargetProfile = from->icmTargetProfile;
  from->icmTransform = nullptr;
  from->icmTargetProfile = nullptr;
}
