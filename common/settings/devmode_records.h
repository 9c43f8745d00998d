// The private DEVMODE lifecycle: creation of a context's buffer, the reset to
// the model defaults, the three private-part checks and the merge of a
// caller's DEVMODE into the context.
//
// Private header written by this driver (DEVMODE bytes; private offset = byte
// - 220):
//   byte  width  field
//   220   4      signature "ZELT" (not terminated)
//   224   u32    rdmJobBinder (724), 0 when defaulted
//   228   16     rdmIniFileName (717), ANSI, zero-filled
//   244   16     version text 1 (718), ANSI
//   260   16     version text 2 (719), ANSI
//   276   8      rdmRcomMark (720) "DEDAREZ" and its zero
//   284   u8     rdmRcomVersion (721) 5
//   285   32     rdmRcomMember (722) quick-settings block
//   317   32     rdmRcomCaps (723) quick-caps block
//   349   u32    private tag (the model record's, "priv")
//   353   u32    private size 1016
//   357   u32    private version number (330)
//   361   u16 x3 section bases 0, 1236, 6500
//   367   1      reserved 0
//
// Records handed to the checks and the merge are in the current layout (the
// private part at byte 220) and hold at least 1,236 bytes, unless a bounded
// form says otherwise.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "settings/devmode_layout.h"

// Header places, from the header's record (its offsets are pinned there).
#define ZELT_DM_HEADER_AT(field) (kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, field))
constexpr size_t kDmSignatureAt = ZELT_DM_HEADER_AT(signature);
constexpr size_t kDmJobBinderAt = ZELT_DM_HEADER_AT(jobBinder);
constexpr size_t kDmIniFileNameAt = ZELT_DM_HEADER_AT(iniFileName);
constexpr size_t kDmVersionText1At = ZELT_DM_HEADER_AT(versionText1);
constexpr size_t kDmVersionText2At = ZELT_DM_HEADER_AT(versionText2);
constexpr size_t kDmHeaderTextBytes = sizeof(PrivateDevmodeHeader::iniFileName);
constexpr size_t kDmRcomMarkAt = ZELT_DM_HEADER_AT(rcomMark);
constexpr size_t kDmRcomVersionAt = ZELT_DM_HEADER_AT(rcomVersion);
constexpr size_t kDmQuickSettingsAt = ZELT_DM_HEADER_AT(rcomMember);
constexpr size_t kDmQuickCapsAt = ZELT_DM_HEADER_AT(rcomCaps);
constexpr size_t kDmQuickBlockBytes = sizeof(PrivateDevmodeHeader::rcomMember);
constexpr size_t kDmPrivateTagAt = ZELT_DM_HEADER_AT(privateTag);
constexpr size_t kDmPrivateSizeAt = ZELT_DM_HEADER_AT(privateSize);
constexpr size_t kDmPrivateVersionAt = ZELT_DM_HEADER_AT(privateVersion);
#undef ZELT_DM_HEADER_AT
static_assert(kDmSignatureAt == 220 && kDmQuickCapsAt == 317 && kDmPrivateVersionAt == 357);
constexpr BYTE kDmRcomVersion = 5;
static_assert(kDmQuickCapsAt + kDmQuickBlockBytes == kDmPrivateTagAt);
static_assert(kDmSectionBaseAt[1] == kDmPrivateVersionAt + 4);

// Merge flags: the u32 flag word of a merge, kept in the work record while
// the merge runs and after it.
enum : DWORD {
  kMergePrompt = 0x4,               // DM_PROMPT: document property sheets
  kMergeInBuffer = 0x8,             // DM_IN_BUFFER: merge requested
  kMergeKeepIncomingLock = 0x10000, // the incoming rdmLockPrnMethod stays
  kMergeImageFormJob = 0x20000,
  kMergeKeepExcluded = 0x80000,     // read by the correctors
  kMergeLockStep = 0x200000,
  kMergeKeepJobBits = 0x400000,     // bits 0-1 of rdmSupportFunc2Select stay W's
  kMergeCapabilities = 0x1000000,
  kMergeDocument = 0x2000000,       // merge requested (document properties)
  kMergePrinterSheet = 0x4000000,
  kMergeQueueCheck = 0x8000000,
  kMergeSettingsFile = 0x10000000,
  kMergeNoSheet = 0x20000000,
  kMergeQuickApplied = 0x40000000,  // a quick-settings block was applied
};
// Step groups: a step runs when the flags have any bit of its mask.
constexpr DWORD kMergeMaskLocks = 0x0C220004;      // lock step, class-1 load
constexpr DWORD kMergeMaskTintBlock = 0x1023000C;
constexpr DWORD kMergeMaskUiControls = 0x10220004;
constexpr DWORD kMergeMaskTransacts = 0x1D220004;

