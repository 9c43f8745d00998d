// Stand-in for the step-button stepping of the button kinds until it lands:
// no linked setting moves.
#include "dialogs/dialog_change.h"

int CtlStepLinkedSettings(DrvContext*, PageDef*, ControlDef*) { return 0; }
