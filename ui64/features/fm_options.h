// The installed-options module's dialog side: the option list of the
// device sheet's installed-options page (1011), switched through the
// option rules, and the per-tray settings shown in its tray list.
#pragma once

#include <cstdint>

#include "settings/lookup_tables.h"
#include "settings/page_def.h"
#include "zplat/zplat.h"

struct DrvContext;

// The option rule of option value `optionId` (the machine code is not
// looked at: every model shares the table).
// Returns the row, or NULL for an option without a rule (and for 0).
const OptionRule* FmOptFindRule(DWORD optionId, DWORD machineCode);

// Whether an option counts as on: it has a rule and its setting (and second
// setting) holds the rule's model value.
int FmOptIsOn(DrvContext* ctx, const OptionRule* rule);

// The dependency pass after `switched` was switched: every rule that is on
// and needs one of a list of options, none of which is on, switches the
// first of them on (the second when the first is `switched` or has no
// rule) by its setting alone, without its on-list.
//   ctx       in-out: the context (NULL: nothing, 0)
//   switched  in: the row the user just switched (may be NULL)
// Returns bit 0 when an option switched on reloads the tray list, bit 1
// when it repaints the option list.
int FmOptResolveDependencies(DrvContext* ctx, const OptionRule* switched);

// The messages the hook acts on (FmTakeBit of each).
uint64_t FmOptDialogTakes(void);

// Page 1011's messages for its controls: the option list (2164), the tray
// list (2166), the per-tray choices (2168, 2170), orientation buttons
// (2173, 2175), tray lock (2551) and defaults button (2176).
// Returns what the dialog chain returns; 0 for a message without a control
// and for a command or notification of another control.
LRESULT FmOptPageHook(DrvContext* ctx, PageDef* page, ControlDef* control, UINT msg, WPARAM wParam, LPARAM lParam);
