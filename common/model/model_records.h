// The compile records of a model description: features, their values and
// parameters, command groups, font lists and the rule records.
//
// Every record has the field order and the 64-bit field widths of its image
// record, so a record's size here is the size it takes in the image and the
// image builder can size a section by walking these records alone. While
// compiling, pointer fields hold arena addresses and reference fields
// (uint64_t) hold numbers: for a "Kind" reference written with digits the
// kind code in bits 16-23 and the number in the low 16 bits, for a
// registered name the plain number, 0 for none. In the image the same fields
// hold offsets, and addresses once it is relocated.
//
// All records come from the CompileState's arena (MdlAlloc) and are never
// freed one by one. Records shared by a variant or an Identity feature with
// the feature they derive from are therefore safe to reach from both.
#pragma once

#include <cstddef>
#include <cstdint>

#include "model/compile_state.h"
#include "zplat/zplat.h"

// ---- Type flags ---------------------------------------------------------------
constexpr uint16_t kUiPickOne = 0x1;
constexpr uint16_t kUiPickMany = 0x2;
constexpr uint16_t kUiBoolean = 0x4;
constexpr uint16_t kUiNumeric = 0x8;
constexpr uint16_t kUiString = 0x10;
constexpr uint16_t kUiPickPage = 0x101;
constexpr uint16_t kUiPickSlot = 0x201;
constexpr uint16_t kUiFontTbl = 0x401;
constexpr uint16_t kUiIdentity = 0x1000;
constexpr uint16_t kUiTypeUnknown = 0x2000;
constexpr uint16_t kUiModifiers = kUiIdentity | kUiTypeUnknown;

// The value kind of type flags: the flags without the two modifiers.
inline uint16_t MdlValueKind(uint16_t typeFlags) { return static_cast<uint16_t>(typeFlags & ~kUiModifiers); }
// 1 for a list type (PickOne or PickMany bit set), else 0.
inline int MdlIsListType(uint16_t typeFlags) { return (typeFlags & (kUiPickOne | kUiPickMany)) ? 1 : 0; }

// ---- Option records -----------------------------------------------------------
// OptionCommand block, 16 bytes: 0 prefix text; 8 suffix text.
struct OptionCommand {
  char* prefix;
  char* suffix;
};
static_assert(sizeof(OptionCommand) == 16);

// PageAreaEntry, 40 bytes: 0 next; 8 u16 resolution; 10 u16 orientation;
// 12 i16 condition feature key (0 none); 14 i16 condition value; 16 x offset;
// 20 y offset; 24 width; 28 height; 32 paper width; 36 paper length (i32,
// dots at the entry's resolution).
struct PageAreaEntry {
  PageAreaEntry* next;
  uint16_t resolution;
  uint16_t orientation;
  int16_t conditionKey;
  int16_t conditionValue;
  int32_t xOffset;
  int32_t yOffset;
  int32_t width;
  int32_t height;
  int32_t paperWidth;
  int32_t paperLength;
};
static_assert(sizeof(PageAreaEntry) == 40 && offsetof(PageAreaEntry, xOffset) == 16);

// OptionValue of PickOne, PickMany and every list kind without more fields,
// 24 bytes: 0 next; 8 u64 value id; 16 command text.
struct OptionValue {
  OptionValue* next;
  uint64_t valueId;
  char* command;
};
static_assert(sizeof(OptionValue) == 24);

// PickPage value, 40 bytes: 24 i32 paper width; 28 i32 paper length (tenths
// of a millimetre); 32 first PageAreaEntry.
struct PageValue {
  OptionValue base;
  int32_t paperWidth;
  int32_t paperLength;
  PageAreaEntry* areas;
};
static_assert(sizeof(PageValue) == 40 && offsetof(PageValue, areas) == 32);

// PickSlot value, 40 bytes: 24 i32 count; 28 zero; 32 array of count u16
// paper value ids.
struct SlotValue {
  OptionValue base;
  int32_t count;
  int32_t zero;
  uint16_t* papers;
};
static_assert(sizeof(SlotValue) == 40 && offsetof(SlotValue, papers) == 32);

// FontTbl value, 48 bytes: 24 i32 count; 28 zero; 32 array of count
// TrueType face texts; 40 array of count device font texts.
struct FontTblValue {
  OptionValue base;
  int32_t count;
  int32_t zero;
  char** faces;
  char** deviceFonts;
};
static_assert(sizeof(FontTblValue) == 48 && offsetof(FontTblValue, deviceFonts) == 40);

// Boolean block, 24 bytes: 0 i64 default (1 True, 0 False); 8 True command;
// 16 False command.
struct BooleanBlock {
  int64_t defaultValue;
  char* trueCommand;
  char* falseCommand;
};
static_assert(sizeof(BooleanBlock) == 24);

