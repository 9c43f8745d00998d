// The small read-only tables that tie the driver's identifiers together:
// help topics, picture sizes and bitmaps, printer-picture hot spots,
// resolutions, installed options, tray ranges, lock-restore commands, and a
// few item lists with their single-purpose answers.
//
// Every table is a static array, never written and never freed, shared by
// all three libraries. A table ends with a terminator row whose key is 0
// (or -1 where said); lookups scan from the top, compare 16-bit keys and
// answer from the first matching row.
#pragma once

#include <cstdint>

#include "settings/tray_override_table.h"  // TblValueStringOverrides
#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;

// ---- Item lists ----------------------------------------------------------------
// 1 for the free-text items (524 rdmCopyProtectChar, 1141
// wdmAuthenticationUserName), whose empty text differs from a missing key in a
// settings file; else 0.
int ItemIsFreeText(WORD id);

// One custom-media slot: the medium's value id in the media feature and the
// three items that describe it.
struct CustomMediaSlotRow {
  WORD slot;           // 1-16
  WORD valueId;        // 13708-13723
  WORD baseMediaItem;  // wdmCustomMedia<n>Quot
  WORD nameItem;       // wdmCustomMedia<n>Name
  WORD charsetItem;    // wdmMedia<n>NameCharSet
};
// The 16 slots, ended by a zero row.
const CustomMediaSlotRow* TblCustomMediaSlots(void);
// The slot of a custom medium's value id; NULL when the id is no slot's.
const CustomMediaSlotRow* TblFindCustomMediaSlot(WORD valueId);

// ---- Lock-restore commands ---------------------------------------------------
struct LockCommandRow {
  WORD code;  // 10000-11993
  WORD item;
};
constexpr size_t kLockCommandRows = 1991;  // without the zero row
// The command table (1,991 rows in runs, ended by a zero row).
const LockCommandRow* TblLockCommandItems(void);
// The item a lock-restore command names.
//   code  in: the command code
// Returns the item identifier; 0 when no row has the code.
WORD TblFindLockCommandItem(WORD code);
// Sets the item a lock-restore command names back to its value in the
// work record's lock-default copy (ItemSetRaw semantics: change state, dirty
// flag, change classes).
//   ctx   in-out: a context with a lock-default buffer
//   code  in: the command code
// Returns 1 when the item was restored. 0, with nothing changed, for an
// unknown code, an item the context lacks, no lock-default copy, and the
// items a restore must never touch: the public record's layout fields
// dmSpecVersion, dmDriverVersion, dmSize and dmDriverExtra (items 2-5),
// whose copy in the lock default may describe another layout, and the
// variable-table items, whose value is a table the lock copy owns.
int ItemRestoreLockCommand(DrvContext* ctx, WORD code);

// ---- Help topics ------------------------------------------------------------------
struct HelpTopicRow {
  WORD helpId;
  const WCHAR* path;  // "folder/IDH_name.htm[#anchor]", relative to the help folder
};
constexpr size_t kHelpTopicRows = 464;  // without the zero row
// The help-topic table, ended by a zero id.
const HelpTopicRow* TblHelpTopics(void);
// The topic path of a help id (first row wins); NULL when the id has no row.
const WCHAR* ResFindHelpTopic(WORD helpId);

// ---- Control sizes ------------------------------------------------------------------
struct ControlSizeRow {
  WORD controlId;
  WORD width;
  WORD height;
};
// Sizes of picture and icon controls, ended by a zero id.
const ControlSizeRow* TblControlSizes(void);
// The size row of a control; NULL when the control has none.
const ControlSizeRow* TblFindControlSize(WORD controlId);

// ---- Picture bitmaps ------------------------------------------------------------------
// Placement of one bitmap of the resource libraries, 24 bytes:
//   off  field     meaning
//     0  id            bitmap id 6001-8917
//     2  secondBitmap  a bitmap drawn under or over this one (0 in every row)
//     4  x, y          i16 offset added to the drawing position
//     8  flags         ORed into the drawing flags
//    12  width, height
//    16  kind          3: background is the composition's background colour
//                      (no row here)
//    20  background    COLORREF of a kind-3 row
struct PictureBitmapRow {
  WORD id;
  WORD secondBitmap;
  int16_t x;
  int16_t y;
  DWORD flags;
  WORD width;
  WORD height;
  DWORD kind;
  DWORD background;
};
static_assert(sizeof(PictureBitmapRow) == 24);
constexpr size_t kPictureBitmapRows = 1151;  // without the zero row
// The bitmap table, ended by a zero id.
const PictureBitmapRow* TblPictureBitmaps(void);
// The row of a bitmap id; NULL when the id has none.
const PictureBitmapRow* TblFindPictureBitmap(WORD id);

