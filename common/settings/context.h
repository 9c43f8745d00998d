// The driver context every operation works on, its work record and model
// record, and the build, cache and release of contexts.
#pragma once

#include <cstddef>
#include <cstdint>

#include "features/feature_module.h"
#include "settings/devmode_buffer.h"
#include "settings/item.h"
#include "settings/page_def.h"
#include "settings/table_ref.h"
#include "zplat/zplat.h"

struct ModelImage;  // the compiled model description, shared per process

// ---- Model record --------------------------------------------------------
// 67 members of 8 bytes: numbers read as 16- or 32-bit values, texts as
// pointers to UTF-16 strings. Index = member number - 1.
constexpr size_t kModelRecordMembers = 67;

// One entry of the model list (member 65): 24 bytes.
struct ModelListEntry {
  const WCHAR* name;
  int16_t numbers[3];
  DWORD flags;
};
static_assert(sizeof(ModelListEntry) == 24);

union ModelMember {
  uint64_t n;
  const WCHAR* text;
  const TableRef* list;  // member 65
};

struct ModelRecord {
  ModelMember m[kModelRecordMembers];
};
static_assert(sizeof(ModelRecord) == 536);

// Member numbers (1-based, as the record's description counts them).
enum ModelMemberNo : unsigned {
  kMdlSpecVersion = 1,
  kMdlDriverVersion = 2,
  kMdlIniName = 3,
  kMdlResourceName = 4,
  kMdlFields = 5,
  kMdlLandscapeAngle = 9,
  kMdlDefaultResolution = 10,
  kMdlDefOrientation = 12,  // 12-24: public defaults dmOrientation .. dmCollate
  kMdlDefFormName = 25,
  kMdlDefICMMethod = 26,  // 26-29
  kMdlScaleMin = 30,
  kMdlScaleMax = 31,
  kMdlCopiesMin = 32,
  kMdlCopiesMax = 33,
  kMdlPrivateTag = 34,
  kMdlPrivateVersion = 36,
  kMdlMachineCode = 37,
  kMdlDriverType = 38,
  kMdlFallbackDefaults = 39,  // 39-45
  kMdlVersionWord = 46,
  kMdlVersionText1 = 48,
  kMdlVersionText2 = 49,
  kMdlDefaultDriverName = 50,
  kMdlDefaultsIniName = 52,
  kMdlExcLibraryName = 54,
  kMdlModelLibraryName = 56,
  kMdlFileVersion = 58,
  kMdlSettingsFileVersion = 59,
  kMdlCustomMinWidth = 60,  // 60-63, dots at 1200 dpi
  kMdlCustomMaxWidth = 61,
  kMdlCustomMinLength = 62,
  kMdlCustomMaxLength = 63,
  kMdlInstallIniName = 64,
  kMdlModelList = 65,
  kMdlHelpWords = 67,
};

inline uint64_t MdlNumber(const ModelRecord* r, unsigned memberNo) { return r->m[memberNo - 1].n; }
inline const WCHAR* MdlText(const ModelRecord* r, unsigned memberNo) { return r->m[memberNo - 1].text; }

// ---- Build flags and kinds -----------------------------------------------
enum : WORD {
  kBuildModeMask = 0x00FF,
  kBuildNoMutex = 0x0100,
  kBuildNoAdminTest = 0x0200,
  kBuildLoadStored = 0x0400,
  kBuildMayReuse = 0x0800,
  kBuildAnyHandle = 0x1000,
};
enum : DWORD {
  kKindGeneral = 0x80000000u,
  kKindCaps = 0x1000000u,
  kKindDocument = 0x2000000u,
  kKindReplaced = 0x20000000u,  // recorded in place of a requested 0x10000
  kKindInstallBit = 0x40000u,
  kKindExclusion = 0x100000u,    // exclusion sessions (zeltexc)
  kKindApplication = 0x200000u,  // application-interface handles (zeltexc)
};

// ---- Work record ---------------------------------------------------------
constexpr size_t kWorkRecordSize = 19616;
constexpr int kSnapshotLevels = 8;      // three allocated at build, the rest on first reach
constexpr int kSnapshotPrebuilt = 3;
constexpr size_t kEvalStackBytes = 1024;
constexpr size_t kScratchUnits = 1025;

