// Identity values in a queue's printer data (what installation records about
// the driver and the queue), the print-log defaults and the companion and
// custom-setup switches in HKEY_LOCAL_MACHINE.
#include <cstring>

#include "settings/context.h"
#include "settings/step_trace.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/pdata_help_file.h"
#include "storage/profile.h"
#include "zplat/wstr.h"

namespace {

constexpr DWORD kNameUnits = 261;  // a recorded queue name: 522 bytes

// A text as REG_SZ with its terminator.
int writeText(HANDLE printer, const WCHAR* text, const WCHAR* name) {
  if (!text) return 0;
  return PdataWriteText(printer, text, static_cast<DWORD>((zplat::wstr::u16len(text) + 1) * sizeof(WCHAR)), name);
}

// Writes `field` of PRINTER_INFO_2 (the given record or the spooler's).
int writeFromPrinterInfo(HANDLE printer, const PRINTER_INFO_2W* info, bool driverName, const WCHAR* value) {
  PRINTER_INFO_2W* fetched = nullptr;
  if (!info) info = fetched = static_cast<PRINTER_INFO_2W*>(SysGetPrinterInfo(printer, 2));
  int written = 0;
  if (info) written = writeText(printer, driverName ? info->pDriverName : info->pPrinterName, value);
  SysFreeBlock(fetched);
  return written;
}

// The machine value's state: 1 present and not an empty text, 0 missing or
// empty. A value too long for the buffer counts as present, so it is never
// overwritten with a default.
int machineValuePresent(const WCHAR* subKey, const WCHAR* name, BYTE* buffer, DWORD size) {
  HKEY key = nullptr;
  if (RegOpenKeyW(HKEY_LOCAL_MACHINE, subKey, &key) != ERROR_SUCCESS) return 0;
  std::memset(buffer, 0, size);
  DWORD type = 0, got = size - sizeof(WCHAR);  // room for a terminator after the value
  LSTATUS rc = RegQueryValueExW(key, name, nullptr, &type, buffer, &got);
  RegCloseKey(key);
  if (rc == ERROR_MORE_DATA) return 1;
  return rc == ERROR_SUCCESS && got > 0 && (buffer[0] || buffer[1]) ? 1 : 0;
}

}  // namespace

int PdataWriteIdentity(HANDLE printer, DrvContext* ctx) {
  if (!ctx) return 0;
  int ok = 1;
  const WCHAR* module = ctx->model ? MdlText(ctx->model, kMdlResourceName) : nullptr;
  const WCHAR* ini = ctx->model ? MdlText(ctx->model, kMdlIniName) : nullptr;
  if (module && !writeText(printer, module, u"SPLUserModePrinterDriver")) ok = 0;
  if (ini && !writeText(printer, ini, u"DriverIniFileName")) ok = 0;
  // Other components read these two; their writes do not decide the answer.
  PdataWriteGrFileName(ctx);
  PdataWriteEdFileName(ctx);
  return ok;
}

int PdataWritePermission(HANDLE printer, const void* data, DWORD size) {
  return PdataWriteTyped(printer, data, size, REG_DWORD, u"Permission");
}

int PdataWritePrinterName(HANDLE printer, const PRINTER_INFO_2W* info) {
  return writeFromPrinterInfo(printer, info, false, u"ZELTPrinterName");
}

int PdataWriteDriverName(HANDLE printer, const PRINTER_INFO_2W* info) {
  return writeFromPrinterInfo(printer, info, true, u"DriverName");
}

int PdataReadPrinterName(HANDLE printer, WCHAR* buffer) {
  if (!buffer) return 0;
  WCHAR name[kNameUnits + 1];
  // A value of the full 522 bytes carries no terminator of its own; the
  // extra zero unit ends it.
  if (!PdataReadZeroed(printer, name, kNameUnits * sizeof(WCHAR), u"ZELTPrinterName", nullptr)) return 0;
  name[kNameUnits - 1] = 0;
  std::memcpy(buffer, name, kNameUnits * sizeof(WCHAR));
  return 1;
}

int PdataReadPrinterNameCtx(HANDLE printer, WCHAR* buffer, DrvContext* ctx) {
  if (!buffer) {
    if (!ctx || !ctx->work) return 0;
    buffer = ctx->work->printerSection;
  }
  return PdataReadPrinterName(printer, buffer);
}

int PdataGetDriverInfoFileName(LPWSTR DRIVER_INFO_3W::*field, WCHAR* buffer, size_t units, DrvContext* ctx) {
  if (!field || !buffer || units == 0 || !ctx) return 0;
  const DRIVER_INFO_3W* info = ctx->work ? ctx->work->driverInfo : nullptr;
  DRIVER_INFO_3W* fetched = nullptr;
  if (!info) info = fetched = static_cast<DRIVER_INFO_3W*>(SysGetDriverInfo(ctx->printer, 3));
  int found = 0;
  if (info && info->*field) {
    const WCHAR* name = nullptr;
    for (const WCHAR* p = info->*field; *p; ++p)
      if (*p == u'\\') name = p + 1;
    if (name) {
      size_t length = zplat::wstr::u16len(name);
      // A cut name would name another file.
      if (length < units) {
        std::memcpy(buffer, name, (length + 1) * sizeof(WCHAR));
        found = 1;
      }
    }
  }
  SysFreeBlock(fetched);
  return found;
}

int PdataGetDriverFileName(void* /*reserved*/, WCHAR* buffer, size_t units, DrvContext* ctx) {
  return PdataGetDriverInfoFileName(&DRIVER_INFO_3W::pDriverPath, buffer, units, ctx);
}