// ---- Resolutions and print quality ------------------------------------------------------
struct ResolutionEntry {
  WORD code;
  WORD xdpi;
  WORD ydpi;
};
// The 18 resolution codes with their dpi, ended by a zero row.
const ResolutionEntry* TblResolutions(void);
// The row of a resolution code; NULL when the code has none.
const ResolutionEntry* TblFindResolution(WORD code);
// 0 for every context: no model forces a print quality.
int TblModelPrintQuality(DrvContext* ctx);
// Sets rdmBalanceMacro (178) for a new resolution: 17 for 200, 300, 400 and
// 600 dpi, 18 for any other. Does nothing while the resolution lock
// (rdmLock000InfoBitResolution, 10425) holds 1 or the user's own macro
// (rdmUseUserMacro, 176) is chosen.
//   dpi  in: the resolution in dots per inch
//   ctx  in-out: the context
void ItemSetBalanceMacro(DWORD dpi, DrvContext* ctx);

// ---- Adjustment ranges, N-up, region papers ------------------------------------------------
struct AdjustRangeRow {
  WORD item;
  int16_t metricMin, metricMax;
  int16_t inchMin, inchMax;
};
// The position-adjustment ranges: only the zero row in this build.
const AdjustRangeRow* TblAdjustRanges(void);

struct NupRow {
  int32_t code;
  int32_t pages;  // pages per sheet
};
// The five N-up codes (0-4 give 1, 2, 4, 9, 16 pages), followed by a row of
// code -1; codes start at 0, so the count bounds the scan.
//   count  out, optional: receives 5
const NupRow* TblNupValues(int32_t* count);

// 1 when the paper code is in the region paper list of the context's region
// (the first part for regions whose default fit paper is Letter or A4, the
// second for the others). The list is empty in this build: always 0.
int ItemIsPaperInRegionList(DrvContext* ctx, int32_t paperCode);

// ---- Installed options -------------------------------------------------------------------
struct OptionItemValue {
  DWORD item;
  DWORD value;
};
struct OptionPrerequisite {
  DWORD item;
  DWORD optionId;
};
// One row of the installed-options dialog (OptionRule). Values are model
// values (value ids; a setting without a value list: its raw value).
struct InstalledOptionRow {
  DWORD optionId;  // string id of the option's name, also its key
  DWORD item;      // installed when item == value ...
  DWORD value;
  DWORD item2;     // ... and, when item2 is not 0, item2 == value2
  DWORD value2;
  // {setting, value}: while the setting has that value the option is shown
  // disabled and cannot be switched; NULL for none.
  const OptionItemValue* condition;
  const OptionPrerequisite* prerequisites;  // needs one of these options; zero-ended, or NULL
  const OptionItemValue* firstItems;        // applied when switched on; zero-ended, or NULL
  const OptionItemValue* secondItems;       // applied when switched off; zero-ended, or NULL
  DWORD flagA;                              // reload: switching it changes the tray list
  DWORD flagB;                              // repaint: switching it changes the option list's look
};
using OptionRule = InstalledOptionRow;
// The 12 rows, ended by a zero option id.
const InstalledOptionRow* TblInstalledOptions(DWORD machineCode);
// The row of an option id; NULL when there is none.
const InstalledOptionRow* TblFindInstalledOption(DWORD optionId);
// 1 when the row's option counts as installed in the context's settings.
int TblIsOptionInstalled(DrvContext* ctx, const InstalledOptionRow* row);

// Output options and the tray values they bring.
struct OutputOptionRow {
  int16_t item;    // -1 ends the table
  int16_t tray64;  // output-tray value of kind 64; -1 none
  int16_t tray32;  // output-tray value of kind 32
};
// The 35 rows, ended by item -1.
const OutputOptionRow* TblOutputOptions(void);
// The first row whose option item is set (raw value not 0), else the
// terminator row (item -1, values 0).
const OutputOptionRow* TblFindInstalledOutputOption(DrvContext* ctx);
// 1 when a row's tray value of `kind` (32 or 64) equals `value`; 0 for any
// other kind, and for -1, which marks "no tray" in the table.
int TblIsOutputOptionTray(int32_t value, int32_t kind);

// ---- Printer-picture hot spots -------------------------------------------------------------
struct HotSpotShift {
  WORD item;  // 0 ends the list
  int32_t dx;
  int32_t dy;
};
struct HotSpotRow {
  DWORD reserved;  // 109 in every row, not read
  int32_t left, top, right, bottom;
  WORD conditionItem;  // 0 none; else the row needs the item to hold 1
  WORD value;          // 0 ends the table
  DWORD condition2Item;
  DWORD condition2Value;
  const HotSpotShift* shifts;  // NULL or zero-ended
};
// The paper-source picture's 11 spots (value selected in control 2007) and
// the output-tray picture's 4 (control 2066), each ended by a value-0 row.
//   index  ignored
const HotSpotRow* TblSourceHotSpots(int index);
const HotSpotRow* TblOutputHotSpots(int index);
// The first spot of `rows` that a click at (x, y) hits: rows whose
// conditions do not hold are skipped; the rectangle is moved by the shifts
// whose item holds 1; x must lie in [left, right) ([right, left) for a
// negative x) and y in [top, bottom).
// Returns the row, NULL for no hit or no table.
const HotSpotRow* TblHitHotSpot(DrvContext* ctx, const HotSpotRow* rows, int32_t x, int32_t y);

