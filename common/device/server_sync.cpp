// The synchronisations with the print server: the full one of an
// installation, the basic one of the older service, the connection refresh
// and the DEVMODE fetch of DrvConvertDevMode, with the file downloads and
// the application of the server's shared ini.
#include <cstring>

#include "device/bidi_shared_ini.h"
#include "device/bidi_state.h"
#include "device/server_library.h"
#include "device/server_sync.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_layout.h"
#include "settings/item_predicates.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "zplat/wstr.h"

namespace {

constexpr WCHAR kSharedIni[] = u"TV00C171.ini";
constexpr int kPresetEntries = 16;     // the preset list's length
constexpr int kQualityEntries = 256;   // the quality list's bound

// One file the server hands over, and what is done with its copy.
struct SrvFileRow {
  const WCHAR* name;
  int (*apply)(const WCHAR* copy, ServerSyncState* s, DrvContext* ctx);
};

int SrvApplySharedIni(const WCHAR* copy, ServerSyncState* s, DrvContext* ctx);

const SrvFileRow kSrvFileTable[] = {
    {kSharedIni, SrvApplySharedIni},
    {nullptr, nullptr},
};
static_assert(sizeof kSrvFileTable / sizeof kSrvFileTable[0] == 2);

// Holds one zeroed state for the length of a call, the library unloaded and
// the state freed at its end.
struct StateScope {
  ServerSyncState* s = static_cast<ServerSyncState*>(SysAllocZero(sizeof(ServerSyncState)));
  StateScope() = default;
  StateScope(const StateScope&) = delete;
  StateScope& operator=(const StateScope&) = delete;
  ~StateScope() {
    if (!s) return;
    SrvUnloadLibrary(s);
    SysFreeBlock(s);
  }
};

bool StartsWithNoCase(const WCHAR* text, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    WCHAR c = text[i];
    if (c >= u'A' && c <= u'Z') c = WCHAR(c + 32);
    char p = prefix[i];
    if (p >= 'A' && p <= 'Z') p = char(p + 32);
    if (c != WCHAR(static_cast<unsigned char>(p))) return false;
  }
  return true;
}

bool ToAnsi(const WCHAR* text, char* out) {
  out[0] = 0;
  return WideCharToMultiByte(CP_ACP, 0, text, -1, out, int(kSrvPathUnits), nullptr, nullptr) > 0;
}

// The steps after the type: the ANSI name, the library's saved information
// cleared, and the no-synchronisation mark of type 19.
bool Prepared(ServerSyncState* s, const WCHAR* printer, bool noSync) {
  if (!SrvConvertQueueName(s)) return false;
  auto clear = SrvExport<SrvSaveInformationClearFn>(s, kSrvSaveInformationClear);
  return clear && clear(printer, s->type) == 0 && !noSync;
}

bool ClientOsKnown(ServerSyncState* s) {
  auto os = SrvExport<SrvClientOsTypeFn>(s, kSrvClientOsType);
  return os && os(s->session, s->type, s->osRecord) == 0;
}

// "PresetList%d" / "QualityList%d" of the downloaded per-printer ini, each
// file fetched into `folder` under its own name. An entry without a
// backslash ends the list.
bool FetchList(ServerSyncState* s, const WCHAR* copy, const WCHAR* folder, const WCHAR* countKey, const char16_t* entry,
               int bound) {
  int count = int(ProfGetInt(s->queueName, countKey, 0, copy));
  if (count < 0) count = 0;
  if (count > bound) count = bound;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    WCHAR key[40];
    wsprintfW(key, u"%s%d", entry, i);
    WCHAR path[kSrvPathUnits] = {};
    ProfGetString(s->queueName, key, u"", path, kSrvPathUnits, copy);
    const WCHAR* name = nullptr;
    for (const WCHAR* p = path; *p; ++p)
      if (*p == u'\\') name = p + 1;
    if (!name) break;
    WCHAR local[kSrvPathUnits];
    // A name that climbs out of the folder, or names another drive, is not
    // a file the server may place here.
    if (!SrvIsPlainName(name) || !SrvJoinPath(local, folder, name) || !SrvFetchFile(s, path, local, name)) ok = false;
  }
  return ok;
}

// The full form's downloads into the per-printer download folder.
int SrvFetchFilesFull(ServerSyncState* s, DrvContext* ctx) {
  WCHAR folder[kSrvPathUnits];
  if (!SrvDownloadFolder(ctx, folder, true, true)) return 0;
  for (const SrvFileRow* row = kSrvFileTable; row->name; ++row) {
    WCHAR server[kSrvPathUnits], local[kSrvPathUnits];
    if (!SrvServerPath(s, row->name, server) || !SrvJoinPath(local, folder, row->name) ||
        !SrvFetchFile(s, server, local, row->name))
      return 0;
  }
  WCHAR iniName[kSrvPathUnits], server[kSrvPathUnits], copy[kSrvPathUnits];
  if (!SrvPrinterIniName(ctx, iniName) || !SrvServerPath(s, iniName, server) || !SrvJoinPath(copy, folder, iniName) ||
      !SrvFetchFile(s, server, copy, iniName))
    return 0;
  // Every list file must arrive: a later fetch that works must not hide an
  // earlier one that did not.
  const bool presets = FetchList(s, copy, folder, u"Count", u"PresetList", kPresetEntries);
  const bool quality = FetchList(s, copy, folder, u"QualityCount", u"QualityList", kQualityEntries);
  return presets && quality ? 1 : 0;
}

