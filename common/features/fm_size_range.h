// The custom-size module's length ranges for the edit controls of the
// custom-size pages.
#pragma once

#include <cstdint>

struct DrvContext;
struct ControlDef;

// The range of a width or length edit of the custom-size page shown, for
// the tray and orientation in effect.
//   control           in: the control definition
//   maximum, minimum  out: dots at 1200 dpi, written only when answering 1
// Returns 1 when the module has a range for the control, else 0.
int FmSizeGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* maximum, int32_t* minimum);
