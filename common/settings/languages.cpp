// The language table and its lookups.
#include "settings/languages.h"

#include "settings/context.h"
#include "settings/item.h"
#include "storage/pdata_help_file.h"
#include "zplat/wstr.h"

namespace {

// The order matters only where two rows could match: the first wins.
// clang-format off
const LanguageEntry kLanguages[kLanguageRows] = {
    {0,  0x11, 0, u"jp"},  // Japanese
    {1,  0x09, 0, u"us"},  // English
    {2,  0x05, 0, u"cz"},  // Czech
    {3,  0x06, 0, u"dn"},  // Danish
    {4,  0x07, 0, u"gm"},  // German
    {5,  0x0A, 0, u"sp"},  // Spanish
    {6,  0x0C, 0, u"fr"},  // French
    {7,  0x10, 0, u"it"},  // Italian
    {8,  0x0E, 0, u"hn"},  // Hungarian
    {9,  0x13, 0, u"dt"},  // Dutch
    {10, 0x14, 0, u"nw"},  // Norwegian
    {11, 0x15, 0, u"pl"},  // Polish
    {12, 0x16, 0, u"pr"},  // Portuguese
    {13, 0x0B, 0, u"fn"},  // Finnish
    {14, 0x1D, 0, u"sw"},  // Swedish
    {16, 0x04, 2, u"cs"},  // Chinese, simplified
    {17, 0x04, 1, u"ct"},  // Chinese, traditional
    {18, 0x12, 0, u"kr"},  // Korean
    {15, 0x19, 0, u"ru"},  // Russian
    {20, 0x1F, 0, u"tr"},  // Turkish
    {21, 0x03, 0, u"ca"},  // Catalan
    {-1, 0xFFFF, 0, nullptr},
};
// clang-format on

constexpr const WCHAR* kFallbackCode = u"us";

const LanguageEntry* findByCode(const WCHAR* code) {
  if (!code) return nullptr;
  for (const LanguageEntry* row = kLanguages; row->code; ++row)
    if (lstrcmpiW(row->code, code) == 0) return row;
  return nullptr;
}

bool isEnd(const LanguageEntry* row) { return row->number == -1; }

// The two characters before the last dot of the file part, into `code`.
// False when the file part has no dot or fewer than two characters before
// it: nothing before the start of the file part is read.
bool codeOfFileName(const WCHAR* name, WCHAR code[3]) {
  if (!name) return false;
  const WCHAR* file = name;
  for (const WCHAR* p = name; *p; ++p)
    if (*p == u'\\') file = p + 1;
  const WCHAR* dot = nullptr;
  for (const WCHAR* p = file; *p; ++p)
    if (*p == u'.') dot = p;
  if (!dot || dot - file < 2) return false;
  code[0] = dot[-2];
  code[1] = dot[-1];
  code[2] = 0;
  return true;
}

}  // namespace

const LanguageEntry* TblLanguages(void) { return kLanguages; }

int TblLangNumberForCode(const WCHAR* code) {
  const LanguageEntry* row = findByCode(code);
  return row ? row->number : kLangFallbackNumber;
}

const WCHAR* TblLangCanonicalCode(const WCHAR* code) {
  const LanguageEntry* row = findByCode(code);
  return row ? row->code : kFallbackCode;
}

const WCHAR* TblLangCodeForNumber(int number) {
  int16_t n = static_cast<int16_t>(number);
  for (const LanguageEntry* row = kLanguages; !isEnd(row); ++row)
    if (row->number == n) return row->code;
  return kFallbackCode;
}

int TblIsKnownLanguage(int number) {
  WORD n = static_cast<WORD>(number);
  for (const LanguageEntry* row = kLanguages; !isEnd(row); ++row)
    if (static_cast<WORD>(row->number) == n) return 1;
  return 0;
}

BYTE TblLangIdForNumber(BYTE number, WORD* sublanguage) {
  if (sublanguage) *sublanguage = 0;
  for (const LanguageEntry* row = kLanguages; !isEnd(row); ++row) {
    if (row->number != number) continue;
    if (sublanguage && row->sublanguage) *sublanguage = row->sublanguage;
    return static_cast<BYTE>(row->primaryLangId);
  }
  return 0;
}

BYTE TblLangPrimaryIdForNumber(BYTE number) { return TblLangIdForNumber(number, nullptr); }

WORD TblLangNumberForLangId(WORD primary, WORD sublanguage) {
  for (const LanguageEntry* row = kLanguages; !isEnd(row) && row->primaryLangId != 0xFFFF; ++row) {
    if (row->primaryLangId != primary) continue;
    if (sublanguage != 0 && (row->sublanguage == 0 || row->sublanguage != sublanguage)) continue;
    return static_cast<WORD>(row->number);
  }
  return kLangNone;
}

WORD TblLangNumberForLcid(LCID lcid) {
  WORD langId = LANGIDFROMLCID(lcid);
  return TblLangNumberForLangId(langId & 0x3FF, langId >> 10);
}

WORD TblLangNumberForUserLocale(void) { return TblLangNumberForLcid(GetUserDefaultLCID()); }

const WCHAR* TblLangCodeForItem(DrvContext* ctx) {
  return TblLangCodeForNumber(static_cast<int>(ItemGetRaw(ctx, 169, nullptr)));  // rdmLanguageID
}

int TblLangNumberFromFileName(const WCHAR* name, DrvContext* ctx) {
  (void)ctx;
  WCHAR code[3];
  return codeOfFileName(name, code) ? TblLangNumberForCode(code) : kLangFallbackNumber;
}

const WCHAR* TblLangCodeFromFileName(const WCHAR* name, DrvContext* ctx) {
  (void)ctx;
  WCHAR code[3];
  return codeOfFileName(name, code) ? TblLangCanonicalCode(code) : kFallbackCode;
}

namespace {

// The help file name into the work record's scratch text; NULL when it
// cannot be had.
const WCHAR* driverHelpName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  return PdataGetHelpFileName(nullptr, ctx->work->scratch, kScratchUnits, ctx) ? ctx->work->scratch : nullptr;
}

// The recorded help file name: read as at most 1025 bytes, as it has always
// been recorded, and terminated by the read.
const WCHAR* recordedHelpName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return nullptr;
  return PdataReadHelpFileName(ctx->work->scratch, 1025, ctx) ? ctx->work->scratch : nullptr;
}

}  // namespace

int TblLangNumberFromDriverHelp(DrvContext* ctx) { return TblLangNumberFromFileName(driverHelpName(ctx), ctx); }

const WCHAR* TblLangCodeFromDriverHelp(DrvContext* ctx) { return TblLangCodeFromFileName(driverHelpName(ctx), ctx); }

int TblLangNumberFromHelpFileName(DrvContext* ctx) { return TblLangNumberFromFileName(recordedHelpName(ctx), ctx); }

const WCHAR* TblLangCodeFromHelpFileName(DrvContext* ctx) {
  return TblLangCodeFromFileName(recordedHelpName(ctx), ctx);
}

const WCHAR* TblLangCodeFromHelpFileNameH(HANDLE printer) {
  WCHAR name[1025];
  if (!PdataReadHelpFileNameEx(name, sizeof name, printer)) return kFallbackCode;
  return TblLangCodeFromFileName(name, nullptr);
}
