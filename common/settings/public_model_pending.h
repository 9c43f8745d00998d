// Test controls of the fake bidirectional query of public_model.h.
#pragma once

#include "settings/public_model.h"

// Forgets the set answer: the bidirectional query succeeds again.
void DmPendingClearModel();
// The answer of the bidirectional query (1 success, 0 failure).
void DmPendingSetBidiResult(int ok);
