// The process-wide keeping of the ten custom-size loads (UlistLoadCustomSizes,
// storage/user_lists.h): a context that brings the state an earlier one
// loaded from gets that load's cache rows without the ten settings-file
// loads.
#pragma once

// Turns the keeping on (the default) or off, and forgets every kept load.
void UlistSetLoadedSizesCache(int on);
// The number of loads answered from what was kept, since the process began.
long UlistLoadedSizesHits(void);