// One variable table owned by a context: the heap block and the rows it
// holds. A row count read from a buffer is used only within 0..rows.
struct VarTableOwner {
  void* table;
  int32_t rows;
  int32_t spare;
};
static_assert(sizeof(VarTableOwner) == 16);

// The context's hold on the job-control library: zeroed when the library is
// first loaded, released on every failure to bind it.
//   offset size
//    0      8   library module handle (NULL: not loaded)
//    8      8   open store handle (NULL: no store open)
//   16      8   the library's interface getter export
//   24      8   the library's interface disposer export
//   32      8   the negotiated function table
//   40      2   negotiated interface version
//   42      6   spare
struct JobControlInterface;
struct JobControlBinding {
  HMODULE module;
  void* store;
  FARPROC getInterface;
  FARPROC disposeInterface;
  JobControlInterface* table;
  WORD version;
  BYTE spare[6];
};
static_assert(sizeof(JobControlBinding) == 48);

// The tint-block UI plug-in as the device property sheet binds it.
//   offset size
//    0      4   enabled: the printer lists the plug-in's id
//    4      4   found: the plug-in is installed with a path
//    8      8   library module handle
//   16      8   its TBUIGetInterface export
//   24      8   its TBUIDisposeInterface export
//   32      8   the interface it gave
//   40      8   the open session
struct TintBlockBinding {
  DWORD enabled;
  DWORD found;
  HMODULE module;
  FARPROC getInterface;
  FARPROC disposeInterface;
  void* table;
  void* session;
};
static_assert(sizeof(TintBlockBinding) == 48);

// One fit slot: what a fit rule replaced, as raw values.
//   offset size
//    0      4   saved flag (1: the values below are to be put back)
//    4      4   rdmOutPaperSize
//    8      4   rdmFuncSelectScale
//   12      4   rdmScaleType
struct FitSlot {
  DWORD saved;
  DWORD outPaperSize;
  DWORD selectScale;
  DWORD scaleType;
};
static_assert(sizeof(FitSlot) == 16);

// The picture painter's part of the work record, 128 bytes:
//   off  size  field
//     0     4  pending: the next draw starts the off-screen composition
//     4     4  stretched: the composition is flushed by StretchBlt
//     8     8  base width, height (i32 each): the base picture's size
//    16     8  composition DC
//    24     8  the bitmap the composition DC replaced
//    32     8  preview bitmap (a preview draws into it; source 0 takes it)
//    40     8  paint DC: used instead of GetDC while a paint supplies one
//    48     4  background colour (COLORREF)
//    52    24  colour balance: brightness, contrast, saturation, red, green,
//              blue (0-100, 50 neutral)
//    76     4  balanced-preview mark
//    80    18  converted type-1 kind data of the colour sample
//    98    30  converted type-8 kind data of the previews
struct PictureWork {
  int32_t pending;
  int32_t stretched;
  int32_t baseWidth;
  int32_t baseHeight;
  HDC compositionDc;
  HGDIOBJ compositionOld;
  HBITMAP previewBitmap;
  HDC paintDc;
  COLORREF background;
  int32_t balance[6];
  int32_t balancedMark;
  WORD sampleKindData[9];
  WORD previewKindData[15];
};
static_assert(sizeof(PictureWork) == 128 && offsetof(PictureWork, balance) == 52 &&
              offsetof(PictureWork, sampleKindData) == 80 && offsetof(PictureWork, previewKindData) == 98);

// A zero-filled block owned by one context. Fields shared by several parts
// of the driver are named here; a field one part alone uses lives in that
// part's block at the end (`reserved` shrinks as they are added).
// The colour module's part of the work record (features/fm_cmm.h).
//   name, file   the exchange texts of the profile dialogs' edits 2823 and
//                2825 (every profile load and store goes through them)
//   slots        saved values of rdmColorMatchingMode and the text, line and
//                image matching settings; slotFlags bits 1, 2, 4, 8 mark them
//   kept         1 once count, defaults, max and headerOk were taken: the
//                judges 1334-1336 answer from these, never from a file
struct CmmWork {
  WCHAR name[260];
  WCHAR file[1025];
  BYTE slots[4];
  BYTE slotFlags;
  BYTE kept;
  BYTE headerOk;
  BYTE spare;
  int32_t count;
  int32_t defaults;
  int32_t max;
};
static_assert(sizeof(CmmWork) == 2592);

