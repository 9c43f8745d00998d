// The synchronisation library's exports and the per-call state they work
// on. Internal to the print-server client (device/server_*.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/context.h"

// The library's exports as the client calls them; every export answers a
// status (0 = success) except the disconnect (non-zero = failure) and
// QWGetServerType (the server type). A session is a 64-bit handle.
using SrvRegFileGetSizeFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* serverPath, DWORD one,
                                           const char* queueOrNull, DWORD* size);
using SrvGetPrinterDataFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* queue, const char* key,
                                           const char* value, DWORD size, BYTE* out);
using SrvGetPrinterDataSizeFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* queue, const char* key,
                                               const char* value, DWORD* size);
using SrvDevmodeFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* queue, DWORD size, void* out);
using SrvDevmodeSizeFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* queue, DWORD* size);
using SrvSetDevmodeFn = DWORD(WINAPI*)(DWORD type, const WCHAR* printer, const WCHAR* libraryPath,
                                       const char* exportName, DWORD zero1, DWORD zero2);
using SrvGetDataFileFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, const char* serverPath, const char* localPath,
                                        DWORD zero1, DWORD zero2, DWORD size);
using SrvDisconnectFn = DWORD(WINAPI*)(ULONGLONG session, BYTE* connection, DWORD type);
using SrvConnectFn = DWORD(WINAPI*)(DWORD type, ULONGLONG* session, BYTE* connection);
using SrvConnectExFn = DWORD(WINAPI*)(DWORD type, ULONGLONG* session, BYTE* connection, BYTE* information,
                                      DWORD* unused);
using SrvSaveInformationClearFn = DWORD(WINAPI*)(const WCHAR* printer, DWORD type);
using SrvClientOsTypeFn = DWORD(WINAPI*)(ULONGLONG session, DWORD type, BYTE* osRecord);
using SrvGetServerTypeFn = DWORD(WINAPI*)(const WCHAR* printer, DWORD nameBytes, DWORD informationBytes,
                                          WCHAR* queueName, BYTE* information);

enum SrvSlot : unsigned {
  kSrvRegFileGetSize = 0,
  kSrvRegFileGetData = 1,  // bound, never called
  kSrvGetPrinterData = 2,
  kSrvGetPrinterDataSize = 3,
  kSrvDevmode = 4,
  kSrvDevmodeSize = 5,
  kSrvSetDevmode = 6,
  kSrvSaveDevmodeClear = 7,  // bound, never called
  kSrvGetDataFile = 8,
  kSrvDisconnect = 9,
  kSrvConnect = 10,
  kSrvConnectEx = 11,
  kSrvSaveInformationClear = 12,
  kSrvClientOsType = 13,
  kSrvGetServerType = 14,
  kSrvSlotCount = 15,
};

constexpr size_t kSrvNameUnits = 260;
constexpr size_t kSrvInformationBytes = 512;
constexpr size_t kSrvConnectionBytes = 514;
constexpr size_t kSrvOsRecordBytes = 276;  // laid out like OSVERSIONINFOW
constexpr size_t kSrvPathUnits = 260;

// One synchronisation's state, allocated zeroed for each call and freed
// afterwards.
//   offset  size  field
//      0     120  export slots 0-14
//    120       8  module (NULL once unloaded)
//    128       1  server type
//    130     520  server queue name (UTF-16): the section name in the
//                 server's ini files
//    650     260  the same in the ANSI code page
//    910     512  server information (QWGetServerType, to the connect)
//   1422     514  connection data (connect and disconnect)
//   1936       8  session (non-zero = connected)
//   1944     276  operating-system record: major version at byte 4,
//                 platform id at byte 16
//   2220     260  ANSI path 1 (server path, or key)
//   2480     260  ANSI path 2 (local path, or value name)
//   2740     520  work path 1 (UTF-16)
//   3260     520  work path 2 (UTF-16)
struct ServerSyncState {
  void* slots[kSrvSlotCount];
  HMODULE module;
  BYTE type;
  WCHAR queueName[kSrvNameUnits];
  char queueNameAnsi[kSrvNameUnits];
  BYTE information[kSrvInformationBytes];
  BYTE connection[kSrvConnectionBytes];
  ULONGLONG session;
  BYTE osRecord[kSrvOsRecordBytes];
  char ansiPath1[kSrvPathUnits];
  char ansiPath2[kSrvPathUnits];
  WCHAR workPath1[kSrvPathUnits];
  WCHAR workPath2[kSrvPathUnits];
};
static_assert(offsetof(ServerSyncState, module) == 120);
static_assert(offsetof(ServerSyncState, queueName) == 130);
static_assert(offsetof(ServerSyncState, information) == 910);
static_assert(offsetof(ServerSyncState, session) == 1936);
static_assert(offsetof(ServerSyncState, osRecord) == 1944);
static_assert(offsetof(ServerSyncState, workPath2) == 3260);

