// Stand-in: the handles are copied as they are; no transform is made yet.
#include "page/device_caches.h"
#include "pdev/gr_pdev.h"

void GrCopyIcmHandles(GrPdev* to, GrPdev* from) {
  to->icmTransform = from->icmTransform;
  to->icmTargetProfile = from->icmTargetProfile;
}
