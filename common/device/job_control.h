// The job-control store client: the printer maker's "TORJC64.DLL", found in
// the driver folder, keeps per-job identity texts (user code, owner, job and
// stored-job passwords, user ID, document name, fax number and line, and the
// authentication user, password and network key) outside the driver.
//
// Status words: 0 success; kJcUnknownItem for an item number the client
// does not know (and a normal answer of the size call); anything else is the
// library's or the platform's own.
#pragma once

#include "settings/context.h"

constexpr DWORD kJcUnknownItem = 0x20000001;
constexpr DWORD kJcNotHeld = 13;             // the get call's "no such item"
constexpr WORD kJcVersion = 0x205;           // the interface version every client asks for
constexpr WORD kJcCipherVersion = 0x282;     // the cipher table of the same library
constexpr DWORD kJcMaxItemBytes = 64 * 1024; // a size answer above this is not read
constexpr DWORD kJcTypeText = 1;             // UTF-16 text
constexpr DWORD kJcTypeNumber = 4;           // 32-bit number
constexpr DWORD kJcAttrAuthUser = 0x100;     // item 9's attribute: authentication by the device

// The library's function table, slot order fixed; every slot answers a
// status, 0 = success. Store handles are opaque.
struct JobControlInterface {
  DWORD(WINAPI* open)(const WCHAR* printer, void** store);
  DWORD(WINAPI* close)(void* store);
  DWORD(WINAPI* getItem)(void* store, DWORD item, DWORD type, void* buffer, DWORD capacity, DWORD* needed);
  DWORD(WINAPI* setItem)(void* store, DWORD item, DWORD type, const void* data, DWORD size);
  DWORD(WINAPI* deleteItem)(void* store, DWORD item);
  DWORD(WINAPI* setLanguage)(void* store, DWORD mode, const void* language);
  DWORD(WINAPI* bracket)(void* store, DWORD a, DWORD b);
  DWORD(WINAPI* getItemAttr)(void* store, DWORD item, DWORD one, DWORD four, DWORD* word, DWORD capacity,
                             DWORD* needed);
  DWORD(WINAPI* queryItem)(void* store, DWORD item, DWORD* flags);
};
static_assert(sizeof(JobControlInterface) == 9 * sizeof(void*));

// The cipher table of the same library (version 0x282): create, destroy,
// set parameter, transform; each answers a status, 0 = success.
struct JobCipherInterface {
  DWORD(WINAPI* create)(DWORD mode, void** cipher);
  DWORD(WINAPI* destroy)(void* cipher);
  DWORD(WINAPI* setParameter)(void* cipher, DWORD kind, const void* parameter, DWORD size);
  DWORD(WINAPI* transform)(void* cipher, const void* input, DWORD length, void* output, DWORD capacity,
                           DWORD* outLength);
};
static_assert(sizeof(JobCipherInterface) == 4 * sizeof(void*));

// The language record of the set-language slot.
struct JcLanguageRecord {
  DWORD size;  // 8
  WORD primary;
  WORD sublanguage;
};
static_assert(sizeof(JcLanguageRecord) == 8);

// The library's two exports.
using JcGetInterfaceFn = DWORD(WINAPI*)(WORD version, void** table);
using JcDisposeInterfaceFn = void(WINAPI*)(void* table);

// One row of the job-item table: the store's item number and its mask bit.
struct JobItemRow {
  DWORD item;
  DWORD mask;
  WORD setting;  // the setting item; 0 for the written-only rows
};
constexpr int kJobItemRows = 14;
// The 14 rows in walking order: items 1-8, 256-258, 9-11.
const JobItemRow* JobItemTable(void);

// ---- Binding ------------------------------------------------------------------
// Loads "TORJC64.DLL" from the driver folder (when no module is held), binds
// both exports and negotiates the interface version.
// Returns 0; the platform's error for a missing library or export (never 0),
// or the last status when no version is accepted; on failure the binding is
// released.
DWORD JcLoadLibrary(JobControlBinding* binding, DrvContext* ctx);
// While one lives on this thread, a load for `ctx` that found no library
// answers every later load for it the same (status and last error) without
// looking again: one operation, such as a sheet's commit, runs the library
// several times, and a missing library costs a folder query and a path
// search each time. A library that loads is loaded and freed as before.
class JcMissingLibraryScope {
 public:
  explicit JcMissingLibraryScope(DrvContext* ctx);
  ~JcMissingLibraryScope();
  JcMissingLibraryScope(const JcMissingLibraryScope&) = delete;
  JcMissingLibraryScope& operator=(const JcMissingLibraryScope&) = delete;

  const JobControlBinding* binding = nullptr;
  bool missing = false;
  DWORD status = 0;
  DWORD lastError = 0;

 private:
  JcMissingLibraryScope* outer_ = nullptr;
};
// Disposes of the table and frees the library. Returns 0.
DWORD JcUnloadLibrary(JobControlBinding* binding, DrvContext* ctx);
// The negotiation loop every client shares: each version of `versions` in
// turn until the getter answers 0 with a table.
//   version  out: the version of the last call
//   table    out: the table, or NULL
// Returns the last status (0 on success); ERROR_INVALID_FUNCTION when the
// getter gave 0 without a table.
DWORD JcNegotiate(JcGetInterfaceFn get, const WORD* versions, int count, WORD* version,
                  JobControlInterface** table);