struct WorkRecord {
  WCHAR iniPath[260];                            // per-printer ini path
  DevmodeBuffer* snapshots[kSnapshotLevels];     // slot 0 the newest
  void* snapshotTables[kSnapshotLevels];         // ownership of tables held by each snapshot
  DWORD snapshotChangeFlags[kSnapshotLevels];
  int32_t snapshotDepth;
  DWORD sheetMode;                               // fMode of the last document request / sheet
  WORD evalDepth;
  int32_t* evalStack;                            // 256 entries (1,024 bytes)
  int32_t lastModalResult;
  int32_t dirty;
  WORD buildMode;                                // build flags & 0xFF
  WORD buildFlags;                               // the whole build flag word (cache match)
  WCHAR languageCode[32];
  WCHAR driverName[32];
  WCHAR scratch[kScratchUnits];
  WCHAR printerSection[261];                     // the cache key
  WCHAR userListText[263];
  void* inDevmode;                               // caller's DEVMODE records of the current
  void* outDevmode;                              //   document-properties request
  DWORD changeFlags;
  DWORD firstSubstCount;                         // font-substitution table held for rollback
  void* firstSubstTable;
  DWORD loadStatus;
  WCHAR defaultsIniPath[261];
  WCHAR driverFolder[261];
  WCHAR batchIniPath[261];
  WCHAR installIniPath[263];
  DWORD fallbackMode;
  const void* judgeCache[96];
  HGDIOBJ gdiObjects[2];
  DevmodeBuffer* baseline;
  JobControlBinding jobControlBinding;
  void* chapterTable;                            // 38-byte entries
  DWORD chapterLoaded;
  DWORD useMutex;
  DWORD adminCheck;
  DWORD kind;
  ModuleList* modules;
  DevmodeBuffer* lockDefault;
  DWORD modelFlags;
  void* customMediaOverride;
  DWORD connectionState;                         // printer-information caches
  DWORD attributesKnown;
  DWORD attributes;
  WORD signedAdjustItem;
  DRIVER_INFO_3W* driverInfo;
  PRINTER_INFO_2W* printerInfo;
  WCHAR printerName[261];
  DWORD mergeFlags;                              // flag word of the running DEVMODE merge
  DWORD sfileFlags;
  DWORD sfileLoadStatus;
  WORD hintStringId;                             // hint text of the control being drawn; 0xFFFF none
  BYTE spareAfterHint[2];
  // The variable tables (10005, 10007, 10009, 10011 in this order) are owned
  // here, beside the buffers; the buffers' pointer slots only mirror them
  // (settings/devmode_fonts.h). Byte copies of a buffer carry no ownership.
  VarTableOwner varTables[4];                    // the working buffer's tables
  VarTableOwner baselineTables[4];               // the baseline's own copies
  int32_t firstSubstRows;                        // rows of the kept substitution table
  int32_t firstSubstHeld;                        // 1 while one (maybe none) is kept
  WCHAR csrPrinterName[261];                     // client-side-rendering name, filled once
  // One bit per item-table row (row index): the class save pass could not
  // store that item, so the commit keeps its old baseline bytes and the next
  // save writes it again (storage/storage_classes.h).
  BYTE failedWrites[512];
  // One block per preset entry (0-15): the preset and watermark items' bytes
  // as the entry was last loaded (storage/user_lists.h, UlistPresetSnapshot).
  // 6 bytes of alignment padding precede it.
  void* presetSnapshots[16];
  // The custom-size cache: twelve CustomSizeSlot rows of 204 bytes
  // (storage/user_lists.h), slots 0-9 the user sizes, 10 form 256, 11 form 448.
  alignas(4) BYTE customSizeCache[2448];
  // The property sheet of the current request (storage/sheet_commit.h):
  // the common property sheet UI callback (PFNCOMPROPSHEET, may be NULL) and
  // its handle, the sheet kind (1 document, 2 printer), the committed flag
  // (set by OK or Apply, cleared when a sheet opens) and the number of
  // settings the last commit could not store.
  void* sheetCallback;
  HANDLE sheetHandle;
  DWORD sheetKind;
  DWORD sheetCommitted;
  DWORD commitFailedWrites;
  DWORD commitSpare;
  // The what-if trial's save area (model/what_if.h): allocated at the first
  // trial, kept with the context and freed with it.
  void* whatIfSave;
  // The graphics library's public-field merge (settings/devmode_public.h):
  // the dmPaperLength and dmPaperWidth it last exchanged for landscape, while
  // grSizeExchanged is 1. A size written since differs from them, and only
  // such a size is exchanged again by an orientation alone.
  DWORD grSizeExchanged;
  int16_t grExchangedLength;
  int16_t grExchangedWidth;
  // The tint-block page's plug-in (device/plugins.h): bound while the
  // device property sheet lives.
  TintBlockBinding tintBlock;
  // The graphics library's fit slots A and B (page/job_settings.h): the
  // output-paper values a fit rule replaced at the document start, put back
  // around the first page's DEVMODE copy.
  FitSlot fitSlotA;
  FitSlot fitSlotB;
  // The dialog framework's sheet and page state (ui64: the property-sheet
  // entry points and the dialog procedure). gdiObjects above holds its
  // button-face and white brushes.
  HMENU helpMenu;                 // context-help pop-up menu of the open sheet
  void* restoreCopy;              // document sheet: DevmodeBuffer copy for the cancel path
  HWND contextHelpTarget;         // control whose help command 20004 shows
  HCURSOR cursors[2];             // cursors 8000 and 8001 of the language library
  void* cursorSlot;               // cleared beside the first cursor
  const void* followUpNode;       // follow-up guard: option node and second word
  LPARAM followUpWord;
  HWND tooltipWindow;
  HWND hoveredWindow;
  UINT_PTR tooltipTimer;
  int32_t writePermission;        // device sheet: 1 unless DPS_NOPERMISSION
  int32_t comInitialised;         // CoInitialize succeeded for this sheet
  int32_t layoutPending;          // 1 from WM_INITDIALOG until the deferred layout ran
  int32_t applyRunning;           // 1 while PSN_APPLY is handled
  int32_t lockChanged;            // set by the settings-lock module
  COLORREF buttonFace;            // GetSysColor(COLOR_BTNFACE) at the first page
  DWORD chapterCapacity;          // entries chapterTable holds (0: none; walks do nothing)
  WORD firstPageId;               // the sheet's first page to get WM_INITDIALOG
  WORD lastCommandId;             // low word of the last WM_COMMAND
  WORD tooltipControlId;
  BYTE spareDialog[2];
  int32_t chapterSavedCount;     // wdmChapterNum before the chapter dialog's last delete
  // The picture painter (ui64/pictures/pictures.h): the composition of the
  // paint in progress, the preview bitmap (deleted here when a context goes
  // with one still held), the paint DC, the picture background colour, the
  // colour balance and the per-context converted kind data of the colour
  // sample (control 2249) and of the previews (control 2039).
  PictureWork pictures;
  // Option changes, the page refresh and the tooltips (ui64: dialog_change*,
  // control_procs).
  int32_t refreshRunning;         // 1 while a page refresh runs: nested ones return
  int32_t firstRunDialog;         // 1 while the first run shows page 1011 as a dialog
  int32_t tooltipKey;             // the tooltip's key: x, y or a list index
  int32_t noFollowUp;             // non-zero while transacts may open no follow-up dialog
  HCURSOR savedCursor;            // the cursor before the hot-spot cursor, or NULL
  // The batch installation (setup/setup_batch.h): 1 when "SetUserCode"
  // applied or cleared a user code; the authentication keys it took (bits 1
  // mode, 2 secure mode, 4 network key, 8 key emptied, 0x10 user name, 0x20
  // name emptied); 1 when the user code came from the batch file; 1 while
  // the default-preset refresh's preset dialog is open.
  BYTE batchUserCode;
  BYTE batchMask;
  BYTE batchUserCodeFromFile;
  BYTE presetRefreshDialog;
  BYTE spareBatch[4];
  // The sub-dialog runner's file dialogs (ui64/subdialogs): the action the
  // hook chose for the dialog's close (0, 5001 save, 5002 load, 5003
  // delete), the path the last file dialog gave and the offset of its file
  // name there, kept for the presets module.
  int32_t fileAction;
  DWORD lastFileOffset;
  WCHAR lastFile[1025];
  BYTE spareSubDialog[6];
  // The bitmaps of the resource libraries decoded once for this context
  // (features/res_bitmap_cache.h); freed with the libraries.
  struct ResBitmapCache* bitmapCache;
  // The pressed-arrow popup of a painted bar (ui64/pictures/kind_drawing.cpp):
  // made by the bar's press and destroyed by the subclass procedure once the
  // scroll bar's own tracking has returned; NULL otherwise.
  HWND barArrowPopup;
  // The colour module (features/fm_cmm.h): the profile dialogs' exchange
  // texts, the matching slots and the list figures the judges read.
  CmmWork cmm;
  // Room for the fields of later parts; a new field takes its bytes from
  // here so that the record keeps its size.
  BYTE reserved[8056 - 128 - 24 - 8 - 2064 - 8 - 8 - 2592 - 4];
  // The custom-size module (features/fm_size.h): the slot its dialog shows,
  // 0 in a new record. It has always been the record's last four bytes,
  // which is why it sits after the room rather than before it.
  int32_t customSizeSlot;
};
static_assert(sizeof(WorkRecord) == kWorkRecordSize);
static_assert(offsetof(WorkRecord, cmm) == 13800 &&
              offsetof(WorkRecord, reserved) + sizeof(WorkRecord::reserved) == offsetof(WorkRecord, customSizeSlot) &&
              offsetof(WorkRecord, customSizeSlot) == kWorkRecordSize - sizeof(int32_t));