// The basic form's downloads into the "zelt" folder.
int SrvFetchFiles(ServerSyncState* s, DrvContext* ctx) {
  WCHAR folder[kSrvPathUnits];
  if (!SrvDownloadFolder(ctx, folder, false, true)) return 0;
  for (const SrvFileRow* row = kSrvFileTable; row->name; ++row) {
    WCHAR server[kSrvPathUnits], local[kSrvPathUnits];
    if (!SrvServerPath(s, row->name, server) || !SrvJoinPath(local, folder, row->name) ||
        !SrvFetchFile(s, server, local, row->name))
      return 0;
  }
  return 1;
}

int SrvApplySharedIni(const WCHAR* copy, ServerSyncState* s, DrvContext* ctx) {
  // Only a copy that holds a result and loads whole gives the local state a
  // result: one without a flag, with a flag of 0 (the server's own save
  // failed) or that this driver refuses leaves none, so the next sheet asks
  // the printer instead of trusting items the server never sent.
  const int flag = int(ProfGetInt(s->queueName, u"BidiFlag", 7, copy));
  bool taken = false;
  if (flag != 7 && (flag & 1)) {
    WorkRecord* w = ctx->work;
    WCHAR own[261];
    SfileCopyText(own, w->printerSection, 261);
    SfileCopyText(w->printerSection, s->queueName, 261);
    const DWORD func = CtxGetBidiFunc(ctx);
    // Keys the copy lacks fail the load's result but not the copy: the
    // status says whether the file itself was taken.
    CtxSetLoadStatus(ctx, kSfileUnreadable);
    BidiMergeIniFile(copy, ctx);
    taken = CtxGetLoadStatus(ctx) == kSfileAccepted;
    if (!taken) CtxSetBidiFunc(ctx, func);
    SfileCopyText(w->printerSection, own, 261);
  }
  if (!taken) {
    BidiClearSharedIni(ctx);
    if (flag == 7) return 1;
  } else {
    BidiSaveSharedIni(ctx);
  }
  SrvMarkPresetRefresh(ctx);
  return 1;
}

// The full synchronisation's run with the library bound by the caller.
int SrvSyncFull(ServerSyncState* s, DrvContext* ctx) {
  const WCHAR* printer = SrvPrinterName(ctx);
  if (!SrvBindLibraryFull(s, ctx) || !printer) return 0;
  bool noSync = false;
  const BYTE type = SrvAskServerType(s, printer, true, &noSync);
  if (type != 17 && type != 18) return 0;
  bool ok = Prepared(s, printer, noSync) && SrvConnect(s, true) && ClientOsKnown(s) && SrvFetchFilesFull(s, ctx) &&
            SrvLoadServerItems(s, ctx);
  if (!SrvDisconnect(s)) ok = false;
  if (ok) {
    auto* driver = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(ctx->printer, 3));
    auto setDevmode = SrvExport<SrvSetDevmodeFn>(s, kSrvSetDevmode);
    const WCHAR* ownFile = driver ? driver->pConfigFile : nullptr;
    ok = ownFile && ownFile[0] && setDevmode && setDevmode(s->type, printer, ownFile, "DrvConvertDevMode", 0, 0) == 0;
    SysFreeBlock(driver);
  }
  if (ok) {
    WCHAR folder[kSrvPathUnits], name[kSrvPathUnits], copy[kSrvPathUnits];
    ok = SrvDownloadFolder(ctx, folder, true, false) && SrvPrinterIniName(ctx, name) &&
         SrvJoinPath(copy, folder, name) && ProfWriteString(u"nexcom", u"NexcomFlg", u"1", copy);
  }
  return ok ? 1 : 0;
}

int SrvSyncBasic(ServerSyncState* s, DrvContext* ctx) {
  const WCHAR* printer = SrvPrinterName(ctx);
  if (!SrvBindLibrary(s, ctx) || !printer) return 0;
  bool noSync = false;
  const BYTE type = SrvAskServerType(s, printer, true, &noSync);
  if (type != 17 && type != 18) return 0;
  bool ok = Prepared(s, printer, noSync) && SrvConnect(s, false) && ClientOsKnown(s) && SrvFetchFiles(s, ctx) &&
            SrvLoadServerItems(s, ctx);
  if (!SrvDisconnect(s)) ok = false;
  if (ok) ok = SrvApplyFilesIn(s, ctx, false) != 0;
  return ok ? 1 : 0;
}

}  // namespace

// ---- Shared steps ---------------------------------------------------------------------

int SrvServerPath(const ServerSyncState* s, const WCHAR* name, WCHAR* out) {
  DWORD major = 0;
  std::memcpy(&major, s->osRecord + 4, sizeof major);
  return SrvJoinPath(out, major >= 5 ? u"%SystemDrive%\\_zelt" : u"%SystemRoot%", name);
}

