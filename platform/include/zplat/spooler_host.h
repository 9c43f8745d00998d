// The host side of the spooler: what tests and tools use to set up
// printers, drivers and printer data. Driver code never includes this.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zplat/host.h"

namespace zplat::spooler {

struct DriverSpec {
  std::u16string name;
  std::u16string environment = u"Windows x64";
  DWORD version = 3;
  // Windows paths, usually in the driver folder
  // "C:\Windows\System32\spool\drivers\x64\3\".
  std::u16string driverPath;  // the graphics library
  std::u16string dataFile;    // the model description
  std::u16string configFile;  // the printer-interface library
  std::u16string helpFile;
  std::vector<std::u16string> dependentFiles;
};

struct PrinterSpec {
  std::u16string name;        // full name: "Queue", or "\\server\Queue" for a connection
  std::u16string serverName;  // "" for a local queue, "\\server" for a connection
  std::u16string shareName;
  std::u16string portName = u"USB001";
  std::u16string driverName;
  std::u16string comment;
  DWORD attributes = 0x40;  // PRINTER_ATTRIBUTE_LOCAL
  std::string devmode;      // the queue's DEVMODE bytes; may be short or empty
  // Users, besides machine administrators, who may administer the printer.
  std::vector<std::u16string> administrators;
};

// Adds or replaces a driver / a printer. False with a reason on bad input
// (empty or over-long names, a printer whose driver is unknown).
ZPLAT_CXX_API bool addDriver(const DriverSpec& driver, std::string* error = nullptr);
ZPLAT_CXX_API bool addPrinter(const PrinterSpec& printer, std::string* error = nullptr);
ZPLAT_CXX_API bool removePrinter(const std::u16string& name);
// Renames a printer as the spooler does: its printer data, DEVMODE and
// driver stay with it; open handles keep the old name. The driver learns of
// it only at its next open. False with a reason for an unknown printer, a
// bad new name or one already taken.
ZPLAT_CXX_API bool renamePrinter(const std::u16string& oldName, const std::u16string& newName,
                                 std::string* error = nullptr);
// Full names of the printers, in the order of their folders.
ZPLAT_CXX_API std::vector<std::u16string> listPrinters();
// The printer's driver name ("" when the printer is unknown).
ZPLAT_CXX_API std::u16string driverOf(const std::u16string& printer);
ZPLAT_CXX_API bool getDriver(const std::u16string& name, DriverSpec& out);

// Writes a printer-data value directly, whatever the caller's rights, into
// `key` ("PrinterDriverData" is what GetPrinterDataW reads; "DsSpooler").
ZPLAT_CXX_API bool setData(const std::u16string& printer, const std::u16string& key, const std::u16string& value,
                           DWORD type, const std::string& bytes);

// Printer handles of this process that OpenPrinterW gave and ClosePrinter
// has not closed yet.
ZPLAT_CXX_API int openPrinterHandles();

// Scripted outcomes for the next GetPrinterW / GetPrinterDriverW calls, in
// order (each consumed by one call); unscripted calls behave normally.
enum class Scripted {
  Normal,
  Succeeds,           // the call succeeds without touching the buffer
  FailsOtherError,    // the call fails with ERROR_INVALID_PARAMETER
  NeedsZero,          // ERROR_INSUFFICIENT_BUFFER with a needed size of 0
  FailsAccessDenied,  // the call fails with ERROR_ACCESS_DENIED
};
ZPLAT_CXX_API void scriptInfoCalls(const std::vector<Scripted>& outcomes);

// SetPrinterW level 7 calls that passed the handle and access checks, in
// the order this process made them (the directory service is not emulated).
struct PublishCall {
  std::u16string printer;  // the handle's printer name
  bool guidNull;           // pszObjectGUID was NULL
  DWORD action;            // dwAction (DSPRINT_UPDATE 2 ...)
};
ZPLAT_CXX_API std::vector<PublishCall> publishCalls();

}  // namespace zplat::spooler

#include "zplat/winddiui.h"

namespace zplat::spooler {

// The spooler's calls into the printer's configuration library. Each loads
// the library named by the printer's driver (LoadLibraryW, so its DllMain
// runs), calls the export on the calling thread as the client, and frees
// the library. Without a driver or configuration library they fail with
// ERROR_UNKNOWN_PRINTER_DRIVER, and with ERROR_PROC_NOT_FOUND when the
// library lacks the export: nothing stands in for the driver. The result
// is the export's, with its last error.
ZPLAT_CXX_API BOOL printerEvent(const std::u16string& printer, INT event, DWORD flags, LPARAM lParam);
// `inBytes` is how many bytes the caller holds at `in` (SIZE_MAX: the
// caller vouches for the record's own sizes). The export is given no input
// size, so a record that does not hold its fixed part (72 bytes, through
// dmDriverExtra), declares a dmSize below that, or whose dmSize +
// dmDriverExtra exceed `inBytes` is refused here with
// ERROR_INVALID_PARAMETER before the library is loaded.
ZPLAT_CXX_API BOOL convertDevMode(const std::u16string& printer, PDEVMODEW in, PDEVMODEW out, PLONG cbNeeded,
                                  DWORD mode, size_t inBytes = SIZE_MAX);
// Level 1: DRIVER_UPGRADE_INFO_1 with the printer's name and `oldDriverDir`.
ZPLAT_CXX_API BOOL upgradePrinter(const std::u16string& printer, const std::u16string& oldDriverDir);
// `info->hPrinter` must be a handle of `printer` (the caller opens it).
ZPLAT_CXX_API BOOL devQueryPrintEx(const std::u16string& printer, PDEVQUERYPRINT_INFO info);

}  // namespace zplat::spooler
