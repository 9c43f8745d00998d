// Lock-restore commands: the settings-lock module names each setting it puts
// back by a command code; this table turns the code into the item.
#include <iterator>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

// Generated from tools/tables/lock_runs.txt by tools/gen_lookups.
const LockCommandRow kRows[] = {
#include "settings/lock_commands.inc"
};
static_assert(std::size(kRows) == kLockCommandRows + 1);

// Items a restore must leave alone. Items 2-5 describe the public record's
// own layout (version and sizes): the lock copy may have been made for
// another layout, and taking its sizes would make the record lie about
// where its private part lies. The variable-table items hold a pointer to a
// table the lock copy owns; copying it would leave two buffers owning one
// table.
bool mustNotRestore(WORD item) {
  if (item >= 2 && item <= 5) return true;
  return item == kItemFontTable || item == kItemDeviceFont || item == kItemOptionFont || item == kItemInstOptionFont;
}

}  // namespace

const LockCommandRow* TblLockCommandItems(void) { return kRows; }

WORD TblFindLockCommandItem(WORD code) {
  if (code == 0) return 0;
  for (const LockCommandRow* row = kRows; row->code != 0; ++row)
    if (row->code == code) return row->item;
  return 0;
}

int ItemRestoreLockCommand(DrvContext* ctx, WORD code) {
  WORD id = TblFindLockCommandItem(code);
  if (id == 0 || mustNotRestore(id)) return 0;
  ContextItem* item = ItemFind(ctx, id);
  // Without a lock-default copy the read would give 0 and the restore would
  // silently clear the setting.
  if (!item || !ItemLockDefaultFieldPtr(ctx, item)) return 0;
  // A text item reads as the address of its bytes in the lock copy, which
  // the write copies over the working field.
  ItemWriteValue(ctx, item, ItemReadLockDefaultValue(ctx, item));
  return 1;
}
