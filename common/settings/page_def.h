// Pages and controls of the dialog framework: the static rows every context
// copies, and the records that give single controls extra parameters.
//
// The static rows are generated from tools/tables/pages.txt into
// common/settings/page_tables.inc (docs/dialog-tables.md); never edit that
// file by hand. A context holds its own copy of the page table and of every
// control array (the context build); the run-time fields below live only in
// that copy.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/table_ref.h"
#include "zplat/zplat.h"

struct ContextItem;
struct OptionNode;

// Page flags.
inline constexpr WORD kPageDocument = 0x1;      // a page of the document sheet
inline constexpr WORD kPageDevice = 0x2;        // a page of the device sheet
inline constexpr WORD kPageDialog = 0x4;        // opened by a control or a feature module
inline constexpr WORD kPageMainDocument = 0x10; // one of the four main document pages
inline constexpr WORD kPageNestedSheet = 0x20;  // a page of a nested property sheet
inline constexpr WORD kPageFileOpen = 0x100;
inline constexpr WORD kPageSettingsFile = 0x200;
inline constexpr WORD kPageFileReference = 0x400;
inline constexpr WORD kPageRpoSave = 0x800;
inline constexpr WORD kPageRpoReference = 0x1000;
inline constexpr WORD kPageFileSave = 0x2000;
inline constexpr WORD kPageRcmFilter = 0x4000;
inline constexpr WORD kPageFileOther = 0x8000;
// Every file-dialog kind: run as a common file dialog, never ended with EndDialog.
inline constexpr WORD kPageFileDialogs = 0xBF00;

// Control flags (ControlDef::flags).
inline constexpr DWORD kCtlLengthInDisplayUnit = 0x80000000;  // a length in 1200-dpi dots
inline constexpr DWORD kCtlHiddenFunctionTarget = 0x20000000;
inline constexpr DWORD kCtlValuePictures = 0x8000000;   // the image list draws value pictures
inline constexpr DWORD kCtlNoRuleReinit = 0x4000000;    // not re-initialised on rule changes
inline constexpr DWORD kCtlPresetSave = 0x2000000;      // a click is the save-preset command
inline constexpr DWORD kCtlKeepBlanks = 0x800000;       // leading and trailing blanks are kept
inline constexpr DWORD kCtlFileNameEdit = 0x400000;     // text limited to 260 characters
inline constexpr DWORD kCtlNoArrowStep = 0x200000;
// ControlDef::marks bit 0: a disabled control shows the lock icon and string.
inline constexpr DWORD kCtlMarkLockIcon = 0x1;

// KindData: extra parameters of one control. Every record starts with its
// u16 type; a reader asks for a type (CtlGetKindData) and gets null when the
// control's record is of another type. The records are fixed layouts:
//
//   type 1 (KindDataSample, 18 bytes)  picture sample: type, 0, 0, six
//          entries naming settings (control ids in the static record; the
//          initialiser turns them into setting ids)
//   type 3 (KindDataBar, 8 bytes)      type, line step, page step,
//          background bitmap id
//   type 4 (KindDataStatus, 48 bytes)  offset size field
//                                      0      2    type
//                                      2      2    0
//                                      4      4    refuse flag
//                                      8      2    unavailable-mark bitmap id
//                                      10     14   0
//                                      24     2    row count
//                                      26     2    10
//                                      28     12   0
//                                      40     8    rows: the settings summary's
//                                                  SummaryRow list of a text
//                                                  control (tools/tables/
//                                                  summary_lists.txt), else null
//   type 5 (KindDataStep, 16 bytes)    type, count, 0, 0, pointer to `count`
//          24-byte entries {u16 control id at 0; i16 step at 16}
//   type 6 (KindDataTabs, 16 bytes)    type, tab count, 0, 0, pointer to the tab rows
//   type 8 (KindDataPreview, 30 bytes) type, 14 entries naming settings
//          (symbol numbers in the static record)
//   type 9 (KindDataButtonLabel, 10 bytes) type, first string id, second
//          string id, 0, underline flag
//   type 349 (KindDataSettingList, 192 bytes) 96 setting ids; the first, 349,
//          is also the type word
struct KindDataSample {
  WORD type;  // 1
  WORD zero[2];
  WORD entries[6];
};
static_assert(sizeof(KindDataSample) == 18);

struct KindDataBar {
  WORD type;  // 3
  WORD lineStep;
  WORD pageStep;
  WORD backgroundBitmap;
};
static_assert(sizeof(KindDataBar) == 8);

