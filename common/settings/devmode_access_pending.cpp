// Until the rule engine answers which values are selectable now: an item
// offers another value when its value list holds an offered entry (value
// identifier not 0xFFFF) whose stored value differs; no exclusion is asked.
#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"

int ItemOffersOtherValue(DrvContext* ctx, WORD id, int32_t value) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item || !item->valueInfo || !item->valueInfo->valueList) return 0;
  for (const ItemValueEntry* e = item->valueInfo->valueList; e->valueId != 0; ++e)
    if (e->valueId != 0xFFFF && e->stored != value) return 1;
  return 0;
}