// Numeric block, 24 bytes: 0 lead number; 2 list number 1; 4 list number 5;
// 6 list number 6; 8 multiplier; 10 divisor (i16 each); 12 default;
// 16 minimum; 20 maximum (i32 each).
struct NumericBlock {
  int16_t lead;
  int16_t list1;
  int16_t list5;
  int16_t list6;
  int16_t multiplier;
  int16_t divisor;
  int32_t defaultValue;
  int32_t minimum;
  int32_t maximum;
};
static_assert(sizeof(NumericBlock) == 24 && offsetof(NumericBlock, defaultValue) == 12);

// String block, 8 bytes: 0 default value id; 2 number; 4 text kind;
// 6 display flags (i16 each).
struct StringBlock {
  int16_t defaultId;
  int16_t number;
  int16_t textKind;
  int16_t displayFlags;
};
static_assert(sizeof(StringBlock) == 8);

// OptionNode, 48 bytes: 0 next; 8 OptionCommand block; 16 RuleNode of the
// feature; 24 value list or parameter block (by value kind); 32 i16 feature
// key; 34 i16 variant or aliased key; 36 u16 option id; 38 u16 type flags;
// 40 i16 default (a value id while the feature is open, an index into the
// value list of a list type once it is closed); 42 zero.
struct OptionNode {
  OptionNode* next;
  OptionCommand* command;
  RuleNode* rules;
  void* values;  // OptionValue* (list kinds), BooleanBlock*, NumericBlock* or StringBlock*
  int16_t featureKey;
  int16_t variant;
  uint16_t optionId;
  uint16_t typeFlags;
  int16_t defaultValue;
  uint16_t zero[3];
};
static_assert(sizeof(OptionNode) == 48 && offsetof(OptionNode, featureKey) == 32 &&
              offsetof(OptionNode, defaultValue) == 40);

// The record size of one value of a value kind: 8 String, 40 PickPage and
// PickSlot, 48 FontTbl, 24 every other kind (the kind is the type flags
// without the two modifiers).
size_t MdlOptionValueSize(uint16_t valueKind);

// ---- Command groups -----------------------------------------------------------
enum CommandNodeKind : uint64_t {
  kCmdFeature = 1,  // the feature's command for its current setting
  kCmdString = 2,   // a numbered command string
  kCmdBlock = 3,    // a nested CommandBlock
  kCmdFonts = 4,    // the font commands
};

// CommandBlock, 24 bytes: 0 judge reference (0: no condition); 8 then-list;
// 16 else-list.
struct CommandNode;
struct CommandBlock {
  uint64_t judge;
  CommandNode* thenList;
  CommandNode* elseList;
};
static_assert(sizeof(CommandBlock) == 24);

// CommandNode head, 16 bytes: 0 next; 8 u64 kind. Kind 4 has nothing more.
struct CommandNode {
  CommandNode* next;
  uint64_t kind;
};
static_assert(sizeof(CommandNode) == 16);

// Kind 1, 24 bytes: 16 i16 feature key; 18 i16 variant; 20 zero.
struct CommandFeatureNode {
  CommandNode head;
  int16_t featureKey;
  int16_t variant;
  uint32_t zero;
};
static_assert(sizeof(CommandFeatureNode) == 24);

// Kind 2, 32 bytes: 16 u64 the command string's number while compiling (its
// length including the NUL once resolved); 24 its text (none while compiling).
struct CommandStringNode {
  CommandNode head;
  uint64_t numberOrLength;
  const char* text;
};
static_assert(sizeof(CommandStringNode) == 32);

// Kind 3, 24 bytes: 16 the nested block.
struct CommandNestNode {
  CommandNode head;
  CommandBlock* block;
};
static_assert(sizeof(CommandNestNode) == 24);

// The record size of a command node of `kind` (24, 32, 24, 16); 0 for an
// unknown kind.
size_t MdlCommandNodeSize(uint64_t kind);

// A numbered command string: {next; i32 number; i32 length in bytes
// including the NUL; text}.
struct CommandStringRecord {
  CommandStringRecord* next;
  int32_t number;
  int32_t length;
  char* text;
};

// ModelFontEntry, 16 bytes: 0 i32 id; 4 zero; 8 name. A font list is an
// array of entry pointers, its count in the header.
struct ModelFontEntry {
  int32_t id;
  int32_t zero;
  char* name;
};
static_assert(sizeof(ModelFontEntry) == 16);

// ---- Rule records ---------------------------------------------------------------
// One step of a judge program in postfix order.
struct RuleCell {
  uint16_t kind;
  uint16_t value;
};
static_assert(sizeof(RuleCell) == 4);

