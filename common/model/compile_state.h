// The working record of one compilation of a model description.
//
// Contract for the statement handlers:
// - One CompileState per compilation, made by MdlNewCompileState and freed
//   whole by MdlFreeCompileState. Every compile record (nodes, values,
//   texts, rule records, registry entries) comes from the state's arena
//   through MdlAlloc / MdlAllocText and is never freed one by one: the arena
//   goes at once with the state, so records shared by variants and Identity
//   features can never be freed twice.
// - An allocation that fails sets the sticky `outOfMemory` flag; the compile
//   then gives no image, whatever later statements do. A handler that gets
//   NULL from MdlAlloc just returns 0.
// - The header buffer (kModelHeaderSize bytes, zero-filled) becomes the
//   image header. During compilation its slots hold compile-time addresses:
//   read and write them with MdlHeaderGetPointer / MdlHeaderSetPointer (the
//   buffer is bytes; never cast into it). MdlOptionSlotOffset gives the slot
//   of an option id.
// - The open feature (name, key, variant or aliased key) is set by "OpenUI"
//   and cleared by "CloseUI"; the compile loop closes a feature still open
//   at the end of the text through MdlHandleCloseUI.
// - The six name registries live here (never process-wide); their entries
//   come from the arena.
// - `lint` (NULL: no diagnostics) receives one note per refused or dropped
//   statement; MdlLintNote formats one. Notes never change a result and use
//   no driver allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zplat/zplat.h"

// ---- Header buffer --------------------------------------------------------
// Offsets of the image header (the image layout fixes all of them).
constexpr uint32_t kModelHeaderSize = 16288;
constexpr uint32_t kHdrFileVersion = 0;       // 32 bytes: UTF-16, at most 14 characters and a NUL
constexpr uint32_t kHdrFileVersionUnits = 15;  // units the FileVersion conversion may fill
constexpr uint32_t kHdrTotalSize = 32;        // u32
constexpr uint32_t kHdrNodeList = 40;         // first OptionNode
constexpr uint32_t kHdrSlotsLow = 48;         // option ids 1-716
constexpr uint32_t kHdrSlotsHigh = 5776;      // option ids 10001-10434
constexpr uint32_t kHdrSlotsMid = 9248;       // option ids 717-1585
constexpr uint32_t kHdrUiResDllName = 16200;  // UTF-16 text
constexpr uint32_t kHdrExcDepDllName = 16208; // UTF-16 text
constexpr uint32_t kHdrJobStart = 16216;      // CommandBlock
constexpr uint32_t kHdrJobEnd = 16224;
constexpr uint32_t kHdrDocReset = 16232;
constexpr uint32_t kHdrPageStart = 16240;
constexpr uint32_t kHdrPageEnd = 16248;
constexpr uint32_t kHdrDeviceFonts = 16256;     // font list
constexpr uint32_t kHdrFontCartridge = 16264;   // font list
constexpr uint32_t kHdrRuleNodes = 16272;       // first RuleNode
constexpr uint32_t kHdrDeviceFontCount = 16280; // u32
constexpr uint32_t kHdrCartridgeCount = 16284;  // u32
static_assert(kHdrSlotsLow + 8 * 716 == kHdrSlotsHigh);
static_assert(kHdrSlotsHigh + 8 * 434 == kHdrSlotsMid);
static_assert(kHdrSlotsMid + 8 * 869 == kHdrUiResDllName);
static_assert(kHdrCartridgeCount + 4 == kModelHeaderSize);

// The header slot of an option id: 48 + 8 (n - 1) for 1-716, 5,776 +
// 8 (n - 10001) for 10001-10434, 9,248 + 8 (n - 717) for 717-1585.
// Returns the slot's offset, 0 for an id without a slot.
// Inline: the load's fast path asks it once per node.
inline uint32_t MdlOptionSlotOffset(uint32_t optionId) {
  if (optionId >= 1 && optionId <= 716) return kHdrSlotsLow + 8 * (optionId - 1);
  if (optionId >= 717 && optionId <= 1585) return kHdrSlotsMid + 8 * (optionId - 717);
  if (optionId >= 10001 && optionId <= 10434) return kHdrSlotsHigh + 8 * (optionId - 10001);
  return 0;
}

