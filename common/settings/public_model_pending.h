// Test controls of the fake model behind the acceptors, device answers and
// outside sources of public_model.h.
#pragma once

#include "settings/public_model.h"

// Forgets every node, paper, list, slot and answer (the bidirectional query
// succeeds again).
void DmPendingClearModel();
// A model node of item `id` of option type `type`; values in [minimum,
// maximum] are accepted and valid.
void DmPendingSetNode(WORD id, unsigned type, int32_t minimum, int32_t maximum);
// A paper the model accepts (DmIsModelForm); once one is added, only the
// added papers are accepted.
void DmPendingAddModelForm(int32_t code);
// A custom-size slot (1/1200 inch).
void DmPendingSetCustomSlot(int slot, DWORD width, DWORD length, int32_t tray);
void DmPendingSetResolutions(const int32_t* dpi, int count);
void DmPendingSetDuplexUnit(int present);
void DmPendingSetBidiResult(int ok);
// The dpi that loading a user quality set writes into item 38 (0: none).
void DmPendingSetQualitySetDpi(int dpi);
