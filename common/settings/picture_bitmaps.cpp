// Picture bitmaps: where and how large the dialog framework draws each
// bitmap of the resource libraries.
#include <algorithm>
#include <iterator>

#include "settings/lookup_tables.h"

namespace {

// Generated from tools/tables/bitmaps.txt by tools/gen_lookups.
const PictureBitmapRow kRows[] = {
#include "settings/picture_bitmaps.inc"
};
static_assert(std::size(kRows) == kPictureBitmapRows + 1);

}  // namespace

const PictureBitmapRow* TblPictureBitmaps(void) { return kRows; }

const PictureBitmapRow* TblFindPictureBitmap(WORD id) {
  if (id == 0) return nullptr;
  // The rows ascend by id (the generator and a test hold them so): found by
  // halving, not by a walk, as every picture of a paint asks.
  const PictureBitmapRow* end = kRows + kPictureBitmapRows;
  const PictureBitmapRow* row =
      std::lower_bound(kRows, end, id, [](const PictureBitmapRow& r, WORD key) { return r.id < key; });
  return row != end && row->id == id ? row : nullptr;
}