int PdataWriteGrFileName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR* scratch = ctx->work->scratch;
  if (!PdataGetDriverFileName(nullptr, scratch, kScratchUnits, ctx)) return 0;
  return writeText(ctx->printer, scratch, u"DriverGRFileName");
}

int PdataWriteHelpFileName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR* scratch = ctx->work->scratch;
  if (!PdataGetHelpFileName(nullptr, scratch, kScratchUnits, ctx)) return 0;
  return writeText(ctx->printer, scratch, u"HelpFileName");
}

int PdataWriteEdFileName(DrvContext* ctx) {
  if (!ctx || !ctx->work) return 0;
  WCHAR* scratch = ctx->work->scratch;
  scratch[0] = 0;
  const WCHAR* ini = SfileGetDefaultsIniPath(ctx);
  // At most 25 characters; an absent key is written as an empty text.
  if (ini && ini[0]) ProfGetString(u"DriversFileName", u"DriverEDFileName", u"", scratch, 26, ini);
  return writeText(ctx->printer, scratch, u"DriverEDFileName");
}

int PdataEnsureLogSettings(DrvContext* /*ctx*/) {
  static const WCHAR kKey[] = u"Software\\TORVA\\PrintLog";
  constexpr DWORD kBytes = 520;
  BYTE* buffer = static_cast<BYTE*>(SysAllocZero(kBytes));
  if (!buffer) return 0;
  if (!machineValuePresent(kKey, u"LogFileDirectory", buffer, kBytes)) {
    WCHAR* path = reinterpret_cast<WCHAR*>(buffer);
    static const WCHAR kTail[] = u"\\temp\\PrintLog";
    const size_t tail = sizeof(kTail) / sizeof(WCHAR);  // with its terminator
    UINT n = GetWindowsDirectoryW(path, kBytes / sizeof(WCHAR));
    if (n > 0 && n + tail <= kBytes / sizeof(WCHAR)) {
      std::memcpy(path + n, kTail, sizeof(kTail));
      PdataWriteMachineValue(kKey, u"LogFileDirectory", path, static_cast<DWORD>((n + tail) * sizeof(WCHAR)), REG_SZ);
    }
  }
  std::memset(buffer, 0, kBytes);
  if (!PdataReadMachineValue(kKey, u"MaxLogFileSize", buffer, kBytes)) {
    HKEY key = nullptr;
    bool longer = false;
    // A value longer than the buffer is present all the same.
    if (RegOpenKeyW(HKEY_LOCAL_MACHINE, kKey, &key) == ERROR_SUCCESS) {
      DWORD type = 0, got = 0;
      longer = RegQueryValueExW(key, u"MaxLogFileSize", nullptr, &type, nullptr, &got) == ERROR_SUCCESS;
      RegCloseKey(key);
    }
    const DWORD size = 64;
    if (!longer) PdataWriteMachineValue(kKey, u"MaxLogFileSize", &size, sizeof(size), REG_DWORD);
  }
  SysFreeBlock(buffer);
  return 1;
}

int PdataWriteLogFileName(int flag, DrvContext* ctx) {
  if (!PdataEnsureLogSettings(ctx)) return 0;
  if (!flag) return 1;
  if (!ctx) return 0;
  constexpr size_t kUnits = 260;
  WCHAR* name = static_cast<WCHAR*>(SysAllocZero(kUnits * sizeof(WCHAR)));
  if (!name) return 0;
  int written = 0;
  if (PdataGetDriverFileName(nullptr, name, kUnits, ctx)) {
    size_t cut = 0;
    for (size_t i = 0; name[i]; ++i)
      if (name[i] == u'.') cut = i + 1;
    // "log" takes the extension's place; a name without a dot becomes "log".
    if (cut + 4 <= kUnits) {
      std::memcpy(name + cut, u"log", 4 * sizeof(WCHAR));
      written = writeText(ctx->printer, name, u"LogFileName");
    }
  }
  SysFreeBlock(name);
  return written;
}

int PdataIsCompanionInstalled(int kind, DrvContext* /*ctx*/) {
  // The DEVMODE lifecycle's tests follow its steps (settings/step_trace.h).
  DmNoteStep(kind == 2 ? "PdataIsCompanionInstalled(2)"
                            : kind == 8 ? "PdataIsCompanionInstalled(8)" : "PdataIsCompanionInstalled");
  const WCHAR* key = nullptr;
  const WCHAR* name = nullptr;
  if (kind == 2) {
    key = u"Software\\TORVA\\Quorbel\\JobBinder";
    name = u"INSTALL_COUNT";
  } else if (kind == 8) {
    key = u"Software\\TORVA\\Quorbel\\Preview";
    name = u"VERSION";
  } else {
    return 0;
  }
  DWORD value = 0;
  return PdataReadMachineValue(key, name, &value, sizeof(value)) && value != 0 ? 1 : 0;
}

int PdataIsSaveDeviceSetup(DrvContext* /*ctx*/) {
  constexpr DWORD kBytes = 520;
  BYTE* buffer = static_cast<BYTE*>(SysAllocZero(kBytes));
  if (!buffer) return 0;
  int saved = 0;
  if (PdataReadMachineValue(u"Software\\TORVA\\ZeltDrvCustomSetup", u"SaveDeviceSetup", buffer, kBytes))
    saved = buffer[0] == 1 && buffer[1] == 0 ? 1 : 0;
  SysFreeBlock(buffer);
  return saved;
}
