// The feature modules' command and event codes, made from fm_codes.def: the
// code enums, each code's record, the names zeltctl prints, and which row of
// each library's table answers each code.
#pragma once

#include <cstddef>
#include <cstdint>

#include "features/fm_events.h"

// ---- Libraries and rows ------------------------------------------------------
enum FmLibrary : int { kFmLibUi = 0, kFmLibExc = 1, kFmLibGr = 2 };
constexpr int kFmLibraries = 3;
constexpr int kFmRows = 10;
// The owner of a command no module answers: the dialog framework's own
// codes 1-4, and codes that no module owns.
constexpr int kFmRowFramework = -2;
constexpr int kFmRowNone = -1;
// Which libraries answer a command code.
enum : uint8_t {
  kFmLibsNone = 0,
  kFmLibsUi = 1u << kFmLibUi,
  kFmLibsAll = (1u << kFmLibUi) | (1u << kFmLibExc) | (1u << kFmLibGr),
};

// ---- Codes -------------------------------------------------------------------
// Command codes, by the value names of wdmBuiltInFunc.
enum : WORD {
#define ZELT_FM_CODE_COMMAND(code, NAME, row, libs) BUILT_IN_FUNC_##NAME = code,
#include "features/fm_codes.def"
};
// The lock-restore run: each code names the setting it restores.
constexpr WORD kFmCommandLockFirst = 10000;
constexpr WORD kFmCommandLockLast = 11993;

// Event codes.
enum : DWORD {
#define ZELT_FM_CODE_EVENT(code, Name, Record, ui, exc, gr) kFmEvent##Name = code,
#include "features/fm_codes.def"
};

// The parameter record of event `code`: FmRecord<kFmEventFitPaper> rec{};
template <DWORD code>
struct FmEventRecordOf;
#define ZELT_FM_CODE_EVENT(code, Name, Record, ui, exc, gr) \
  template <>                                          \
  struct FmEventRecordOf<code> {                       \
    using type = Record;                               \
  };
#include "features/fm_codes.def"
template <DWORD code>
using FmRecord = typename FmEventRecordOf<code>::type;

// ---- Rows of the source --------------------------------------------------------
struct FmCommandRow {
  WORD first, last;  // one code, or the lock-restore run
  const char* name;  // after "BUILT_IN_FUNC_"; "BF_" for the run
  int8_t row;        // the owning row, kFmRowFramework or kFmRowNone
  uint8_t libs;      // kFmLibs*: the libraries that answer it
};
struct FmEventRow {
  DWORD code;
  const char* name;    // the enum name after kFmEvent
  const char* record;  // the record's type name ("FmNoRecord": NULL)
  uint32_t recordBytes;  // 0 for FmNoRecord
  uint16_t rows[kFmLibraries];  // bit r: row r answers it, per FmLibrary
};
// The source's rows, in ascending code order; `count` receives their number.
const FmCommandRow* FmCommandRows(size_t* count);
const FmEventRow* FmEventRows(size_t* count);
// The row of `code`, or NULL for a code outside the code space.
const FmCommandRow* FmFindCommand(WORD code);
const FmEventRow* FmFindEvent(DWORD code);
// How many command codes the source lists (the run counts each code).
size_t FmCommandCodeCount(void);

// The row of library `lib` that answers command `code`, or -1.
int FmCommandAnswerRow(int lib, WORD code);
// Whether row `row` of library `lib` answers command `code`.
bool FmRowAnswersCommand(int lib, int row, WORD code);
// Whether row `row` of library `lib` answers event `code`.
bool FmRowAnswersEvent(int lib, int row, DWORD code);
// The take mask (FmTakeBit of every code) of the events row `row` of
// library `lib` answers.
uint64_t FmRowEventTakes(int lib, int row);

// The name zeltctl prints for a command code: "BUILT_IN_FUNC_..." for the
// listed codes, "BF_<n>" for the run (its caller names the setting), ""
// for a code outside the code space.
const char* FmCommandBaseName(WORD code);
// The library's short name ("ui", "exc", "gr").
const char* FmLibraryName(int lib);
