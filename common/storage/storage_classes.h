// Storage classes: the settings kept in printer data and the per-printer ini.
//
// An item's storage class is its DevmodeBuffer section (descriptor bits
// 30-31: 1 DEVMODE, 2 device, 3 work); its storage kind says where it lives
// (1 printer data, 2 per-printer ini, 0 nowhere). Classes 1 and 3 never go to
// printer data. The printer-data value name and the ini key are the item's
// key name; an item without one is never stored.
//
// Printer-data encoding (REG_BINARY; "Logging" REG_DWORD):
//   types 1, 4        1 byte
//   types 2, 5        2 bytes, little-endian
//   types 3, 6        4 bytes, little-endian
//   bit items 16-47   4 bytes: the bit as a 32-bit 0 or 1
//   texts 7-12        the item's whole size, raw
//
// Packed values: four groups of bit items stored as one value of their word.
//   "rdmAction"          211-226     u16, decimal text   per-printer ini
//   "rdmLockInfo"        10386-10417 u32, 4 bytes        printer data
//   "rdmLock000InfoBit"  10418-10425 u8, 1 byte          printer data
//   "rdmLock001InfoBit"  10426-10433 u8, 1 byte          printer data
#pragma once

#include <cstdint>

#include "device/server_copy.h"
#include "features/fm_codes.h"
#include "settings/context.h"

// ---- Module events raised by the class passes --------------------------------
// Events 4 and 5 ask, once per item, whether it may go by name (answer 1:
// no); 18 and 23 end a load and a save pass (fm_codes.h, fm_events.h).
constexpr WORD kPdataCommandLocksLoaded = 312;  // the lock module fills 1232-1247

// The three packed groups of the administrator's lock bits (listed above),
// which the load and the save pass both handle through their first item.
struct PdataPackedGroup {
  WORD first, last;   // the group's items
  unsigned type;      // type code of the packed word
  const WCHAR* name;  // the packed value's name in printer data
};
inline constexpr PdataPackedGroup kPdataLockGroups[] = {
    {10386, 10417, 6, u"rdmLockInfo"},
    {10418, 10425, 4, u"rdmLock000InfoBit"},
    {10426, 10433, 4, u"rdmLock001InfoBit"},
};
// The lock group that holds item `id`, or NULL.
inline const PdataPackedGroup* PdataLockGroupOf(uint64_t id) {
  for (const PdataPackedGroup& g : kPdataLockGroups)
    if (id >= g.first && id <= g.last) return &g;
  return nullptr;
}

// Event 256, raised once per by-name pass to each module on its own: a
// module whose answers to event 4 or 5 depend on the item's identifier alone
// says so here, and the pass then asks no module about single items. A
// module that does not reply is asked about every item, as before.
constexpr DWORD kPdataEventByNameQuery = 256;
enum : DWORD {
  kPdataByNameAsk = 0,     // no reply: ask me about each item
  kPdataByNameSilent = 1,  // I never answer this event
  kPdataByNameRange = 2,   // I leave alone (answer 1, ending the ask) every item outside first..last
};
struct PdataByNameQuery {
  DWORD event;            // in: kFmEventSaveItemByName or kFmEventLoadItemByName
  uint64_t mode;          // in: the load mode or the save flags
  int64_t storageClass;   // in: the pass's class (-1: all)
  DWORD reply;            // out: kPdataByName*
  WORD first, last;       // out: the items kPdataByNameRange lets through
};
// The replies for a module that answers no storage event, and for one that
// lets only items first..last through; each returns 0 (never ends a
// broadcast) and does nothing for any other event.
inline int PdataReplyByNameSilent(DWORD code, void* param) {
  if (code == kPdataEventByNameQuery && param) static_cast<PdataByNameQuery*>(param)->reply = kPdataByNameSilent;
  return 0;
}
inline int PdataReplyByNameRange(DWORD code, void* param, WORD first, WORD last) {
  if (code != kPdataEventByNameQuery || !param) return 0;
  auto* q = static_cast<PdataByNameQuery*>(param);
  q->reply = kPdataByNameRange;
  q->first = first;
  q->last = last;
  return 0;
}


// Load modes and save flags.
enum : DWORD {
  kPdataByName = 0x2,         // load / save: the by-name pass
  kPdataFromServer = 0x10,    // load: printer data from the print server
  kPdataPrinterSide = 0x1,    // save: printer-side items and custom media only
  kPdataCustomFuncs = 0x4,    // save: only 1504-1535
  kPdataForce = 0x80000000u,  // save: no unchanged-value skip
};

// Bytes of printer data read into the work record's scratch text; larger
// items read into a heap block of their own.
constexpr DWORD kPdataScratchBytes = 1044;

// ---- Loading -----------------------------------------------------------------
// Loads every stored setting into the context's buffer (at context build):
// every class and the font tables, then the bidirectional results that wait
// in the shared state ini, written to printer data when it is writable.
// Returns 1; 0 without a context.
int PdataLoadAll(DrvContext* ctx);
// The graphics library's build: every class and the font tables only; the
// waiting bidirectional results stay in the shared state ini.
// Returns 1; 0 without a context.
int GrPdataLoadAll(DrvContext* ctx);
// Loads classes: which -1 all (and the font tables), 1 class 3 then 1,
// 2 class 2 (and the font tables); any other value nothing.
// Declared with the settings core in settings/public_model.h:
//   int PdataLoadClasses(DrvContext* ctx, int which);
// One class (-1: all) with the given mode, without a print-server session.
// Declared in storage/devmode_storage.h:
//   int PdataLoadClass(HANDLE printer, DrvContext* ctx, int storageClass, int mode);

