// Value substitutions of the paper-source settings: while an optional tray
// is installed, one tray value identifier is shown as another.
#pragma once

#include "zplat/zplat.h"

// {value identifier, substitute value identifier, condition item}; the table
// ends with a row whose value identifier is 0.
struct TrayOverrideRow {
  WORD valueId;
  WORD substitute;
  WORD conditionItem;
};

// The first row of the static table.
const TrayOverrideRow* TblValueStringOverrides(void);
