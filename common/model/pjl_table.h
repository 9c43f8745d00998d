// The PJL command table: which setting each application command sets, the
// values it offers with their texts, the settings a value drags along and
// the conditions under which a value (or a printer option) is usable.
//
// The rows, value lists and chains are static, read-only data generated from
// tools/tables/pjl_commands.txt (see docs/pjl-commands.md); all three
// libraries read the same table. The layouts are fixed: the exclusion
// library walks the same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;

// One node of a setting chain. Extra-settings chains use setting and value;
// condition chains also the link: 0 "or" with the next node, 1 "and" with
// everything after it, 2 "and" inside one or-alternative.
struct PjlChainNode {
  const PjlChainNode* next;
  uint32_t link;
  uint32_t setting;  // the setting id in the low 16 bits
  int32_t value;
};
static_assert(sizeof(PjlChainNode) == 24);

enum : uint32_t { kPjlLinkOr = 0, kPjlLinkAnd = 1, kPjlLinkAndWithin = 2 };

// One value of a command.
struct PjlValueDef {
  uint64_t flags;                    // kPjlValue*
  int64_t value;                     // the setting value (compared and set as 32 bits)
  const char* text;                  // the PJL value text
  const char* altName;               // alternative command name (NULL in every entry)
  const PjlChainNode* extra;         // settings that selecting this value also sets
  const PjlChainNode* condition;     // the value is usable when it holds (NULL holds)
  const void* lines;                 // additional lines (none in any entry)
};
static_assert(sizeof(PjlValueDef) == 56);

enum : uint64_t {
  kPjlValueOff = 0x1,          // the default or off entry
  kPjlValueAlternative = 0x10  // another value written back with the same text
};

// A command's value list. The numeric rows "PAPERSCALEH" and "PAPERSCALEW"
// point at a PjlNumericRecord instead, which starts the same way with no
// entries, so a reader of the list sees none.
struct PjlValueList {
  uint32_t count;
  const PjlValueDef* entries;
};
static_assert(sizeof(PjlValueList) == 16);

struct PjlNumericRecord {
  PjlValueList list;               // {0, NULL}
  const PjlChainNode* condition;   // the only part anybody reads
};

// One command row.
struct PjlCommandDef {
  uint64_t position;               // the setting id; 743 "PUNCHHOLE", 744 "BOOKLET", 0 "FORCEFEED"
  uint64_t variantKey;             // 0 in every row
  uint64_t flags;                  // kPjlRow*
  uint64_t kind;                   // kPjlKind*
  uint64_t valueType;              // kPjlType*
  const char* name;                // the PJL variable name
  const PjlChainNode* extra;       // settings that applying any value also sets
  const PjlValueList* values;      // NULL for node-form number and string rows
  const PjlChainNode* condition;   // printer options' own condition (NULL in every row)
};
static_assert(sizeof(PjlCommandDef) == 72);

enum : uint64_t {
  kPjlRowList = 0x1,         // the row has a value list
  kPjlRowNode = 0x2,         // texts and line come from the model description
  kPjlRowTrial = 0x8,        // values are checked by setting them and resolving once
  kPjlRowForceFeed = 0x100,
  kPjlRowPunchEdge = 0x200,
  kPjlRowPunchHole = 0x400,
  kPjlRowBindingEdge = 0x800,
  kPjlRowBooklet = 0x1000,
  kPjlRowPseudo = 0x10000,
};
enum : uint64_t { kPjlKindJob = 0x1, kPjlKindOption = 0x2, kPjlKindPrinterValue = 0x4 };
enum : uint64_t { kPjlTypeList = 1, kPjlTypeTwoState = 4, kPjlTypeNumber = 8, kPjlTypeString = 16 };

struct PjlTableHeader {
  uint32_t count;                  // 48: the rows read without feature bit 23
  const PjlCommandDef* rows;       // 49 rows; the 49th ("BOOKLET") only under bit 23
};

// The table every library reads (the generated data).
const PjlTableHeader* PjlSharedTable(void);

// The table this library reads: the shared one in the three libraries; the
// test programs may put a fixture in its place.
const PjlTableHeader* PjlLibraryTable(void);

// The command table header.
const PjlTableHeader* TblValueListTable(DrvContext* ctx);
// The rows scanned: 49 with build feature bit 23, else the header count.
uint32_t TblValueListCount(DrvContext* ctx);
// The length of the value array at `entries`: the count of the table's list
// whose entries these are; 0 for any other address (NULL and the numeric
// records included).
uint32_t TblValueListLength(const PjlValueDef* entries);