// The class load pass, under the settings mutex.
//   printer       in: the queue (printer data)
//   ctx           in-out: the context
//   storageClass  in: 0-3, or -1 for every class
//   mode          in: 0 plain; kPdataByName: each item of the pass's class
//                 (every class for -1) that no module keeps (event 5, or
//                 the replies to event 256) is re-keyed by its name into
//                 the ini for the context's life;
//                 kPdataFromServer: printer data through `session`
//   session       in: the print-server session (mode 0x10), or NULL
// Returns 1; 0 without a context, item table or work record.
int PdataLoadItems(HANDLE printer, DrvContext* ctx, int storageClass, DWORD mode, ServerSyncState* session);
// Reads one item from printer data under its key name. The read is exactly
// the item's size into zeroed bytes: a shorter value is zero-extended, an
// empty, longer or missing value leaves the item as it was; a text always
// ends with a terminator inside the item. Bit items store the number read
// (non-zero sets the bit) with change marks; other items are copied with
// none.
// Returns 1 read and stored (or no key name: nothing to read), 0 not.
int PdataLoadItem(HANDLE printer, DrvContext* ctx, ContextItem* item, DWORD mode, ServerSyncState* session);
// Reads a packed group through its first item.
//   store         in: 1 or 3 the per-printer ini, anything else printer data
//   packedType    in: type code of the packed word (5, 6 or 4)
//   packedName    in: the packed value's name
//   firstId..lastId in: the group
// When the packed value does not exist yet, every item of the group is read
// under its own key and the packed value written (migration). Any other
// failed read leaves the items and writes nothing.
// Returns 1; 0 without a first item.
int PdataLoadPacked(HANDLE printer, DrvContext* ctx, ContextItem* first, int store, unsigned packedType,
                    const WCHAR* packedName, WORD firstId, WORD lastId);
// Loads one item from printer data under its item name (PdataLoadItem, mode
// 0). Returns its result; 0 when the item or its name is missing.
int PdataReadItemByName(HANDLE printer, DrvContext* ctx, ContextItem* item);

// ---- Saving ------------------------------------------------------------------
// The class save pass, under the settings mutex.
//   storageClass  in: 1-3
//   flags         in: kPdataForce, plus kPdataPrinterSide, kPdataCustomFuncs,
//                 or exactly kPdataByName
// Unchanged class-2 values (build mode 0, a baseline, no force) are not
// written. Each failed write is noted in the work record (see
// PdataGetFailedWrites) and cleared by a later successful one; class 3 with
// flags 0 runs the by-name pass after itself.
// Returns 1; 0 without a context, item table or work record.
int PdataSaveClass(HANDLE printer, DrvContext* ctx, int storageClass, DWORD flags);
// Class 3 then class 1, flags 0. Returns 1; 0 without a context.
int PdataSaveDocumentClasses(HANDLE printer, DrvContext* ctx);
// Class 2, then the font tables that changed (a failed table is noted as a
// failed write of its item). Returns 1 when both succeeded.
int PdataSavePrinterClass(HANDLE printer, DrvContext* ctx);
// Class 2, then the font tables from the model (installation).
// Returns 1 when both succeeded.
int PdataSavePrinterClassFromModel(HANDLE printer, DrvContext* ctx);
// Writes one item by its class and kind: classes 0 and 2 of kind 1 to
// printer data, kind 2 to the ini (`ini` or the per-printer ini when NULL).
// Returns the write's result; 1 when nothing is to be written.
int PdataSaveItem(HANDLE printer, DrvContext* ctx, ContextItem* item, const WCHAR* ini);
// Writes a packed group through its first item; its class and kind choose
// the store. `store` is not consulted.
// Returns 1; 0 without a first item.
int PdataSavePacked(HANDLE printer, DrvContext* ctx, ContextItem* first, int store, unsigned packedType,
                    const WCHAR* packedName);

// ---- The by-name passes ------------------------------------------------------
// What the modules answer about single items in one by-name pass: asked once
// (event 256) of each module when the pass starts.
struct PdataByNameAnswers {
  bool perItem;      // some module did not reply: each item is asked about
  WORD first, last;  // otherwise the items that may go by name
};
PdataByNameAnswers PdataAskByNameOnce(DrvContext* ctx, DWORD event, uint64_t mode, int storageClass);
// Whether `item` may be saved or loaded by its name in that pass (event 4
// or 5 raised for it when `answers` says so).
bool PdataMayGoByName(DrvContext* ctx, const PdataByNameAnswers& answers, DWORD event, uint64_t mode,
                      ContextItem* item);

// ---- Failed writes -------------------------------------------------------------
// The items whose last save by a class pass failed, in table order.
//   ids       out (may be NULL): up to `capacity` identifiers
// Returns how many items are noted (may exceed capacity).
int PdataGetFailedWrites(DrvContext* ctx, WORD* ids, int capacity);
// 1 when the last class-pass save of item `id` failed.
int PdataIsWriteFailed(DrvContext* ctx, WORD id);
// Forgets every noted failure (the commit, once it rebuilt the baseline).
void PdataClearFailedWrites(DrvContext* ctx);

// ---- Variable tables -----------------------------------------------------------
// Frees the heap tables behind rdmDeviceFont, rdmOptionFont and rdmFontTable
// and clears those items; nothing without a context or devmode.
void PdataFreeVariableTables(DrvContext* ctx);