// ---- Tray custom-size ranges ------------------------------------------------------------------
// One range row, 40 bytes; lengths in dots at 1200 dpi.
struct TrayRangeRow {
  WORD platform;  // 1 Windows 9x, 2 Windows NT, 3 both
  WORD tray;      // raw tray value; 0 ends the table
  WORD orientation;
  WORD reserved;
  int32_t metricLengthMax, metricLengthMin, metricWidthMax, metricWidthMin;
  int32_t inchLengthMax, inchLengthMin, inchWidthMax, inchWidthMin;
};
static_assert(sizeof(TrayRangeRow) == 40);
// The 18 default rows, ended by a row of tray 0.
const TrayRangeRow* TblTrayPaperRanges(void);
// 1 when an installed tray unit takes the place of `tray`: a row of the
// override table stands for it and its condition holds (under the settings
// lock with the tray locked, rdmLockInfoLockSmallPaperTray decides).
int TblIsTraySubstituted(DrvContext* ctx, int32_t tray);

struct PaperTrayTableRow {
  WORD modelMask;
  const TrayRangeRow* table;  // NULL ends the list
};
// The per-model range tables: only the terminator in this build.
const PaperTrayTableRow* TblPaperTrayTables(void);
// The range row for a tray and orientation: the first row of `table` (the
// default table when NULL) whose tray and orientation match (signed 16-bit)
// and whose platform is 3 or `platform`. With feature bit 15 on, when the
// tray stands for a substituted tray of the override table whose condition
// holds (its condition item while the tray lock is clear,
// rdmLockInfoLockSmallPaperTray while it is set), the next matching row
// replaces the first.
//   ctx       in: the context (condition items, dmDefaultSource's value list)
//   table     in, optional: the range table
//   tray, orientation  in: raw values
//   platform  in: 1 Windows 9x family, 2 NT family
// Returns the row; NULL when there is none (also when a substitution applies
// and no second row exists).
const TrayRangeRow* TblSelectTrayRange(DrvContext* ctx, const TrayRangeRow* table, int32_t tray,
                                       int32_t orientation, WORD platform);

// ---- Identification text --------------------------------------------------------------------
// The fixed 16-hex-digit ANSI identification text of a driver type: one for
// type 0, one for every other type.
const char* TblIdentificationText(BYTE driverType);
// Fills rdmOther (10274) with the identification text of rdmDriverType (242).
//   ctx  in-out: the context
// Returns 1 when stored; 0 (nothing changed) when the context lacks either
// item or memory runs out.
int ItemSetOtherIdentification(DrvContext* ctx);

// ---- Dialog controls ------------------------------------------------------------------------
// 0 for the sub-dialogs 1020 and 1025, whose OK does not mark the property
// sheet changed; 1 for every other dialog.
int TblDialogMarksChange(WORD dialogId);

struct ItemControlRow {
  WORD item;
  WORD page;
  WORD control;
};
constexpr size_t kItemControlRows = 11;  // without the zero row
// The control that shows an item, ended by a zero row.
const ItemControlRow* TblItemControls(void);

struct ChoiceBitmapRow {
  WORD control;
  WORD value;  // 0 ends the table
  int16_t bitmap;
  int16_t disabledBitmap;
  int16_t extra;
};
const ChoiceBitmapRow* TblChoiceBitmaps(void);
// The bitmap of an image-choice value: the disabled bitmap when there is
// one and the control is disabled (state bits 2-3), else the bitmap.
// Returns 0 when no row matches or `control` is NULL.
int32_t TblChoiceBitmap(const ControlDef* control, WORD value);
// The extra id of an image-choice value; 0 when no row matches.
int32_t TblChoiceExtra(const ControlDef* control, WORD value);

struct ControlHintRow {
  WORD control;
  WORD hintId;  // string id; 0xFFFF: no text
};
// The 24 control hints, ended by a zero row.
const ControlHintRow* TblControlHints(void);
// Puts the control's hint string id into the work record (0 when the
// control has no row or is NULL).
void CtxSetControlHint(DrvContext* ctx, const ControlDef* control);
// Clears the work record's hint string id.
void CtxClearControlHint(DrvContext* ctx);
