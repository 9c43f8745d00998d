// GDI's document events through the printer-interface library.
#include "document_events.h"

#include "zplat/libloader.h"
#include "zplat/spooler_host.h"
#include "zplat/winbase.h"

namespace zplat::gdi {

// Binds a printer to the event export of its driver's configuration library. Opening first
// releases an earlier library, calls go through the fetched pointer, and closing clears both, so a
// call after it answers unsupported.
void DocumentEvents::open(const std::u16string& printer) {
  close();
  const DWORD error = GetLastError();
  spooler::DriverSpec d;
  if (spooler::getDriver(spooler::driverOf(printer), d) && !d.configFile.empty()) {
    module_ = LoadLibraryW(d.configFile.c_str());
    if (module_) fn_ = reinterpret_cast<PFN_DrvDocumentEvent>(GetProcAddress(module_, "DrvDocumentEvent"));
  }
  // A DC works without its events: the failed look-ups leave no error.
  SetLastError(error);
}

void DocumentEvents::close() {
  fn_ = nullptr;
  if (module_) FreeLibrary(module_);
  module_ = nullptr;
}

int DocumentEvents::call(HANDLE printer, HDC dc, int escape, ULONG cbIn, PVOID pvIn, ULONG cbOut,
                         PVOID pvOut) const {
  if (!fn_) return DOCUMENTEVENT_UNSUPPORTED;
  const DWORD error = GetLastError();
  const int answer = fn_(printer, dc, escape, cbIn, pvIn, cbOut, pvOut);
  // The library's own code may disturb the last error, so the caller's is put back, except after a
  // failure, whose error the caller may read.
  if (answer != DOCUMENTEVENT_FAILURE) SetLastError(error);
  return answer;
}

}  // namespace zplat::gdi