int SrvFetchFile(ServerSyncState* s, const WCHAR* serverPath, const WCHAR* localPath, const WCHAR* fileName) {
  if (!SrvIsPlainName(fileName)) return 0;
  if (!ToAnsi(serverPath, s->ansiPath1) || !ToAnsi(localPath, s->ansiPath2)) return 0;
  // Files of the server's driver folder are per queue: the library needs
  // the queue's name to find them.
  const char* queue = StartsWithNoCase(serverPath, "%Driver%") ? s->queueNameAnsi : nullptr;
  auto getSize = SrvExport<SrvRegFileGetSizeFn>(s, kSrvRegFileGetSize);
  auto getFile = SrvExport<SrvGetDataFileFn>(s, kSrvGetDataFile);
  DWORD size = 0;
  if (!getSize || !getFile || getSize(s->session, s->type, s->ansiPath1, 1, queue, &size) != 0) return 0;
  if (size == 0) {
    // An empty file on the server is an empty copy here, never the copy of
    // an earlier synchronisation.
    HANDLE h = CreateFileW(localPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    CloseHandle(h);
    return 1;
  }
  if (getFile(s->session, s->type, s->ansiPath1, s->ansiPath2, 0, 0, size) != 0) return 0;
  // A library that reports a download it did not make would mark the queue
  // synchronised without its files.
  const DWORD attributes = GetFileAttributesW(localPath);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int SrvLoadServerItems(ServerSyncState* s, DrvContext* ctx) {
  PdataLoadItems(ctx->printer, ctx, 2, kPdataFromServer, s);
  SrvMarkPresetRefresh(ctx);
  return 1;
}

int SrvApplyFilesIn(ServerSyncState* s, DrvContext* ctx, bool perPrinter) {
  WCHAR folder[kSrvPathUnits];
  if (!SrvDownloadFolder(ctx, folder, perPrinter, false)) return 0;
  int all = 1;
  for (const SrvFileRow* row = kSrvFileTable; row->name; ++row) {
    WCHAR copy[kSrvPathUnits];
    if (!SrvJoinPath(copy, folder, row->name) || !row->apply(copy, s, ctx)) all = 0;
  }
  return all;
}

// ---- The synchronisations -------------------------------------------------------------

int SrvSyncWithDevmode(DrvContext* ctx) {
  const int state = SrvGetConnectionState(ctx);
  if (state != 2) return state;
  StateScope scope;
  if (!scope.s || !SrvSyncFull(scope.s, ctx)) return 0;
  // "NexcomConnection" last: once it reads 1 no later call fetches again, so
  // everything else must already be in place.
  SrvWriteMarker(ctx->printer, u"NexcomIni", 1);
  return SrvWriteMarker(ctx->printer, u"NexcomConnection", 1);
}

int SrvSyncSharedIni(DrvContext* ctx) {
  const int state = SrvGetConnectionState(ctx);
  if (state != 2) return state;
  StateScope scope;
  if (!scope.s || !SrvSyncBasic(scope.s, ctx)) return 0;
  return SrvWriteMarker(ctx->printer, u"NexcomConnection", 1);
}

int SrvRefreshConnection(DrvContext* ctx) {
  const WCHAR* printer = SrvPrinterName(ctx);
  StateScope scope;
  ServerSyncState* s = scope.s;
  if (!s || !printer || !SrvBindLibraryFull(s, ctx)) return 0;
  bool noSync = false;
  const BYTE type = SrvAskServerType(s, printer, true, &noSync);
  if (type != 17 && type != 18) return 0;
  return Prepared(s, printer, noSync) ? 1 : 0;
}

int SrvFetchDevmode(DrvContext* ctx, void* block, DWORD* type) {
  if (type) *type = 0;
  const WCHAR* printer = SrvPrinterName(ctx);
  if (!block || !printer || !SrvIsAvailable(ctx)) return 0;
  StateScope scope;
  ServerSyncState* s = scope.s;
  if (!s || !SrvBindLibraryFull(s, ctx)) return 0;
  const BYTE t = SrvAskServerType(s, printer, false, nullptr);
  if (type) *type = t;
  if (t != 18 || !SrvConvertQueueName(s)) return 0;
  int fetched = 0;
  if (SrvConnect(s, true)) {
    auto getSize = SrvExport<SrvDevmodeSizeFn>(s, kSrvDevmodeSize);
    auto get = SrvExport<SrvDevmodeFn>(s, kSrvDevmode);
    DWORD size = 0;
    // Only a block of exactly this driver's size is asked for: the server's
    // answer lands in the caller's buffer of that size.
    if (getSize && get && getSize(s->session, s->type, s->queueNameAnsi, &size) == 0 && size == kDmDevmodeSize) {
      BYTE* staged = static_cast<BYTE*>(SysAllocZero(kDmDevmodeSize));
      if (staged && get(s->session, s->type, s->queueNameAnsi, size, staged) == 0) {
        std::memcpy(block, staged, kDmDevmodeSize);
        fetched = 1;
      }
      SysFreeBlock(staged);
    }
  }
  SrvDisconnect(s);
  return fetched;
}
