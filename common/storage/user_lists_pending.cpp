// Stand-in for the per-preset value snapshots of the user lists until the
// user lists land: nothing is ever captured, so there is nothing to forget,
// free or restore.
#include "storage/user_lists.h"

int UlistPresetSnapshot(DrvContext* /*ctx*/, const WCHAR* /*key*/, int /*operation*/) { return 0; }
