// The identification text the driver writes into rdmOther.
#include <cstring>

#include "settings/context.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

// The ASCII bytes of "ZELTDRV0" and "ZELTDRV1" in hexadecimal: the driver
// family and whether the driver type is 0.
const char kTextType0[] = "5A454C5444525630";
const char kTextOther[] = "5A454C5444525631";
static_assert(sizeof(kTextType0) == 17 && sizeof(kTextOther) == 17);

constexpr WORD kItemDriverType = 242;  // rdmDriverType
constexpr WORD kItemOther = 10274;     // rdmOther, ANSI text

}  // namespace

const char* TblIdentificationText(BYTE driverType) { return driverType == 0 ? kTextType0 : kTextOther; }

int ItemSetOtherIdentification(DrvContext* ctx) {
  ContextItem* other = ItemFind(ctx, kItemOther);
  if (!other || !ItemFind(ctx, kItemDriverType)) return 0;
  const char* text = TblIdentificationText(static_cast<BYTE>(ItemGetRaw(ctx, kItemDriverType, nullptr)));
  // The write copies the item's whole size from the address it is given, so
  // the text goes through a zero-filled block of that size.
  size_t size = ItemSize(other);
  if (size == 0) return 0;
  char* block = static_cast<char*>(SysAllocZero(size));
  if (!block) return 0;
  size_t n = std::strlen(text);
  std::memcpy(block, text, n < size ? n : size - 1);
  ItemSetRaw(ctx, kItemOther, reinterpret_cast<uint64_t>(block));
  SysFreeBlock(block);
  return 1;
}
