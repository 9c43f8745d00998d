// Environment services: the driver's thin layer over the print spooler, the
// version and security services of Windows and the process. What the spooler
// knows about a queue and its driver, what kind of queue it is, which Windows
// runs, and how work on shared files is serialised.
//
// Process-wide state (one set per library and process, zero at load): the
// settings mutex handle, two cache locks, the NT 5 answer and the
// terminal-server answer. Per-context state lives in the work record's
// printer-information cache (connectionState, printerSection, driverName,
// attributesKnown, attributes, printerName, useMutex, adminCheck).
#pragma once

#include "settings/context.h"
#include "zplat/zplat.h"

// Field sizes of the printer-information cache, in UTF-16 units with the NUL.
constexpr size_t kDriverNameUnits = 32;
constexpr size_t kPrinterNameUnits = 261;
static_assert(sizeof(WorkRecord::driverName) / sizeof(WCHAR) == kDriverNameUnits);
static_assert(sizeof(WorkRecord::printerSection) / sizeof(WCHAR) == kPrinterNameUnits);
static_assert(sizeof(WorkRecord::printerName) / sizeof(WCHAR) == kPrinterNameUnits);

// Connection states of the work record.
enum : DWORD {
  kConnUnknown = 0,
  kConnRemote = 1,  // the printer record names a server
  kConnLocal = 2,
};

// ---- Read passes ---------------------------------------------------------------
// A build or a merge reads the machine settings, the spooler's records, the
// printer data and the places of the ini files many times over; one read
// pass (zplat_BeginReadPass) takes each once for the operation's length,
// while anything this process writes meanwhile is read again. Nothing is
// kept past the operation: the next one sees what other processes wrote.
class SysReadPass {
 public:
  SysReadPass();
  ~SysReadPass();
  SysReadPass(const SysReadPass&) = delete;
  SysReadPass& operator=(const SysReadPass&) = delete;

 private:
  bool open_;
};
// Whether operations open read passes (1, the default) or leave every read
// to check its source (0; tests compare the two).
void SysSetReadPasses(int on);

// ---- Spooler records -------------------------------------------------------
// The queue's driver information record (GetPrinterDriverW, default
// environment) by the two-call size protocol.
//   printer  in: printer handle
//   level    in: record level (callers ask for 3)
// Returns one new zero-filled block (free with SysFreeBlock), or NULL when
// the sizing call does not fail with ERROR_INSUFFICIENT_BUFFER and a non-zero
// size, the block cannot be allocated or the second call fails.
void* SysGetDriverInfo(HANDLE printer, DWORD level);
// The same for the printer information record (GetPrinterW; callers ask for
// level 2).
void* SysGetPrinterInfo(HANDLE printer, DWORD level);

// Fills the empty fields of the context's printer-information cache from a
// record: connection state, printer section name (server-name rule applied),
// driver name, attributes, raw printer name. A name longer than its field is
// refused: the field stays empty and the event is logged.
//   info  in: PRINTER_INFO_2 or NULL (nothing done)
//   ctx   in-out: context or NULL (nothing done)
void SysCachePrinterInfo(const PRINTER_INFO_2W* info, DrvContext* ctx);

// 1 when any bit of `mask` is set in the queue's Attributes, read once per
// context; 0 when they cannot be read (nothing cached then).
int SysHasPrinterAttribute(DWORD mask, DrvContext* ctx);
// SysHasPrinterAttribute with PRINTER_ATTRIBUTE_ENABLE_BIDI.
int SysIsBidiEnabled(DrvContext* ctx);
// 1 when the context's queue is a connection to a print server, 0 for a
// local queue. Asked once per context: a failed query counts as local for
// the context's life.
int SysIsPrinterConnection(DrvContext* ctx);
// The same answer read afresh from the spooler (filling the cache from the
// record); 0 when the query fails.
int SysQueryConnection(DrvContext* ctx);
// 1 when the queue of a bare printer handle is a connection, read afresh;
// 0 also when the query fails.
int SysIsPrinterConnectionH(HANDLE printer);
// The negation of SysIsPrinterConnectionH (1 when the query fails).
int SysIsLocalPrinterH(HANDLE printer);
// 1 when the record names a server; 0 for NULL.
int SysInfoHasServer(const PRINTER_INFO_2W* info);
// The negation of SysInfoHasServer (1 for NULL).
int SysInfoIsLocal(const PRINTER_INFO_2W* info);
// 1 when a local queue's recorded name ("ZELTPrinterName") is missing or
// differs, without regard to case, from its current name.
//   printer  in: printer handle
//   info     in: the queue's PRINTER_INFO_2 or NULL (answers 0)
// Answers 0 for a connection, a queue with a "ClientName" value, a
// server-synchronised queue and when the compare buffer cannot be allocated.
int SysPrinterRenamed(HANDLE printer, const PRINTER_INFO_2W* info);

