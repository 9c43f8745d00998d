// The spooler's side of the printer-interface library: it loads the
// configuration library for each call and calls the export by name, as the
// Windows spooler does for printer events, conversions, upgrades, the
// print-time check and DeviceCapabilities.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "zplat/libloader.h"
#include "zplat/spooler_host.h"
#include "zplat/winbase.h"
#include "zplat/winddiui.h"
#include "zplat/winspool.h"

namespace {

// The loaded configuration library of one printer, freed on scope exit.
class DriverLibrary {
 public:
  explicit DriverLibrary(const std::u16string& printer) {
    zplat::spooler::DriverSpec d;
    if (!zplat::spooler::getDriver(zplat::spooler::driverOf(printer), d) || d.configFile.empty()) {
      SetLastError(ERROR_UNKNOWN_PRINTER_DRIVER);
      return;
    }
    module_ = LoadLibraryW(d.configFile.c_str());
  }
  ~DriverLibrary() {
    if (module_) FreeLibrary(module_);
  }
  DriverLibrary(const DriverLibrary&) = delete;
  DriverLibrary& operator=(const DriverLibrary&) = delete;

  // The export, or null with ERROR_PROC_NOT_FOUND (or the load's error).
  template <class Fn>
  Fn find(const char* name) const {
    if (!module_) return nullptr;
    auto fn = reinterpret_cast<Fn>(GetProcAddress(module_, name));
    if (!fn) SetLastError(ERROR_PROC_NOT_FOUND);
    return fn;
  }

 private:
  HMODULE module_ = nullptr;
};

// Whether a caller's record holds what its header declares. The fixed
// part through dmDriverExtra is read only once the caller's size says it
// is there; a caller that gave no size vouches for the record.
bool recordFits(const DEVMODEW* record, size_t bytes) {
  constexpr size_t kFixedPart = offsetof(DEVMODEW, dmDriverExtra) + sizeof(WORD);
  static_assert(kFixedPart == 72, "the fixed part runs through dmDriverExtra");
  if (bytes == SIZE_MAX) return true;
  if (bytes < kFixedPart) return false;
  WORD size = 0, extra = 0;
  std::memcpy(&size, reinterpret_cast<const BYTE*>(record) + offsetof(DEVMODEW, dmSize), sizeof size);
  std::memcpy(&extra, reinterpret_cast<const BYTE*>(record) + offsetof(DEVMODEW, dmDriverExtra), sizeof extra);
  return size >= kFixedPart && size_t(size) + extra <= bytes;
}

}  // namespace

namespace zplat::spooler {

BOOL printerEvent(const std::u16string& printer, INT event, DWORD flags, LPARAM lParam) {
  DriverLibrary lib(printer);
  auto fn = lib.find<PFN_DrvPrinterEvent>("DrvPrinterEvent");
  if (!fn) return FALSE;
  std::u16string name = printer;
  return fn(name.data(), event, flags, lParam);
}

BOOL convertDevMode(const std::u16string& printer, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded, DWORD mode,
                    size_t inBytes) {
  if (in && !recordFits(in, inBytes)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DriverLibrary lib(printer);
  auto fn = lib.find<PFN_DrvConvertDevMode>("DrvConvertDevMode");
  if (!fn) return FALSE;
  std::u16string name = printer;
  return fn(name.data(), in, out, cbNeeded, mode);
}

BOOL upgradePrinter(const std::u16string& printer, const std::u16string& oldDriverDir) {
  DriverLibrary lib(printer);
  auto fn = lib.find<PFN_DrvUpgradePrinter>("DrvUpgradePrinter");
  if (!fn) return FALSE;
  std::u16string name = printer, dir = oldDriverDir;
  DRIVER_UPGRADE_INFO_1 info{name.data(), dir.data()};
  return fn(1, reinterpret_cast<LPBYTE>(&info));
}

BOOL devQueryPrintEx(const std::u16string& printer, PDEVQUERYPRINT_INFO info) {
  DriverLibrary lib(printer);
  auto fn = lib.find<PFN_DevQueryPrintEx>("DevQueryPrintEx");
  if (!fn) return FALSE;
  return fn(info);
}

}  // namespace zplat::spooler

int WINAPI DeviceCapabilitiesW(LPCWSTR pDevice, LPCWSTR pPort, WORD fwCapability, LPWSTR pOutput,
                               const DEVMODEW* pDevMode) {
  (void)pPort;
  if (!pDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  std::u16string name(pDevice);
  HANDLE printer = nullptr;
  if (!OpenPrinterW(name.data(), &printer, nullptr)) return -1;
  int result = -1;
  {
    DriverLibrary lib(name);
    if (auto fn = lib.find<PFN_DrvDeviceCapabilities>("DrvDeviceCapabilities"))
      result = static_cast<int>(fn(printer, name.data(), fwCapability, pOutput, const_cast<DEVMODEW*>(pDevMode)));
  }
  ClosePrinter(printer);
  return result;
}