// ---- Records owned by other statement kinds ---------------------------------
// Defined by the handlers that build them; the state only holds list heads.
struct OptionNode;
struct CommandStringRecord;
struct JudgeRecord;
struct RuleStatementRecord;  // Item, Action, Transact, AlertAction, Alert statements
struct RuleNode;
struct RuleCell;

// ---- Arena ----------------------------------------------------------------
// One chain of blocks; bump allocation, 8-byte aligned. Blocks come
// unfilled and each request is zero-filled as it is handed out, so no byte
// is written twice before a handler fills it. Freed whole with the state.
struct MdlArenaBlock;
struct MdlArena {
  MdlArenaBlock* blocks;  // newest first
  uint64_t bytesUsed;     // handed out, for the benchmark and the lint
  size_t nextBlockBytes;  // size of the next block: doubles up to a bound
};

// ---- Key index --------------------------------------------------------------
// The first record entered under each 32-bit key: open addressing over a
// power-of-two table from the arena, grown at three-quarter load. A compile finds
// features, variants and judges by key through these, never by walking a
// list from its head.
struct MdlIndexSlot {
  uint32_t key;
  uint32_t reserved;
  void* record;  // NULL: an empty slot
};
struct MdlKeyIndex {
  MdlIndexSlot* slots;
  uint32_t capacity;  // 0 or a power of two
  uint32_t count;
};

// ---- Name registries --------------------------------------------------------
// One list per named rule kind, in this order.
enum MdlRegistryKind {
  kRegJudges = 0,
  kRegItems = 1,
  kRegActions = 2,
  kRegTransacts = 3,
  kRegAlertActions = 4,
  kRegAlerts = 5,
  kRegistryCount = 6,
};

// One registered name: {next; name (its text, right behind the entry in the
// arena); i32 number}. The list keeps every registration in statement order.
struct NameEntry {
  NameEntry* next;
  char* name;
  int32_t number;
};

// One slot of a registry's name table: the first registration of a name,
// its number, and the name itself where it is short. A compile registers
// thousands of judges and looks each name up again and again, most often a
// name the cache no longer holds: a name of up to 8 bytes is matched within
// its slot (one memory access), a longer one through its text.
constexpr uint32_t kRegistryInlineBytes = 8;
struct MdlNameSlot {
  uint32_t key;    // the name's hash, its low byte replaced by its length (at most 255); 0: an empty slot
  int32_t number;
  union {
    char text[kRegistryInlineBytes];  // length <= 8: the name, zero after its end
    const char* name;                 // longer: the entry's text
  };
};
static_assert(sizeof(MdlNameSlot) == 16);
// Slots of a registry's first table; the table doubles whenever it would
// be more than three quarters full.
constexpr uint32_t kRegistryFirstSlots = 64;

// ---- Diagnostics -------------------------------------------------------------
// Receives one note: the line of the statement (1-based) and why it was
// refused or dropped. The text is valid during the call only.
typedef void (*MdlLintNoteFn)(void* context, uint32_t line, const char* message);
struct MdlLintSink {
  MdlLintNoteFn note;
  void* context;
};

