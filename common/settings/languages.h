// The driver's languages: the driver language number that rdmLanguageID
// (169) holds and settings files record, the two-letter code that names the
// language library, the ini language sections and the help files, and the
// Windows language identifier of the user's locale; one static table links
// the three.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// One row of the language table.
struct LanguageEntry {
  int16_t number;      // driver language number; -1 ends the table
  WORD primaryLangId;  // primary LANGID; 0xFFFF ends the table
  WORD sublanguage;    // 0: the row stands for every sublanguage
  const WCHAR* code;   // two-letter lower-case code; NULL ends the table
};

constexpr size_t kLanguageRows = 22;    // 21 languages and the end row
constexpr int kLangFallbackNumber = 1;  // "us"
constexpr WORD kLangNone = 0xFFFF;

// The static table: 21 rows and the end row {-1, 0xFFFF, 0, NULL}.
const LanguageEntry* TblLanguages(void);

// Lookups by code, compared without regard to case; the first row wins.
//   code  in: text or NULL
// TblLangNumberForCode: the row's number; 1 when NULL or absent.
int TblLangNumberForCode(const WCHAR* code);
// TblLangCanonicalCode: the table's own code text; "us" when NULL or absent.
const WCHAR* TblLangCanonicalCode(const WCHAR* code);

// Lookups by number.
// The code of the first row with `number` (compared as 16-bit signed); "us"
// when absent.
const WCHAR* TblLangCodeForNumber(int number);
// 1 when a row has `number` (compared as 16-bit unsigned), else 0.
int TblIsKnownLanguage(int number);
// The primary LANGID of the row with `number`.
//   number       in: taken as one byte (260 is 4)
//   sublanguage  out, optional: 0, or the row's sublanguage when not 0
// Returns the primary LANGID as a byte; 0 when absent.
BYTE TblLangIdForNumber(BYTE number, WORD* sublanguage);
BYTE TblLangPrimaryIdForNumber(BYTE number);

// Lookups by Windows language. A row matches when its primary LANGID is
// `primary` and, for a non-zero `sublanguage`, its own sublanguage is
// non-zero and equal; so a row for every sublanguage answers only a query
// without one (English 0x0409 finds nothing, the caller falls back).
// Returns the row's number, or kLangNone (0xFFFF).
WORD TblLangNumberForLangId(WORD primary, WORD sublanguage);
// The same for an LCID (primary: low 10 bits, sublanguage: next 6 bits).
WORD TblLangNumberForLcid(LCID lcid);
// The same for the user's default locale.
WORD TblLangNumberForUserLocale(void);

// The code of the display language rdmLanguageID (its raw value); "us" when
// it names no row.
const WCHAR* TblLangCodeForItem(DrvContext* ctx);

// The language of a file name: the two characters just before the last dot
// of its file part (after the last backslash), as in "ZELTgm.chm".
//   name  in: path or file name, or NULL
//   ctx   ignored
// A NULL name, a file part without a dot or with fewer than two characters
// before its last dot, and an unknown code give the fallback (1, "us").
int TblLangNumberFromFileName(const WCHAR* name, DrvContext* ctx);
const WCHAR* TblLangCodeFromFileName(const WCHAR* name, DrvContext* ctx);

// The language of the driver's help file in its DRIVER_INFO_3 (read into
// the work record's scratch text); the fallback when there is none.
int TblLangNumberFromDriverHelp(DrvContext* ctx);
const WCHAR* TblLangCodeFromDriverHelp(DrvContext* ctx);
// The language of printer data "HelpFileName" of the context's printer
// (read into the work record's scratch text); the fallback when it cannot
// be read.
int TblLangNumberFromHelpFileName(DrvContext* ctx);
const WCHAR* TblLangCodeFromHelpFileName(DrvContext* ctx);
// The same for a bare printer handle, with a buffer of its own.
const WCHAR* TblLangCodeFromHelpFileNameH(HANDLE printer);
