// Test controls of the fake model behind public_model.h (until the model
// image, the rule engine and the custom-size lists land).
#pragma once

#include "settings/public_model.h"

// Forgets every node, paper, list, slot and answer (the bidirectional query
// succeeds again).
void DmPendingClearModel();
// A model node of item `id` of option type `type`; values in [minimum,
// maximum] are accepted and valid.
void DmPendingSetNode(WORD id, unsigned type, int32_t minimum, int32_t maximum);
// A paper the model accepts: its extent (0.1 mm, portrait; 0 none) and area.
void DmPendingAddPaper(int32_t code, int32_t lengthTenthMm, int32_t widthTenthMm, const PaperArea& area);
// The value ids of a list item's node and those the rules exclude now.
void DmPendingSetList(WORD id, const WORD* values, int count, const WORD* excluded, int excludedCount);
// A custom-size slot (1/1200 inch).
void DmPendingSetCustomSlot(int slot, DWORD width, DWORD length, int32_t tray);
void DmPendingSetResolutions(const int32_t* dpi, int count);
void DmPendingSetDuplexUnit(int present);
void DmPendingSetResolutionLimit(int32_t dpi);
void DmPendingSetBidiResult(int ok);
// The dpi that loading a user quality set writes into item 38 (0: none).
void DmPendingSetQualitySetDpi(int dpi);
// The items whose transact lists ran, in order, since the last clear.
int DmPendingTransacts(const WORD** ids);
void DmPendingClearTransacts();