// ---- Locks -------------------------------------------------------------------
// Library attach: empties both context caches, creates both cache locks
// (spin count 4000), clears the settings mutex handle. Run again while the
// locks exist (the driver enabled twice), it only creates a lock whose
// creation failed, and keeps the caches and the mutex handle.
void SysInitLocks(void);
// Library detach: deletes the cache locks that exist and closes the settings
// mutex handle.
void SysDeleteLocks(void);
// Enters / leaves cache lock `n` (1 capability cache, 2 general cache); any
// other n does nothing. A lock whose creation failed is created again at the
// next enter; until then the cache runs unlocked.
void SysEnterCacheLock(int n);
void SysLeaveCacheLock(int n);

// ---- Settings mutex ----------------------------------------------------------
// Creates or opens the machine-wide mutex "Global\ZeltMutexTse" with a NULL
// DACL, not owned. Returns a new handle, or NULL when a security call or the
// creation fails.
HANDLE SysCreateSettingsMutex(void);
// Takes the settings mutex for the calling thread (nested takes are counted).
//   ctx  in: context or NULL; a context built with flag 0x100 takes nothing
// The process's handle is created on first use; when that fails the caller
// proceeds unlocked and the next acquire tries again. A wait that fails
// leaves the mutex not owned and the paired release skips it.
void SysAcquireSettingsMutex(DrvContext* ctx);
// Gives back one take of SysAcquireSettingsMutex (same context rule).
void SysReleaseSettingsMutex(DrvContext* ctx);
// Library detach: closes the process's handle and clears it.
void SysCloseSettingsMutex(void);
// The process's handle, NULL before the first acquire and after the close;
// for diagnostics (the handle stays the mutex module's).
HANDLE SysSettingsMutexHandle(void);

// ---- Versions ----------------------------------------------------------------
// Zero-fills `info`, sets its size (276) and calls GetVersionExW; returns
// that result.
BOOL SysGetOsVersion(OSVERSIONINFOW* info);
// Version tests, 1 or 0; a failed version query answers 0.
int SysIsNt5OrLater(void);         // major >= 5; the first answer is kept for the process
int SysIsServer2003OrLater(void);  // 6 or later, or 5.2+ not a workstation
int SysIsVistaOrLater(void);       // major > 5
int SysIsWin9x(void);              // platform VER_PLATFORM_WIN32_WINDOWS
int SysIsWin2000PreSp4(void);      // 5.0, service pack below 4
int SysIsWin2000Sp4(void);         // 5.0, service pack 4

// ---- Terminal server -----------------------------------------------------------
// 1 when the driver runs under terminal services. On a 5.2 server or any
// version 6 and later with a printer handle, the probe library "TV00C150.dll"
// in the queue's driver folder decides alone (missing library or export: 0);
// otherwise the version service's terminal suite decides.
//   printer  in: printer handle or NULL
int SysIsTerminalServer(HANDLE printer);
// The same, with the driver folder taken from `driver` when given.
//   driver  in: the queue's DRIVER_INFO_3 or NULL
int SysIsTerminalServerForDriver(HANDLE printer, const DRIVER_INFO_3W* driver);
// The first answer of either cached variant, kept for the process.
int SysIsTerminalServerCached(HANDLE printer);
int SysIsTerminalServerForDriverCached(HANDLE printer, const DRIVER_INFO_3W* driver);
// Forgets every kept answer (the cached variants' and the probe files'), so
// the next test asks again: for a host that moves the process to another
// machine, as a test does.
void SysForgetTerminalServerAnswers(void);

// ---- Administrator ---------------------------------------------------------------
// 1 when the caller counts as an administrator: always for a context built
// with flag 0x200, else SysCheckAdminAccess.
//   ctx  in: context or NULL
int SysIsAdmin(DrvContext* ctx);
// 1 when the calling thread's token (its impersonation token, else the
// process's user) belongs to the local Administrators group; 0 on any
// failure. A thread that already impersonates keeps its impersonation.
int SysCheckAdminAccess(void);
// 1 when the printer-data value "AdminChange" was read and is non-zero.
//   printer  in: printer handle
//   value    out: the value read (untouched when the read fails)
int SysIsAdminChangeSet(HANDLE printer, DWORD* value);

// ---- Diagnostics ------------------------------------------------------------------
// Writes one line to the debugger's log where the system has one.
void SysDebugLog(const WCHAR* text);