enum RuleCellKind : uint16_t {
  kCellItem = 1,      // push the current value of item `value`
  kCellLiteral = 2,   // push `value`
  kCellOperator = 3,  // apply operator `value` (1-9); 10 ends the program
};
constexpr uint16_t kOpEnd = 10;

// Kind codes of reference words, in bits 16-23 of a reference.
constexpr uint32_t kRefJudge = 0x10000;
constexpr uint32_t kRefItem = 0x20000;
constexpr uint32_t kRefAction = 0x30000;
constexpr uint32_t kRefTransact = 0x40000;
constexpr uint32_t kRefAlert = 0x50000;
constexpr uint32_t kRefAlertAction = 0x60000;
constexpr uint32_t kRefName = 0x70000;
constexpr uint32_t kRefKindMask = 0xFF0000;

// A judge: {next; i32 number; i32 program length in bytes up to and
// including the end cell; program}. The program takes exactly `length`
// bytes in the image.
struct JudgeRecord {
  JudgeRecord* next;
  int32_t number;
  int32_t length;
  RuleCell* program;
};

// RuleItem, 40 bytes: 0 next; 8 exclusion judge (A); 16 state judge (B);
// 24 lock judge (C); 32 u16 value id; 34 zero.
struct RuleItem {
  RuleItem* next;
  uint64_t judgeA;
  uint64_t judgeB;
  uint64_t judgeC;
  uint16_t valueId;
  uint16_t zero[3];
};
static_assert(sizeof(RuleItem) == 40);

// RuleAction, 24 bytes: 0 next; 8 u16 target id; 10 u16 target kind (0 a
// setting item by option id, 1 a page by page id); 12 zero; 16 i32 value;
// 20 zero.
struct RuleAction {
  RuleAction* next;
  uint16_t targetId;
  uint16_t targetKind;
  uint32_t zero1;
  int32_t value;
  uint32_t zero2;
};
static_assert(sizeof(RuleAction) == 24 && offsetof(RuleAction, value) == 16);

// RuleTransact, 24 bytes: 0 next; 8 judge; 16 action list (an Action
// statement reference).
struct RuleTransact {
  RuleTransact* next;
  uint64_t judge;
  uint64_t actions;
};
static_assert(sizeof(RuleTransact) == 24);

// RuleAlertAction, 32 bytes: 0 next; 8 i16 feature key; 10 zero; 16
// transact list; 24 u16 page id; 26 u16 control id; 28 zero.
struct RuleAlertAction {
  RuleAlertAction* next;
  int16_t featureKey;
  uint16_t zero1[3];
  uint64_t transacts;
  uint16_t pageId;
  uint16_t controlId;
  uint32_t zero2;
};
static_assert(sizeof(RuleAlertAction) == 32 && offsetof(RuleAlertAction, pageId) == 24);

// RuleAlert, 32 bytes: 0 next; 8 judge; 16 u16 message id; 18 i16 icon;
// 20 i16 buttons; 22 i16 timing; 24 alert action list.
struct RuleAlert {
  RuleAlert* next;
  uint64_t judge;
  uint16_t messageId;
  int16_t icon;
  int16_t buttons;
  int16_t timing;
  uint64_t alertActions;
};
static_assert(sizeof(RuleAlert) == 32 && offsetof(RuleAlert, alertActions) == 24);

// RuleNode (one Exclusive group), 72 bytes: 0 next; 8 exclusion judge (A);
// 16 state judge (B); 24 item list; 32 alert list; 40 transact list 1;
// 48 transact list 2; 56 lock judge (C); 64 i16 feature key; 66 zero.
struct RuleNode {
  RuleNode* next;
  uint64_t judgeA;
  uint64_t judgeB;
  uint64_t items;
  uint64_t alerts;
  uint64_t transacts1;
  uint64_t transacts2;
  uint64_t judgeC;
  int16_t featureKey;
  uint16_t zero[3];
};
static_assert(sizeof(RuleNode) == 72 && offsetof(RuleNode, featureKey) == 64);

// The kinds of rule statements that have a statement record.
enum RuleStatementKind {
  kRuleItemStatement = 1,
  kRuleActionStatement = 2,
  kRuleTransactStatement = 3,
  kRuleAlertActionStatement = 4,
  kRuleAlertStatement = 5,
};

// An Item, Action, Transact, AlertAction or Alert statement: {next; i32
// statement number; first group record}; the groups are chained in order.
struct RuleStatementRecord {
  RuleStatementRecord* next;
  int32_t number;
  int32_t kind;  // RuleStatementKind; compile-time only
  union {
    void* first;
    RuleItem* items;
    RuleAction* actions;
    RuleTransact* transacts;
    RuleAlertAction* alertActions;
    RuleAlert* alerts;
  };
};
