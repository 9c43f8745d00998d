// Test controls of the fake device answers and outside sources of
// public_model.h.
#pragma once

#include "settings/public_model.h"

// Forgets every list, slot and answer (the bidirectional query
// succeeds again).
void DmPendingClearModel();
void DmPendingSetBidiResult(int ok);