// ---- The compile state -------------------------------------------------------
struct CompileState {
  BYTE* header;             // kModelHeaderSize bytes, zero-filled
  char* openName;           // open feature's name (arena copy); NULL: none open
  int16_t openKey;          // open feature's key
  int16_t openVariant;      // its variant, or the aliased key of an Identity feature
  int32_t keywordCache;     // one more than the keyword row used last; 0: none
  // The eight list heads, in statement order of each list.
  CommandStringRecord* commandStrings;
  JudgeRecord* judges;
  JudgeRecord* judgeTail;   // last judge of the list, and the cells of all of them:
  uint64_t judgeCells;      //   appending and the size cap cost no walk
  RuleStatementRecord* items;
  RuleStatementRecord* actions;
  RuleStatementRecord* transacts;
  RuleStatementRecord* alertActions;
  RuleStatementRecord* alerts;
  RuleNode* exclusives;
  // Where the lists end, so that appending costs no walk: each points at
  // the last record appended (NULL: start from the head). Appending still
  // steps on to the real end, so a tail behind it is only slower.
  OptionNode* nodeTail;
  CommandStringRecord* commandStringTail;
  RuleStatementRecord* statementTails[5];  // items, actions, transacts, alert actions, alerts
  RuleNode* exclusiveTail;
  // The open feature's nodes, found once by "OpenUI": the first node of its
  // key, and the first of its key and variant (NULL: no feature open).
  OptionNode* openFirstNode;
  OptionNode* openVariantNode;
  // The first node of each feature key, of each key and variant (key in the
  // high 16 bits), and the first judge of each number.
  MdlKeyIndex nodesByKey;
  MdlKeyIndex nodesByVariant;
  MdlKeyIndex judgesByNumber;
  // The name registries of this compilation (kRegJudges ... kRegAlerts).
  NameEntry* registries[kRegistryCount];
  NameEntry* registryTails[kRegistryCount];    // last entry of each list
  MdlNameSlot* registrySlots[kRegistryCount];  // name table of each, from the arena
  uint32_t registryCapacity[kRegistryCount];   // its slots: 0 or a power of two
  uint32_t registryNames[kRegistryCount];      // distinct names in it
  MdlArena arena;
  RuleCell* scratchCells;        // a judge program being built (SysAllocUnfilled; freed with the state)
  uint32_t scratchCellCapacity;  // cells it holds
  int outOfMemory;          // sticky: an allocation failed; the compile gives no image
  int useKeywordCache;      // 1 (default): remember the last keyword row; 0: tests only
  uint32_t line;            // line of the statement being handled (1-based)
  uint32_t openDefaultLine; // line of the open feature's Default statement, 0 for none
  uint32_t lintNotes;       // notes sent so far
  MdlLintSink* lint;        // NULL: no diagnostics
};

// A new zeroed state with its zeroed header buffer and the keyword cache on;
// NULL when memory is short (nothing left allocated).
CompileState* MdlNewCompileState(void);
// Frees the state, its arena (every compile record) and its header buffer.
// NULL is ignored.
void MdlFreeCompileState(CompileState* state);

// A new zero-filled block of `bytes` from the state's arena, 8-byte aligned.
// Returns NULL and sets state->outOfMemory when memory is short (also for a
// request above 1 GB).
void* MdlAlloc(CompileState* state, size_t bytes);
// An arena copy of `length` bytes of `text` with a NUL after them; NULL and
// outOfMemory set when memory is short. `text` may be NULL when length is 0.
char* MdlAllocText(CompileState* state, const char* text, size_t length);

// The record entered first under `key`, or NULL.
void* MdlIndexFind(const MdlKeyIndex* index, uint32_t key);
// Enters `record` under `key` unless the key has one already (the first
// stays). Returns 1, or 0 with state->outOfMemory set when the table
// cannot grow.
int MdlIndexAddFirst(CompileState* state, MdlKeyIndex* index, uint32_t key, void* record);

// Empties the six registry heads (reading begins).
//   state  in-out
void MdlClearNameRegistries(CompileState* state);
// Drops every registry entry and empties the heads (reading ends). The
// entries' memory is the arena's and goes with the state.
void MdlFreeNameRegistries(CompileState* state);

// Header slot access (8-byte little-endian slots holding addresses while
// compiling). Offsets past the header read NULL and write nothing.
void* MdlHeaderGetPointer(const CompileState* state, uint32_t offset);
void MdlHeaderSetPointer(CompileState* state, uint32_t offset, const void* pointer);
uint32_t MdlHeaderGetU32(const CompileState* state, uint32_t offset);
void MdlHeaderSetU32(CompileState* state, uint32_t offset, uint32_t value);

// Sends one diagnostic for the statement being handled (state->line) to the
// lint sink; nothing when there is none. `message` is plain text.
void MdlLintNote(CompileState* state, const char* message);
// The same with a printf-style format (Windows conversions, zplat/fmt.h).
template <class... A>
void MdlLintf(CompileState* state, const char* format, const A&... args) {
  if (!state || !state->lint || !state->lint->note) return;
  char text[256];
  _snprintf(text, sizeof(text) - 1, format, args...);
  text[sizeof(text) - 1] = 0;
  MdlLintNote(state, text);
}
