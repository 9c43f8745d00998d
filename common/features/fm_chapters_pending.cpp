// Stand-in for the colour-matching module's profile control until the
// module lands: there is no profile control.
#include "features/fm_chapters.h"

const ControlDef* FmCmmFileControl(DrvContext*) { return nullptr; }
