// Character sets of the ANSI code page, and the authentication items that
// carry them.
#include "settings/charsets.h"

#include "settings/context.h"
#include "settings/ctx_defaults.h"
#include "settings/item.h"

namespace {

constexpr WORD kItemAuthUserNameCharSet = 613;
constexpr WORD kItemAuthPasswordCharSet = 614;
constexpr WORD kItemAuthMode = 10354;
constexpr WORD kItemAuthSecureMode = 10355;
constexpr WORD kItemAuthUserName = 1141;
constexpr WORD kItemAuthPassword = 1142;
constexpr WORD kItemAuthNetworkKey = 1143;

// The code pages the system can have as its ANSI code page, with the
// Windows character set of each.
struct CodePageCharset {
  UINT codePage;
  DWORD charset;
};
const CodePageCharset kCodePages[] = {
    {932, 128},  {936, 134},  {949, 129},  {950, 136},  {1361, 130}, {874, 222},  {1250, 238},
    {1251, 204}, {1252, 0},   {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178}, {1257, 186},
};

// The driver's character-set codes: 14 rows, the last two sharing code 13.
struct CharsetCode {
  DWORD charset;
  int code;
};
const CharsetCode kCharsetCodes[] = {
    {128, 1},  {0, 2},    {238, 3},  {161, 4},  {204, 5},  {162, 6},  {186, 7},
    {134, 8},  {136, 9},  {177, 10}, {178, 11}, {222, 12}, {130, 13}, {129, 13},
};
static_assert(sizeof kCharsetCodes / sizeof kCharsetCodes[0] == 14);

// Whether the text item `id` holds a non-empty text.
bool hasText(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item || ItemSize(item) == 0) return false;
  const size_t units = ItemSize(item);
  auto* text = static_cast<WCHAR*>(SysAllocZero(units * sizeof(WCHAR)));
  if (!text) return false;
  ItemGetTextN(ctx, item, text, units);
  const bool filled = text[0] != 0;
  SysWipeMemory(text, units * sizeof(WCHAR));  // a password or the network key
  SysFreeBlock(text);
  return filled;
}

}  // namespace

int SysCharsetOfCodePage(UINT codePage, DWORD* charset) {
  for (const CodePageCharset& row : kCodePages) {
    if (row.codePage != codePage) continue;
    if (charset) *charset = row.charset;
    return 1;
  }
  return 0;
}

int SysAnsiCharsetCode(void) {
  DWORD charset = 0;
  if (!SysCharsetOfCodePage(GetACP(), &charset)) return 0;
  for (const CharsetCode& row : kCharsetCodes)
    if (row.charset == charset) return row.code;
  return 0;
}

uint64_t ItemSetCharsetFromCodePage(DrvContext* ctx, WORD id) {
  return ItemSetRaw(ctx, id, static_cast<uint64_t>(SysAnsiCharsetCode()));
}

int ItemSetAuthCharsets(DrvContext* ctx, int mask) {
  int result = 0;
  if (mask & 1) ItemSetCharsetFromCodePage(ctx, kItemAuthUserNameCharSet);
  if (mask & 2) result = static_cast<int>(ItemSetCharsetFromCodePage(ctx, kItemAuthPasswordCharSet));
  return result;
}

int ItemGetAuthEntryMask(DrvContext* ctx, int mask) {
  if (ItemGetRaw(ctx, kItemAuthMode, nullptr) == 0) return 0;
  int filled = 0;
  if ((mask & 1) && hasText(ctx, kItemAuthUserName)) filled |= 1;
  if ((mask & 2) && hasText(ctx, kItemAuthPassword)) filled |= 2;
  if ((mask & 4) && ItemGetRaw(ctx, kItemAuthSecureMode, nullptr) != 0 && hasText(ctx, kItemAuthNetworkKey))
    filled |= 4;
  return filled;
}