template <class Fn>
Fn SrvExport(const ServerSyncState* s, SrvSlot slot) {
  return reinterpret_cast<Fn>(s->slots[slot]);
}

// Each zeroes the state, loads the library from the system folder and binds
// its exports: SrvBindLibrary the 13 without slots 6, 7 and 11, the others
// all 15. Returns 1 only when every export it needs was found; the library
// stays loaded either way until SrvUnloadLibrary.
int SrvBindLibrary(ServerSyncState* s, DrvContext* ctx);
int SrvBindLibraryFull(ServerSyncState* s, DrvContext* ctx);
int SrvBindLibraryNoCtx(ServerSyncState* s);
void SrvUnloadLibrary(ServerSyncState* s);

// Asks QWGetServerType for `printer` into the state. The queue name and the
// information must end inside their buffers; otherwise the answer is 0 (no
// synchronisation). With `mapNineteen` a type of 19 answers 17 and sets
// `noSync`.
BYTE SrvAskServerType(ServerSyncState* s, const WCHAR* printer, bool mapNineteen, bool* noSync);
// Converts the server queue name into its ANSI field. 1 when it fits.
int SrvConvertQueueName(ServerSyncState* s);
// Connects through the export the caller bound: 1 when it answered 0.
int SrvConnect(ServerSyncState* s, bool extended);
// Disconnects when a session is open: 1 unless the library refused.
int SrvDisconnect(ServerSyncState* s);

// Printer-data markers (REG_BINARY, 4 bytes). Read: 1 with the value.
int SrvReadMarker(HANDLE printer, const WCHAR* name, DWORD* value);
int SrvWriteMarker(HANDLE printer, const WCHAR* name, DWORD value);
// Printer data and the per-printer ini's "PresetRefresh" = 1.
void SrvMarkPresetRefresh(DrvContext* ctx);

// The download folder: the per-printer one (the shared data folder, a
// backslash and the queue's sanitised name) or the basic form's "zelt"
// folder in it; created when `create`. 1 with the folder in `out`
// (kSrvPathUnits), no trailing backslash.
int SrvDownloadFolder(DrvContext* ctx, WCHAR* out, bool perPrinter, bool create);
// `folder`, a backslash and `name` into `out` (kSrvPathUnits). 1 when it fits.
int SrvJoinPath(WCHAR* out, const WCHAR* folder, const WCHAR* name);
// The file part of the per-printer ini's path into out[kSrvPathUnits].
int SrvPrinterIniName(DrvContext* ctx, WCHAR* out);
// The context's queue name as the library knows the printer.
const WCHAR* SrvPrinterName(DrvContext* ctx);
// Whether `name` is a plain file name: no '/', '\\' or ':', not "." or "..",
// not empty.
bool SrvIsPlainName(const WCHAR* name);

// The server's printer data of storage class 2 into the queue's, then the
// preset-refresh mark. Returns 1.
int SrvLoadServerItems(ServerSyncState* s, DrvContext* ctx);
// Fetches one file: 1 when the server had it (empty: an empty local file)
// and it is at `localPath` afterwards.
int SrvFetchFile(ServerSyncState* s, const WCHAR* serverPath, const WCHAR* localPath, const WCHAR* fileName);
// The server path of file `name` by the server's version, into `out`.
int SrvServerPath(const ServerSyncState* s, const WCHAR* name, WCHAR* out);
// Applies the downloaded shared ini of the per-printer download folder
// (`perPrinter`) or of the "zelt" folder. Returns 1 when every row applied.
int SrvApplyFilesIn(ServerSyncState* s, DrvContext* ctx, bool perPrinter);
