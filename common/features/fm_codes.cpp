// The tables made from fm_codes.def, and the lookups over them. Every answer
// set is worked out at compile time, so a filter's test is one load.
#include "features/fm_codes.h"

#include <array>
#include <initializer_list>
#include <type_traits>

#include "features/feature_module.h"

namespace {

// Sets bit r for each row r, so RowBits({2, 4}) gives 0x14. An empty list gives 0, an event that
// no row answers.
constexpr uint16_t RowBits(std::initializer_list<int> rows) {
  uint16_t bits = 0;
  for (int r : rows) bits = static_cast<uint16_t>(bits | (1u << r));
  return bits;
}

// An empty struct still has a size of at least 1 in C++, so FmNoRecord needs its own branch to
// report 0.
template <class Record>
constexpr uint32_t RecordBytes() {
  if constexpr (std::is_same_v<Record, FmNoRecord>)
    return 0;
  else
    return sizeof(Record);
}

#define FM_ROWS(...) RowBits({__VA_ARGS__})
// The row column is pasted onto ZELT_FM_ROW_, so only FW, NONE and 0 to 9 compile there.
#define ZELT_FM_ROW_FW kFmRowFramework
#define ZELT_FM_ROW_NONE kFmRowNone
#define ZELT_FM_ROW_0 0
#define ZELT_FM_ROW_1 1
#define ZELT_FM_ROW_2 2
#define ZELT_FM_ROW_3 3
#define ZELT_FM_ROW_4 4
#define ZELT_FM_ROW_5 5
#define ZELT_FM_ROW_6 6
#define ZELT_FM_ROW_7 7
#define ZELT_FM_ROW_8 8
#define ZELT_FM_ROW_9 9
#define ZELT_FM_LIBS_NO kFmLibsNone
#define ZELT_FM_LIBS_UI kFmLibsUi
#define ZELT_FM_LIBS_ALL kFmLibsAll

constexpr FmCommandRow kCommands[] = {
#define ZELT_FM_CODE_COMMAND(code, NAME, row, libs) {code, code, #NAME, ZELT_FM_ROW_##row, ZELT_FM_LIBS_##libs},
#define ZELT_FM_CODE_RUN(first, last, PREFIX, row, libs) \
  {first, last, #PREFIX, ZELT_FM_ROW_##row, ZELT_FM_LIBS_##libs},
#include "features/fm_codes.def"
};

// The last three columns fill rows[] by position, so their order must stay that of FmLibrary.
constexpr FmEventRow kEvents[] = {
#define ZELT_FM_CODE_EVENT(code, Name, Record, ui, exc, gr) {code, #Name, #Record, RecordBytes<Record>(), {ui, exc, gr}},
#include "features/fm_codes.def"
};

// The source must stand in ascending code order without overlaps, and every
// owning row must be a table row: checked here, at compile time.
constexpr bool CommandsInOrder() {
  for (size_t i = 0; i < std::size(kCommands); ++i) {
    const FmCommandRow& c = kCommands[i];
    if (c.first > c.last) return false;
    // Equality fails too, so a duplicate code is refused. Each code then has one row at most, and
    // FmFindCommand may stop at its first match.
    if (i > 0 && kCommands[i - 1].last >= c.first) return false;
    if (c.row >= kFmRows || c.row < kFmRowFramework) return false;
    // Without this, a framework row with a library bit would make FmCommandAnswerRow return -2
    // instead of -1.
    if (c.row < 0 && c.libs != kFmLibsNone) return false;
  }
  return true;
}
static_assert(CommandsInOrder(), "fm_codes.def: command rows out of order, overlapping or owned by no row");
constexpr bool EventsInOrder() {
  for (size_t i = 1; i < std::size(kEvents); ++i)
    if (kEvents[i - 1].code >= kEvents[i].code) return false;
  // RowEvents holds 128 bits. Code 128 would fall on bit 0 of the high word, which belongs to code
  // 64.
  return kEvents[std::size(kEvents) - 1].code < 128;
}
static_assert(EventsInOrder(), "fm_codes.def: event rows out of order or above 127");

constexpr size_t CodeCount() {
  size_t n = 0;
  // Both ends count: 10000 to 11993 gives 1,994.
  for (const FmCommandRow& c : kCommands) n += size_t{c.last} - c.first + 1;
  return n;
}
// 4 framework codes, 25 colour codes 100-124, 6 custom-size codes, 250,
// 32 codes 300-331, 900, 901 and the 1,994 lock-restore codes.
static_assert(CodeCount() == 2064);

// The owning row of every code below the run, and the libraries answering
// it: one load per question.
constexpr WORD kLowCodes = 902;
struct LowCode {
  int8_t row;
  uint8_t libs;
};
// Spreads each command row over its codes. The bound on kLowCodes keeps the lock-restore run,
// which starts far above it, from writing past the array.
constexpr std::array<LowCode, kLowCodes> MakeLowCodes() {
  std::array<LowCode, kLowCodes> t{};
  for (LowCode& l : t) l = {kFmRowNone, kFmLibsNone};
  for (const FmCommandRow& c : kCommands)
    for (uint32_t code = c.first; code <= c.last && code < kLowCodes; ++code) t[code] = {c.row, c.libs};
  return t;
}
constexpr std::array<LowCode, kLowCodes> kLow = MakeLowCodes();
// FmCommandAnswerRow looks only in kLow and in this last row. A new code between 902 and the run
// therefore needs a larger kLowCodes, or no row would answer it.
constexpr const FmCommandRow& kRun = kCommands[std::size(kCommands) - 1];
static_assert(kRun.first == kFmCommandLockFirst && kRun.last == kFmCommandLockLast);

// Per library and row, the events answered as a 128-bit set and as a take
// mask.
struct RowEvents {
  uint64_t low, high;  // codes 0-63, 64-127
  uint64_t takes;
};
// Turns the table from rows per event into events per library and row. Event 67, for example, sets
// bit 3 of the high word, as 67 & 63 is 3.
constexpr std::array<std::array<RowEvents, kFmRows>, kFmLibraries> MakeRowEvents() {
  std::array<std::array<RowEvents, kFmRows>, kFmLibraries> t{};
  for (const FmEventRow& e : kEvents)
    for (int lib = 0; lib < kFmLibraries; ++lib)
      for (int row = 0; row < kFmRows; ++row) {
        if (!(e.rows[lib] & (1u << row))) continue;
        RowEvents& r = t[lib][row];
        (e.code < 64 ? r.low : r.high) |= uint64_t{1} << (e.code & 63u);
        r.takes |= FmTakeBit(e.code);
      }
  return t;
}
constexpr auto kRowEvents = MakeRowEvents();

}  // namespace

const FmCommandRow* FmCommandRows(size_t* count) {
  if (count) *count = std::size(kCommands);
  return kCommands;
}

const FmEventRow* FmEventRows(size_t* count) {
  if (count) *count = std::size(kEvents);
  return kEvents;
}

size_t FmCommandCodeCount(void) { return CodeCount(); }

// Any code of the run finds the same row, so 10500 returns the one whose first is 10000.
const FmCommandRow* FmFindCommand(WORD code) {
  for (const FmCommandRow& c : kCommands)
    if (code >= c.first && code <= c.last) return &c;
  return nullptr;
}

const FmEventRow* FmFindEvent(DWORD code) {
  for (const FmEventRow& e : kEvents)
    if (e.code == code) return &e;
  return nullptr;
}

int FmCommandAnswerRow(int lib, WORD code) {
  if (lib < 0 || lib >= kFmLibraries) return -1;
  // This default stands for codes between the low table and the run, and for those above the run.
  LowCode l{kFmRowNone, kFmLibsNone};
  if (code < kLowCodes)
    l = kLow[code];
  else if (code >= kRun.first && code <= kRun.last)
    l = {kRun.row, kRun.libs};
  // A row owned by 3 with kFmLibsUi gives 3 for kFmLibUi and -1 for the other two libraries.
  return (l.libs & (1u << lib)) ? l.row : -1;
}

// The test for a negative row comes first because -1 also means no answer, and would otherwise
// match every unanswered code.
bool FmRowAnswersCommand(int lib, int row, WORD code) { return row >= 0 && FmCommandAnswerRow(lib, code) == row; }

bool FmRowAnswersEvent(int lib, int row, DWORD code) {
  // The bound on code matters as much as the two indexes: the masked shift below would fold a
  // larger code onto a valid bit.
  if (lib < 0 || lib >= kFmLibraries || row < 0 || row >= kFmRows || code >= 128) return false;
  const RowEvents& r = kRowEvents[static_cast<size_t>(lib)][static_cast<size_t>(row)];
  return ((code < 64 ? r.low : r.high) >> (code & 63u)) & 1u;
}

uint64_t FmRowEventTakes(int lib, int row) {
  if (lib < 0 || lib >= kFmLibraries || row < 0 || row >= kFmRows) return 0;
  return kRowEvents[static_cast<size_t>(lib)][static_cast<size_t>(row)].takes;
}

// All codes of the run share one row and so get the same prefix, without a number.
const char* FmCommandBaseName(WORD code) {
  const FmCommandRow* c = FmFindCommand(code);
  return c ? c->name : "";
}

const char* FmLibraryName(int lib) {
  switch (lib) {
    case kFmLibUi:
      return "ui";
    case kFmLibExc:
      return "exc";
    case kFmLibGr:
      return "gr";
    default:
      return "";
  }
}