struct KindDataStatus {
  WORD type;  // 4
  WORD zero0;
  DWORD refuse;
  WORD unavailableBitmap;
  BYTE zero1[14];
  WORD rowCount;
  WORD ten;
  BYTE zero2[12];
  const void* rows;
};
static_assert(sizeof(KindDataStatus) == 48 && offsetof(KindDataStatus, rowCount) == 24 &&
              offsetof(KindDataStatus, rows) == 40);

// One line of a settings summary (a type-4 record's rows): the label's
// string id, then the settings by symbol. A row with both symbols shows the
// value setting while the switch setting's model value is 1, else the
// switch's own text; a row with no symbol is a heading.
struct SummaryRow {
  WORD label;
  WORD switchSymbol;  // 0: none
  WORD valueSymbol;   // 0: none
};
static_assert(sizeof(SummaryRow) == 6);

struct KindDataStepEntry {
  WORD controlId;
  BYTE zero0[14];
  SHORT step;
  BYTE zero1[6];
};
static_assert(sizeof(KindDataStepEntry) == 24 && offsetof(KindDataStepEntry, step) == 16);

struct KindDataStep {
  WORD type;  // 5
  WORD count;
  const KindDataStepEntry* entries;
};
static_assert(sizeof(KindDataStep) == 16 && offsetof(KindDataStep, entries) == 8);

struct KindDataTabs {
  WORD type;  // 6
  SHORT count;
  const void* rows;
};
static_assert(sizeof(KindDataTabs) == 16);

struct KindDataPreview {
  WORD type;  // 8
  WORD entries[14];
};
static_assert(sizeof(KindDataPreview) == 30);

struct KindDataButtonLabel {
  WORD type;  // 9
  WORD firstString;
  WORD secondString;
  WORD zero;
  WORD underline;
};
static_assert(sizeof(KindDataButtonLabel) == 10);

struct KindDataSettingList {
  WORD ids[96];  // ids[0] == 349 is also the type
};
static_assert(sizeof(KindDataSettingList) == 192);

// The type word of a KindData record (its first u16); 0 for null.
inline WORD KindDataType(const void* record) {
  WORD type = 0;
  if (record) __builtin_memcpy(&type, record, sizeof type);
  return type;
}

// One control of a page, fields in table order.
struct ControlDef {
  WORD symbol;           // symbol-table row: the setting and the option node's feature key
  WORD controlId;        // control id in the page's dialog template
  WORD kind;             // row of the control-kind table
  WORD alternateId;      // the control id after first initialisation when 0
  WORD helpId;           // help topic, 0 none
  WORD tooltipId;        // string id of the tooltip, 0 the kind's default
  WORD restrictionId;    // string id shown when a restricted value is chosen
  WORD linkedId;         // partner control on the same page
  WORD reserved;
  WORD postCommand;      // command run after the value changed
  OptionNode* node;      // run time: the model's option node
  ContextItem* item;     // run time: the setting the control shows
  WNDPROC oldProc;       // run time: the procedure subclassing replaced
  const void* kindData;  // KindData record or null
  DWORD flags;
  WORD state;            // run time: bits 0-1 hidden, 2-3 enable state
  HWND window;           // run time
  DWORD marks;           // run time marks (kCtlMarkLockIcon)
  WORD lockStringId;     // string id of the lock label
  WORD lockItemId;       // setting id of the administrator lock bit
};

// One page or dialog, fields in table order.
struct PageDef {
  WORD pageId;           // also the dialog template id
  WORD symbol;           // "ZLD_IDD_" row of the symbol table
  WORD flags;            // kPage... flags
  const char* name;      // the page's symbol name, "ZLD_IDD_..." (ANSI)
  WORD helpId;           // help topic, 0 none
  ControlDef* controls;  // a context's own copy after the build
  WORD reserved;
  SHORT controlCount;
  HWND window;           // run time: the page's dialog window while it exists
  DWORD modalOpen;       // run time: 1 while the page runs as a modal dialog
};

// The control-kind table's row count and the kinds in table order.
inline constexpr int kControlKindCount = 34;

// One entry of a re-initialisation list, ended by page id 0.
struct ReinitEntry {
  WORD pageId;
  WORD controlId;
};

// The generated static tables (page_tables.cpp): the 80 pages with their
// control arrays, and the fixed re-initialisation lists.
const PageDef* PageSharedTable(WORD* count);
extern const ReinitEntry kReinitTrayChoices[];
extern const ReinitEntry kReinitPaperSizeChoices[];
extern const ReinitEntry kReinitOutputChoices[];
extern const ReinitEntry kReinitEditSamples[];
extern const ReinitEntry kReinitPresetChoices[];

// The static page table this library builds its contexts from; zeltgr has
// none (count 0). Each library links its own.
const PageDef* PageStaticTable(WORD* count);
