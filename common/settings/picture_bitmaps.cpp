// Picture bitmaps: where and how large the dialog framework draws each
// bitmap of the resource libraries.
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
  for (const PictureBitmapRow* row = kRows; row->id != 0; ++row)
    if (row->id == id) return row;
  return nullptr;
}