// ---- The context ---------------------------------------------------------
struct DrvContext {
  HANDLE printer;                 // 1
  HANDLE owner;                   // 2: the data file is found through it
  WORD currentPage;               // 3
  TableRef* items;                // 4: own ContextItem rows
  TableRef* pages;                // 5: own PageDef rows
  const TableRef* symbols;        // 6: shared
  const TableRef* valueNames;     // 7: shared
  const TableRef* bitNames;       // 8: shared
  const TableRef* messages;       // 9: shared
  ModelRecord* model;             // 10: own copy
  DevmodeBuffer* devmode;         // 11: modes 0-3 only
  ModelImage* image;              // 12: modes 0-3 only; never freed here
  WorkRecord* work;               // 13
  HMODULE langLibrary;            // 14
  HMODULE neutralLibrary;         // 15
};

// ---- Memory ---------------------------------------------------------------
// A new zero-filled fixed block of `bytes`, or NULL. Every driver allocation
// goes through here or SysAllocUnfilled, so the platform's allocation fault
// point reaches all.
void* SysAllocZero(size_t bytes);
// A block of `bytes` whose contents are left as they come (for a caller that
// writes every byte before reading one); free it with SysFreeBlock. NULL when
// memory is short.
void* SysAllocUnfilled(size_t bytes);
// Frees a block from SysAllocZero or SysAllocUnfilled; NULL is ignored.
void SysFreeBlock(void* block);
// Clears `bytes` bytes at `block` in a way the compiler cannot drop, for
// buffers that held an identity text (user code, password, network key)
// before they are freed or leave scope. NULL or 0 bytes do nothing.
void SysWipeMemory(void* block, size_t bytes);
// Copies `bytes` bytes from `from` to `to` (not overlapping) a kilobyte at a
// time: a piece that size runs as vector moves, a larger copy as a
// byte-counted string move. For the settings buffer's whole-buffer copies.
void SysCopyMemory(void* to, const void* from, size_t bytes);
DWORD SysTickCount(void);

