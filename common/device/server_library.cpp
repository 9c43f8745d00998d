// Whether the print-server client is in use, the binding of the
// synchronisation library, and the helpers every synchronisation shares.
#include <cstring>

#include "device/server_library.h"
#include "device/server_sync.h"
#include "settings/ctx_services.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zplat/wstr.h"

namespace {

// Decides whether a queue may use the print-server client, then loads the library and offers the
// steps that work on one shared ServerSyncState. A caller passes the gate, binds, asks the server
// type, converts the queue name, connects, disconnects and finally unloads. Binding wipes the
// state, so it comes first. The type query fills in the type, queue name and information that
// conversion and connecting read. The remaining helpers build local paths and read or write the
// markers recording what has been synchronised.
constexpr WCHAR kSwitchKey[] = u"Software\\TORVA\\Vantro Printer Driver";

// The order must match SrvSlot: Bind stores the address of name i in slots[i], and SrvExport casts
// it to the caller's function type. Index 9, for example, is both QWPrintConfigDisConnect and
// kSrvDisconnect; a swapped pair would be called with the wrong arguments.
const char* const kExportNames[kSrvSlotCount] = {
    "QWRegFileGetSize",        "QWRegFileGetData",     "QWGetPrinterData",       "QWGetPrinterDataSize",
    "QWDevmode",               "QWDevmodeSize",        "QWSetDevmode",           "QWSaveDevmodeClear",
    "QWGetDataFile",           "QWPrintConfigDisConnect", "QWPrintConfigConnect", "QWPrintConfigConnectEx",
    "QWSaveInformationClear",  "QWClientOSType",       "QWGetServerType",
};

// The library of this build: "QWBIDISS.dll" with feature bit 7, the older
// service's "NEXCOMSV.dll" with bit 0 alone; NULL with neither.
const WCHAR* LibraryName() {
  if (TblIsFeatureBit(7)) return u"QWBIDISS.dll";
  if (TblIsFeatureBit(0)) return u"NEXCOMSV.dll";
  return nullptr;
}

// Answers the bit 0 name even when neither bit is set. Gate never reads it in that case, because
// it has already returned for want of a library.
const WCHAR* SwitchName() { return TblIsFeatureBit(7) ? u"QWBIDI_FLG" : u"NEXCOM_FLG"; }

// The library's full path in the system folder into out[kSrvPathUnits].
bool LibraryPath(WCHAR* out) {
  const WCHAR* name = LibraryName();
  if (!name) return false;
  WCHAR folder[kSrvPathUnits] = {};
  // GetSystemDirectoryW answers the size it needs when the buffer is too short, so a result of 260
  // or more means the folder was not written.
  const UINT n = GetSystemDirectoryW(folder, kSrvPathUnits);
  return n && n < kSrvPathUnits && SrvJoinPath(out, folder, name);
}

// All three must hold; the registry value and the file are asked first, so
// that a machine without the service never loads the terminal-server probe
// for this question.
int Gate(HANDLE printer) {
  if (!printer) return kSrvGateNoPrinter;
  if (!LibraryName()) return kSrvGateNoLibraryInBuild;
  DWORD on = 0;
  // Only the value 1 switches the client on; a stored 2 counts as off.
  if (!PdataReadMachineValue(kSwitchKey, SwitchName(), &on, sizeof on) || on != 1) return kSrvGateSwitchOff;
  WCHAR path[kSrvPathUnits];
  if (!LibraryPath(path)) return kSrvGateLibraryMissing;
  const DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return kSrvGateLibraryMissing;
  return SysIsTerminalServer(printer) == 1 ? kSrvGateOpen : kSrvGateNoTerminalServer;
}

bool Available(HANDLE printer) { return Gate(printer) == kSrvGateOpen; }

// Clears the whole state first, so a module or session still held in it would be lost. A result of
// 0 can still leave the library loaded, and callers must unload after a failure too.
int Bind(ServerSyncState* s, bool all) {
  if (!s) return 0;
  std::memset(s, 0, sizeof *s);
  WCHAR path[kSrvPathUnits];
  if (!LibraryPath(path)) return 0;
  s->module = LoadLibraryW(path);
  if (!s->module) return 0;
  int complete = 1;
  for (unsigned slot = 0; slot < kSrvSlotCount; ++slot) {
    s->slots[slot] = reinterpret_cast<void*>(GetProcAddress(s->module, kExportNames[slot]));
    // The three exempt exports are still looked up in the short form. If one is absent its slot
    // stays NULL without failing the bind, so users of a slot test it before calling.
    const bool needed = all || (slot != kSrvSetDevmode && slot != kSrvSaveDevmodeClear && slot != kSrvConnectEx);
    if (needed && !s->slots[slot]) complete = 0;
  }
  return complete;
}

bool EndsWithin(const WCHAR* text, size_t units) {
  for (size_t i = 0; i < units; ++i)
    if (!text[i]) return true;
  return false;
}

}  // namespace

// ---- The gate ---------------------------------------------------------------------