// A new buffer for a context being built, defaulted: the queue's DEVMODE
// when it is this driver's (mode 0-2), else the model defaults with a fully
// valid queue DEVMODE laid over them. The context keeps its own buffer.
//   ctx   in-out: the context under construction (items, model, work record)
//   mode  in: devmode mode 0-3 of the build
// Returns the buffer (the caller installs it); NULL for a NULL context or
// when the block cannot be allocated.
DevmodeBuffer* DmCreateDefaultRecord(DrvContext* ctx, WORD mode);
// The graphics library's build: an adopted queue DEVMODE keeps its work
// section and driver version as the queue has them (no model defaults, no
// wdmDriverVersion). Same arguments and result.
DevmodeBuffer* GrDmCreateDefaultRecord(DrvContext* ctx, WORD mode);

// Rewrites the context's buffer with the model defaults: header, every item,
// host-derived items, public defaults, fallback reset, header texts, flag
// bytes and the language from "HelpFileName".
//   ctx  in-out: a context with a buffer (otherwise nothing happens)
void DmResetToDefaults(DrvContext* ctx);
// The first three steps of DmResetToDefaults: the private header, every item
// to its model default (rdmPresetNo default - 119; items 10004-10009 skipped;
// slot 10011 emptied), then the languages, font faces, character sets and
// driver identifier.
void DmResetItemsToDefaults(DrvContext* ctx);
// Turns the kept model defaults on or off (tests compare both ways) and
// empties them either way.
void DmSetDefaultsCache(int on);
// Contexts whose defaults were copied from a kept walk, since the process
// started.
long DmDefaultsCacheHits(void);
// Writes the environment flag bytes 1218-1234 of the context's buffer with
// their defaults, rdmCallSrc first and rdmUserCodeDLL last (rdmBidiFunc is
// not written). Both names are the same operation.
void DmResetFlagBytes(DrvContext* ctx);
void DmSetEnvironmentFlags(DrvContext* ctx);

// Writes the private header's fixed fields into the context's buffer:
// signature, rdmJobBinder 0, tag, size, version number and section bases.
void DmWritePrivateHeader(DrvContext* ctx);
// Writes the header texts of the context's buffer: rdmIniFileName and the two
// version texts (ANSI, 16 zero-filled bytes each), "DEDAREZ", rdmRcomVersion 5
// and zeroed quick-settings and quick-caps blocks.
void DmWriteHeaderTexts(DrvContext* ctx);
// Writes the section bases 0, 1236 and 6500 into a current-layout record.
//   record  in-out: at least 367 bytes; NULL is ignored
void DmRewriteSectionBases(DEVMODEW* record);

// The private-part checks against this driver's static model record.
//   record   in: a current-layout record of at least 1,236 bytes, or NULL
//   ignored  in: accepted for callers that pass a second argument (0)
// Returns 1 when it passes, 0 otherwise and for NULL.
//   Full:  tag, size 1016, version number, machine code, driver type
//   Model: tag, machine code, driver type
//   Size:  tag, size 1016, machine code, driver type
int DmCheckPrivateFull(const DEVMODEW* record, const void* ignored = nullptr);
int DmCheckPrivateModel(const DEVMODEW* record, const void* ignored = nullptr);
int DmCheckPrivateSize(const DEVMODEW* record, const void* ignored = nullptr);

// Sets an item to its model default through the mapped-value setter.
//   ctx  in-out: the context
//   id   in: the item identifier
// Returns the setter's result (the change-flag word), 0 for no such item.
uint64_t ItemResetToModelDefault(DrvContext* ctx, WORD id);

// Merges a caller's DEVMODE into the context's buffer W: decides on its
// private part (keep, upgrade, discard), applies a quick-settings block that
// came with it, keeps the bytes that describe this call, accepts the public
// fields and brings items and public fields in line.
//   ctx       in-out: a context with a buffer and a work record
//   incoming  in, optional: the caller's record, any layout; its own sizes
//             are trusted (dmSize + dmDriverExtra bytes are readable)
//   flags     in: merge flags; nothing happens unless 0x8 or 0x2000000
// Returns 1 (also when nothing was requested); 0 when a scratch block cannot
// be allocated or there is no context, buffer or work record: W and the
// work record are then unchanged.
int DmMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags);
// As DmMergeIncoming, reading no more than `incomingBytes` of the incoming
// record (a record whose sizes claim more is read only within them).
int DmMergeIncomingN(DrvContext* ctx, const DEVMODEW* incoming, size_t incomingBytes, DWORD flags);
// Both run the build of the library they are linked into (SettingsBuilds,
// storage/library_storage.h). The graphics library's build, whatever the
// library: no quick-settings block, GrDmMergePublicFields for the public
// fields, no companion flags and no job-control read; same arguments and
// result as DmMergeIncoming.
int GrDmMergeIncoming(DrvContext* ctx, const DEVMODEW* incoming, DWORD flags);