// The two-call get every client shares: a size call, then a data call
// into a zero-filled block of the larger of the size and the capacity.
//   table, store  in: a bound table and an open store
//   item          in: the item number (text type)
//   capacity      in: bytes of `out`, at least 2; the text ends inside it
//   out           out: zero-filled, then the text cut to capacity/2 - 1 units
//   reported      out (may be NULL): the size the first call answered
//   cut           out (may be NULL): the text did not fit the capacity
//   trustAny      in: 1 reads after any size answer but 13 (the graphics
//                 library's client); 0 only after 0 or 0x20000001
// Returns 0 when a text was read; kJcNotHeld when there is nothing to read
// (13, size 0, a size above 64 KiB, no memory); else the failing status.
// An odd size is read as the next even one.
DWORD JcGetItemText(const JobControlInterface* table, void* store, DWORD item, DWORD capacity, WCHAR* out,
                    DWORD* reported, int* cut, int trustAny);
// Opens the store under the printer's (client-side-rendering) name; 0 when
// one is open already. Fails (ERROR_INVALID_HANDLE) with nothing bound.
DWORD JcOpenStore(DrvContext* ctx);
// Closes an open store; 0 without one.
DWORD JcCloseStore(DrvContext* ctx);

// ---- Per item (0 at once without an open store) ---------------------------------
// Reads one item into its setting: nothing stored or an empty text leaves the
// setting unchanged; a text longer than the setting is cut (a credential or
// user code that does not fit is not stored). Returns the failing status.
DWORD JcReadItem(DrvContext* ctx, DWORD item);
// Writes one item from its setting (mode 1024: empties the setting first).
DWORD JcWriteItem(DrvContext* ctx, DWORD item, DWORD mode);
DWORD JcClearStoredItem(DrvContext* ctx, DWORD item);
DWORD JcSetStoreLanguage(DrvContext* ctx, DWORD mode);
// Attribute word of an item; 0 without a store or below version 0x205.
DWORD JcGetItemAttr(DrvContext* ctx, DWORD item, DWORD* word);
DWORD JcBracket(DrvContext* ctx, DWORD a, DWORD b);
// Item 9's attribute word inside the (2, 0)/(0, 2) bracket; 0 on failure.
DWORD JcGetAuthUserAttr(const JobControlInterface* table, void* store);

// ---- Mask walkers -------------------------------------------------------------------
void JcReadItemsOf(DrvContext* ctx, DWORD mask);
void JcWriteItemsOf(DrvContext* ctx, DWORD mask, DWORD mode);
// Each masked item's setting from / into printer data under its own name;
// no library; the written-only rows are skipped. Return 0 / the number of
// items written.
int JcLoadItemsFromPrinter(DrvContext* ctx, DWORD mask);
int JcSaveItemsToPrinter(DrvContext* ctx, DWORD mask);
// Deletes the masked items' values from printer data (the batch hand-over
// leaves no identity there), through a handle of its own that may write
// printer data when the context's may not. Returns 1 when none of them is
// left there, 0 when one could not be deleted.
int JcDeleteItemsFromPrinter(DrvContext* ctx, DWORD mask);

// ---- Runs -------------------------------------------------------------------------------
// The run modes of JcRun.
enum : DWORD {
  kJcRunResetFlags = 0x30001,
  kJcRunOpen = 0x10004,
  kJcRunClose = 0x20008,
  kJcRunRead = 0x100,
  kJcRunWrite = 0x200,
  kJcRunClearWrite = 0x400,
  kJcRunReadOnce = 0x30040,
  kJcRunWriteOnce = 0x30080,
};
// Runs one of the modes above on the context. Returns its status.
DWORD JcRun(DrvContext* ctx, DWORD mode, DWORD mask);

DWORD JcResetJobFlags(DrvContext* ctx);
// Loads, binds and opens the context's store, kept until JcCloseSession.
DWORD JcOpenSession(DrvContext* ctx);
// Closes the store and frees the library. Returns 0.
DWORD JcCloseSession(DrvContext* ctx);
// On the open store: read / write (mode 512) / clear and write (mode 1024).
DWORD JcReadItems(DrvContext* ctx, DWORD mask);
DWORD JcWriteItems(DrvContext* ctx, DWORD mask);
DWORD JcClearAndWriteItems(DrvContext* ctx, DWORD mask);
// Load, open, read (then clear the user-code flag bytes) / write, close,
// unload. With the context's store already open they use it and leave it
// open. Return the load or open status.
DWORD JcReadItemsOnce(DrvContext* ctx, DWORD mask);
DWORD JcWriteItemsOnce(DrvContext* ctx, DWORD mask);
// Set language, mode 1, on the open store.
DWORD JcSetLanguage(DrvContext* ctx);

// ---- Store-level -----------------------------------------------------------------------
// 1 when the library loads and a store is or can be opened; leaves an open
// store of the caller open and loaded.
int JcCanOpenStore(DrvContext* ctx);
// Copies the log code into the user code and writes item 1 once. Returns 1.
int JcCopyLogCodeToStore(DrvContext* ctx);
// After installation or upgrade: identity flags and the written-only items.
void JcInitStore(DrvContext* ctx);
// 1 when item 9 carries the authentication attribute.
int JcIsAuthUserFlagged(DrvContext* ctx);
// The pre-job authentication request at document start, from the printer
// handle alone with a binding of its own.
void JcCheckAuthAtStartDoc(HANDLE printer);
// The printer's information at `level` in a new zero-filled block (free with
// SysFreeBlock); NULL on failure.
void* JcGetPrinterInfo(HANDLE printer, DWORD level);
