// GDI's calls of the printer-interface library's DrvDocumentEvent for one
// printer device context, as Windows makes them through the spooler around
// CreateDC, StartDoc, StartPage, EndPage, EndDoc, AbortDoc and DeleteDC.
//
// The configuration library is loaded once for the context (so its DllMain
// runs) and kept until the context is deleted, as the spooler keeps it for
// a DC. A printer without a configuration file, or one without the export,
// has no events: each call answers DOCUMENTEVENT_UNSUPPORTED and GDI goes
// on.
#pragma once

#include <string>

#include "zplat/winddiui.h"
#include "zplat/zplat.h"

// DOCUMENTEVENT_CREATEDCPRE's input (the documented DOCEVENT_CREATEDCPRE):
// what the application gave CreateDC.
struct DOCEVENT_CREATEDCPRE {
  PWSTR pszDriver;
  PWSTR pszDevice;
  PDEVMODEW pdm;
  BOOL bIC;
};

namespace zplat::gdi {

class DocumentEvents {
 public:
  DocumentEvents() = default;
  ~DocumentEvents() { close(); }
  DocumentEvents(const DocumentEvents&) = delete;
  DocumentEvents& operator=(const DocumentEvents&) = delete;

  // Loads the configuration library of `printer`'s driver; no library or
  // no export leaves the events unsupported.
  void open(const std::u16string& printer);
  // Frees the library.
  void close();
  // One event: DOCUMENTEVENT_SUCCESS, DOCUMENTEVENT_UNSUPPORTED or
  // DOCUMENTEVENT_FAILURE (-1), as the library answered; unsupported
  // without the export. The caller's last error is kept.
  int call(HANDLE printer, HDC dc, int escape, ULONG cbIn, PVOID pvIn, ULONG cbOut, PVOID pvOut) const;
  // Whether a failure answer stops the GDI call: the events before
  // CreateDC, StartDoc and StartPage.
  static bool failed(int answer) { return answer == DOCUMENTEVENT_FAILURE; }

 private:
  HMODULE module_ = nullptr;
  PFN_DrvDocumentEvent fn_ = nullptr;
};

}  // namespace zplat::gdi