int SrvIsAvailable(DrvContext* ctx) { return ctx && ctx->work && Available(ctx->printer) ? 1 : 0; }

int SrvGateReason(HANDLE printer, const WCHAR** library, const WCHAR** switchName) {
  if (library) *library = LibraryName();
  if (switchName) *switchName = SwitchName();
  return Gate(printer);
}

// 0 means the client is not available, 1 already synchronised, 2 available but still to be
// synchronised. A missing marker, or one holding anything but 1, gives 2, the only state in which
// the synchronisations go on to fetch.
int SrvGetConnectionState(DrvContext* ctx) {
  if (!SrvIsAvailable(ctx)) return 0;
  DWORD connected = 0;
  return SrvReadMarker(ctx->printer, u"NexcomConnection", &connected) && connected == 1 ? 1 : 2;
}

// ---- Binding ------------------------------------------------------------------------

int SrvBindLibrary(ServerSyncState* s, DrvContext*) { return Bind(s, false); }
int SrvBindLibraryFull(ServerSyncState* s, DrvContext*) { return Bind(s, true); }
int SrvBindLibraryNoCtx(ServerSyncState* s) { return Bind(s, true); }

// Does not close a session: SrvDisconnect needs its export slot, so it must run before this. The
// slots are cleared because their addresses are invalid once the library is gone. A repeated call
// finds no module and returns.
void SrvUnloadLibrary(ServerSyncState* s) {
  if (!s || !s->module) return;
  FreeLibrary(s->module);
  s->module = nullptr;
  std::memset(s->slots, 0, sizeof s->slots);
}

// ---- Shared steps ---------------------------------------------------------------------

BYTE SrvAskServerType(ServerSyncState* s, const WCHAR* printer, bool mapNineteen, bool* noSync) {
  if (noSync) *noSync = false;
  auto ask = SrvExport<SrvGetServerTypeFn>(s, kSrvGetServerType);
  if (!ask || !printer) return 0;
  const BYTE type = BYTE(ask(printer, DWORD(sizeof s->queueName), DWORD(sizeof s->information), s->queueName,
                             s->information));
  // A name or information that runs to its buffer's end would be read past
  // it by every later step.
  if (!EndsWithin(s->queueName, kSrvNameUnits) || !std::memchr(s->information, 0, sizeof s->information)) {
    s->queueName[0] = 0;
    return s->type = 0;
  }
  s->type = type;
  // The state then holds 17, which later library calls receive, while noSync alone remembers the
  // 19. Callers that pass false see 19 itself.
  if (mapNineteen && type == 19) {
    if (noSync) *noSync = true;
    s->type = 17;
  }
  return s->type;
}

int SrvConvertQueueName(ServerSyncState* s) {
  s->queueNameAnsi[0] = 0;
  // The length -1 converts the terminator as well, so even an empty name gives 1. The limit is in
  // bytes: 200 characters of two bytes each need 401 and fail, although they fit the UTF-16 field.
  const int n = WideCharToMultiByte(CP_ACP, 0, s->queueName, -1, s->queueNameAnsi, int(sizeof s->queueNameAnsi),
                                    nullptr, nullptr);
  return n > 0 ? 1 : 0;
}

// Needs the type, and in the extended form the information, from SrvAskServerType. The extended
// export is guaranteed only after a full bind.
int SrvConnect(ServerSyncState* s, bool extended) {
  if (extended) {
    auto connect = SrvExport<SrvConnectExFn>(s, kSrvConnectEx);
    DWORD unused = 0;
    return connect && connect(s->type, &s->session, s->connection, s->information, &unused) == 0 ? 1 : 0;
  }
  auto connect = SrvExport<SrvConnectFn>(s, kSrvConnect);
  return connect && connect(s->type, &s->session, s->connection) == 0 ? 1 : 0;
}

int SrvDisconnect(ServerSyncState* s) {
  if (!s->session) return 1;
  auto disconnect = SrvExport<SrvDisconnectFn>(s, kSrvDisconnect);
  const DWORD rc = disconnect ? disconnect(s->session, s->connection, s->type) : 1;
  // Cleared even when the library refused, so a second call reports 1 and does not try again.
  s->session = 0;
  return rc == 0 ? 1 : 0;
}

int SrvReadMarker(HANDLE printer, const WCHAR* name, DWORD* value) {
  DWORD got = 0;
  *value = 0;
  return PdataReadZeroed(printer, value, sizeof *value, name, &got);
}

int SrvWriteMarker(HANDLE printer, const WCHAR* name, DWORD value) {
  return PdataWriteBinary(printer, &value, sizeof value, name);
}

// The ini copy is written only when both a path and a section name exist. Neither write's result
// is reported.
void SrvMarkPresetRefresh(DrvContext* ctx) {
  SrvWriteMarker(ctx->printer, u"PresetRefresh", 1);
  WCHAR ini[kSrvPathUnits];
  SfileCopyText(ini, SfileGetPrinterIniPath(ctx), kSrvPathUnits);
  const WCHAR* section = UlistGetSection(ctx);
  if (ini[0] && section && section[0]) ProfWriteString(section, u"PresetRefresh", u"1", ini);
}