// ---- Build, cache, release -------------------------------------------------
const DrvContext* CtxGetTemplate(void);

// Builds a context (or takes a cached one).
//   printer, owner  in: the request's printer handles
//   reserved        ignored
//   flags           in: build flag word (mode in the low byte)
//   kind, subkind   in: request kind; subkind = fMode of a document request
//   info, driver    in, optional: the caller's printer and driver information
// Returns the context, or NULL when it cannot be built whole.
DrvContext* CtxBuild(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                     const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
DrvContext* CtxCreate(HANDLE printer, HANDLE owner, void* reserved, DWORD kind);
DrvContext* CtxCreateWithPrinter(HANDLE printer, HANDLE owner, void* reserved, DWORD kind,
                                 const PRINTER_INFO_2W* info);
DrvContext* CtxCreateWithDriver(HANDLE printer, HANDLE owner, void* reserved, DWORD kind,
                                const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
DrvContext* CtxCreateEx(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind,
                        const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
DrvContext* CtxCreateForDocument(HANDLE printer, HANDLE owner, void* reserved, DWORD kind, int32_t subkind,
                                 const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);
DrvContext* CtxCreateFull(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                          const PRINTER_INFO_2W* info);
// CtxBuild runs the build of the library it is linked into (SettingsBuilds,
// storage/library_storage.h). The graphics library's build, whatever the
// library: no page and control tables, the default record of
// GrDmCreateDefaultRecord, the stored settings of GrPdataLoadAll, the
// display-language code from rdmLanguageID, and no batch-installation
// hand-over. Same arguments and result as CtxBuild.
DrvContext* GrCtxBuild(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                       const PRINTER_INFO_2W* info, const DRIVER_INFO_3W* driver);

// Releases a context: mode 0 offers it to the general cache, 4 to the
// capability cache, 5 destroys it with its variable tables, 1-3 (and any
// other value) destroy it leaving the font tables to their new owner.
void CtxRelease(DrvContext* ctx);
void CtxReleaseMode(DrvContext* ctx, WORD mode);
void CtxFree(DrvContext* ctx, WORD mode);
// The graphics library's release: the same as CtxFree. Its contexts hold no
// page tables or GDI objects, and the resource libraries a context loaded
// are freed with it as everywhere (a load per context would otherwise leak).
void GrCtxFree(DrvContext* ctx, WORD mode);

// Cache take: a cached context matching the request (same printer section
// name and kind; same handle unless 0x1000; flags 0 or 0x800; built with the
// same flags apart from 0x800 and 0x1000; for a document request of subkind 2
// sheet mode 2), removed from its cache; NULL otherwise, also when no printer
// name can be had. Stale entries are flushed first.
DrvContext* CtxCacheTake(HANDLE printer, HANDLE owner, void* reserved, WORD flags, DWORD kind, int32_t subkind,
                         const PRINTER_INFO_2W* info);
// Cache offer of a released context: mode 0 to the general cache, 4 to the
// capability cache. Returns what the caller must destroy: the context itself
// (other modes, or bound to its job by rdmJobBinder bit 0), the older context
// it evicted, or NULL.
DrvContext* CtxCacheOffer(DrvContext* ctx, WORD mode);
void CtxCacheReset(void);
// Removes every entry (all = 1) or the stale ones, destroys them with mode 5;
// returns their number.
int CtxCacheFlush(int all);
// Library detach: at process exit (`processExit` non-zero) the cached
// contexts are left alone, since destroying them would unload libraries
// under the loader lock; a dynamic unload destroys them.
void CtxCacheDetach(int processExit);

int CtxSaveBaseline(DrvContext* ctx);
int CtxFreeBaselineTables(DrvContext* ctx);

const ModelListEntry* CtxFindModelEntry(DrvContext* ctx, const WCHAR* driverName);
const ModelListEntry* CtxModelEntryAt(DrvContext* ctx, int index);
int CtxModelEntryCount(DrvContext* ctx);
const WCHAR* CtxGetLangSection(DrvContext* ctx);
WCHAR* CtxGetPrinterName(void* ignored, DrvContext* ctx);
WCHAR* CtxGetPrinterNameFrom(DrvContext* ctx, const PRINTER_INFO_2W* info);
// The queue name into `buffer` when it fits (server prefix rewritten);
// empties the buffer when the query fails or the name does not fit.
WCHAR* SysGetPrinterName(HANDLE printer, WCHAR* buffer, size_t units);
WCHAR* SysGetPrinterNameAlloc(HANDLE printer);

// This library's static model record (each library links its own).
const ModelRecord* MdlStaticRecord(void);