int SrvJoinPath(WCHAR* out, const WCHAR* folder, const WCHAR* name) {
  out[0] = 0;
  const size_t f = zplat::wstr::u16nlen(folder, kSrvPathUnits);
  const size_t n = zplat::wstr::u16nlen(name, kSrvPathUnits);
  const bool slash = f > 0 && folder[f - 1] == u'\\';
  // Counts the added backslash and the terminator: a 250-unit folder without a backslash takes a
  // name of 8 units (250 + 1 + 8 + 1 = 260), but not 9.
  if (f + (slash ? 0 : 1) + n + 1 > kSrvPathUnits) return 0;
  std::memcpy(out, folder, f * sizeof(WCHAR));
  size_t at = f;
  if (!slash) out[at++] = u'\\';
  std::memcpy(out + at, name, n * sizeof(WCHAR));
  out[at + n] = 0;
  return 1;
}

int SrvDownloadFolder(DrvContext* ctx, WCHAR* out, bool perPrinter, bool create) {
  out[0] = 0;
  WCHAR shared[kSrvPathUnits] = {};
  // The resolved folder, so the fetch and every later reader agree when
  // "_ZELTDirectory" moves it.
  if (!SfileGetSharedDataDir(shared, kSrvPathUnits, ctx) || !shared[0]) return 0;
  if (create) SfileCreateSharedDataDirCtx(ctx);
  WCHAR name[kSrvNameUnits];
  if (perPrinter) {
    if (!SrvSanitiseName(SrvPrinterName(ctx), name, kSrvNameUnits)) return 0;
  } else {
    std::memcpy(name, u"zelt", sizeof u"zelt");
  }
  if (!SrvJoinPath(out, shared, name)) return 0;
  // A folder left by an earlier synchronisation is accepted. Without `create` the path is returned
  // without checking that it exists.
  if (create && !CreateDirectoryW(out, nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return 0;
  return 1;
}

int SrvPrinterIniName(DrvContext* ctx, WCHAR* out) {
  out[0] = 0;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (!ini || !ini[0]) return 0;
  const WCHAR* name = ini;
  // Keeps what follows the last backslash, so "C:\a\q.ini" gives "q.ini". A path ending in a
  // backslash leaves an empty name, which is refused below.
  for (const WCHAR* p = ini; *p; ++p)
    if (*p == u'\\') name = p + 1;
  if (!SrvIsPlainName(name)) return 0;
  SfileCopyText(out, name, kSrvPathUnits);
  return 1;
}

// Turns an empty name into NULL, so callers need a single test.
const WCHAR* SrvPrinterName(DrvContext* ctx) {
  const WCHAR* name = PdataGetPrinterName(ctx);
  return name && name[0] ? name : nullptr;
}

bool SrvIsPlainName(const WCHAR* name) {
  if (!name || !name[0]) return false;
  if (name[0] == u'.' && (!name[1] || (name[1] == u'.' && !name[2]))) return false;
  size_t n = 0;
  for (; name[n]; ++n) {
    if (n >= kSrvPathUnits) return false;
    if (name[n] == u'/' || name[n] == u'\\' || name[n] == u':') return false;
  }
  return true;
}

int SrvSanitiseName(const WCHAR* name, WCHAR* out, size_t units) {
  if (!name || !out || units == 0) return 0;
  out[0] = 0;
  size_t at = 0;
  bool onlyDots = true;
  for (size_t i = 0;; ++i) {
    // The limit counts characters read, including dropped ones. With 260 units at most 259
    // characters pass, which leaves room for the terminator.
    if (i >= units) {
      out[0] = 0;
      return 0;
    }
    const WCHAR c = name[i];
    if (!c) break;
    if (c == u'"' || c == u'*' || c == u'/' || c == u'<' || c == u'>' || c == u'?' || c == u'\\' || c == u'|') continue;
    if (c != u'.') onlyDots = false;
    out[at++] = c;
  }
  out[at] = 0;
  // A name such as ".." would lead out of the shared folder once joined to it, and an empty one
  // would name the shared folder itself.
  if (at == 0 || onlyDots) {
    out[0] = 0;
    return 0;
  }
  return 1;
}

// ---- The server type without a context ------------------------------------------------

int SrvQueryServerType(HANDLE printer, const WCHAR* printerName, DWORD* type) {
  if (type) *type = 0;
  if (!printerName || !Available(printer)) return 0;
  auto* s = static_cast<ServerSyncState*>(SysAllocZero(sizeof(ServerSyncState)));
  if (!s) return 0;
  int answered = 0;
  if (SrvBindLibraryNoCtx(s)) {
    // 19 stays 19: the rename handling leaves only type 17 alone.
    const BYTE t = SrvAskServerType(s, printerName, false, nullptr);
    if (type) *type = t;
    // Means the library was bound, not that a type was found: `type` can still be 0.
    answered = 1;
  }
  // Runs after a failed bind too, since the library may be loaded with an export missing.
  SrvUnloadLibrary(s);
  SysFreeBlock(s);
  return answered;
}
