// Printer device contexts over the GDI simulator (zplat/wingdi.h).
//
// A device context is a heap record holding its simulator (driver module,
// device, surface, printer handle) and its document state. Handles are the
// records' addresses, looked up in a table before use, so a stray or
// deleted handle is refused rather than dereferenced. GDI serialises one
// context's calls; the table has its own lock for contexts of many threads.
#include "zplat/paint_host.h"
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_set>

#include "document_events.h"
#include "zplat/gdi_host.h"
#include "zplat/libloader.h"
#include "zplat/winbase.h"
#include "zplat/wingdi.h"
#include "zplat/winspool.h"
#include "zplat/wstr.h"

namespace {

struct DeviceContext {
  zplat::gdi::Simulator sim;
  zplat::gdi::DocumentEvents events;  // the printer-interface library's DrvDocumentEvent
  std::u16string printer;
  bool inDocument = false;
  bool pageOpen = false;
  DWORD jobId = 0;
  bool hasDocName = false;
  std::u16string docName;
  zplat::gdi::Simulator::BandFill bandFill;  // the host's drawing of each band
  // The page's text calls on a banding surface, played into every band at
  // EndPage with the band's origin, after the host's fill.
  std::vector<std::function<bool(SURFOBJ* band, POINTL origin)>> bandDrawing;
  // The escapes sent, once the host asked to keep them.
  bool keepEscapes = false;
  std::vector<zplat::gdi::SentEscape> escapes;
};

std::mutex& tableLock() {
  static std::mutex m;
  return m;
}
std::unordered_set<DeviceContext*>& table() {
  static std::unordered_set<DeviceContext*> t;
  return t;
}

DeviceContext* lookup(HDC hdc) {
  auto* dc = reinterpret_cast<DeviceContext*>(hdc);
  std::lock_guard<std::mutex> lock(tableLock());
  if (!dc || !table().count(dc)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return dc;
}

// The DEVMODE as the application holds it: dmSize + dmDriverExtra bytes.
zplat::gdi::Simulator::PdevRequest requestFor(const DeviceContext& dc, const DEVMODEW* pdm) {
  zplat::gdi::Simulator::PdevRequest r;
  r.deviceName = dc.printer;
  if (pdm) {
    r.withDevmode = true;
    const size_t n = size_t{pdm->dmSize} + pdm->dmDriverExtra;
    r.devmode.assign(reinterpret_cast<const char*>(pdm), n);
  }
  return r;
}

// One document event of the context's printer.
int documentEvent(DeviceContext* dc, HDC hdc, int escape, ULONG cbIn = 0, PVOID pvIn = nullptr, ULONG cbOut = 0,
                  PVOID pvOut = nullptr) {
  return dc->events.call(dc->sim.printer(), hdc, escape, cbIn, pvIn, cbOut, pvOut);
}

// Ends the open document: the driver first, then the spooler's job, which
// goes whatever the driver answered.
bool closeDocument(DeviceContext* dc, bool abort) {
  std::string why;
  const bool driverOk = dc->sim.endDoc(abort ? ED_ABORTDOC : 0, &why);
  const DWORD driverError = GetLastError();
  const bool jobOk = abort ? AbortPrinter(dc->sim.printer()) : EndDocPrinter(dc->sim.printer());
  dc->inDocument = false;
  dc->pageOpen = false;
  dc->jobId = 0;
  dc->hasDocName = false;
  dc->docName.clear();
  dc->bandDrawing.clear();
  if (!driverOk) SetLastError(driverError);
  return driverOk && jobOk;
}

}  // namespace

extern "C" {

ZPLAT_API HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm) {
  (void)pszPort;
  // The display: a DC of the user interface's drawing (zplat/wingdi_paint.h).
  if (pwszDriver && lstrcmpiW(pwszDriver, u"DISPLAY") == 0) return zplat::paint::makeDisplayDc();
  if (!pwszDevice || !*pwszDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* dc = new (std::nothrow) DeviceContext;
  if (!dc) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  dc->printer = pwszDevice;
  std::string why;
  DWORD error = 0;
  // The printer-interface library hears of the DC before the device is
  // made, and may refuse it.
  bool refused = false;
  const bool loaded = dc->sim.loadDriver(dc->printer, &why);
  if (loaded) {
    dc->events.open(dc->printer);
    std::u16string driver = pwszDriver ? pwszDriver : u"";
    DOCEVENT_CREATEDCPRE pre{pwszDriver ? driver.data() : nullptr, dc->printer.data(), const_cast<PDEVMODEW>(pdm),
                             FALSE};
    PDEVMODEW chosen = nullptr;
    refused = zplat::gdi::DocumentEvents::failed(
        documentEvent(dc, nullptr, DOCUMENTEVENT_CREATEDCPRE, sizeof pre, &pre, sizeof chosen, &chosen));
    if (refused && GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_INVALID_PARAMETER);
  }
  if (!loaded || refused || !dc->sim.enablePdev(requestFor(*dc, pdm), &why) ||
      !dc->sim.enableSurface(&why)) {
    error = GetLastError();
    delete dc;  // the simulator undoes what it enabled, in reverse order
    SetLastError(error ? error : ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(tableLock());
    table().insert(dc);
  }
  const HDC hdc = reinterpret_cast<HDC>(dc);
  PDEVMODEW used = const_cast<PDEVMODEW>(pdm);
  documentEvent(dc, hdc, DOCUMENTEVENT_CREATEDCPOST, sizeof used, &used);
  return hdc;
}

ZPLAT_API BOOL WINAPI DeleteDC(HDC hdc) {
  if (zplat::paint::deletePaintDc(hdc)) return TRUE;
  DeviceContext* dc = lookup(hdc);
  if (!dc) return FALSE;
  documentEvent(dc, hdc, DOCUMENTEVENT_DELETEDC);
  {
    std::lock_guard<std::mutex> lock(tableLock());
    table().erase(dc);
  }
  if (dc->inDocument) closeDocument(dc, true);
  dc->sim.unload();
  delete dc;
  return TRUE;
}

ZPLAT_API int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return SP_ERROR;
  if (!lpdi || dc->inDocument || lpdi->cbSize < static_cast<int>(offsetof(DOCINFOW, lpszDatatype))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  const bool hasType = lpdi->cbSize >= static_cast<int>(offsetof(DOCINFOW, fwType));
  std::u16string name = lpdi->lpszDocName ? lpdi->lpszDocName : u"";
  std::u16string type = hasType && lpdi->lpszDatatype ? lpdi->lpszDatatype : u"";
  // The printer-interface library's start of the document comes before the
  // job and the graphics library's; its failure fails the call.
  const DOCINFOW* info = lpdi;
  if (zplat::gdi::DocumentEvents::failed(
          documentEvent(dc, hdc, DOCUMENTEVENT_STARTDOC, sizeof info, const_cast<DOCINFOW**>(&info)))) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  DOC_INFO_1W di{};
  di.pDocName = lpdi->lpszDocName ? name.data() : nullptr;
  di.pOutputFile = nullptr;
  di.pDatatype = hasType && lpdi->lpszDatatype ? type.data() : nullptr;
  const DWORD job = StartDocPrinterW(dc->sim.printer(), 1, reinterpret_cast<LPBYTE>(&di));
  if (!job) return SP_ERROR;
  std::string why;
  if (!dc->sim.startDoc(lpdi->lpszDocName ? &name : nullptr, job, &why)) {
    const DWORD error = GetLastError();
    AbortPrinter(dc->sim.printer());
    SetLastError(error);
    return SP_ERROR;
  }
  dc->inDocument = true;
  dc->pageOpen = false;
  dc->jobId = job;
  dc->hasDocName = lpdi->lpszDocName != nullptr;
  dc->docName = name;
  DWORD jobId = job;
  documentEvent(dc, hdc, DOCUMENTEVENT_STARTDOCPOST, sizeof jobId, &jobId);
  return static_cast<int>(job);
}

ZPLAT_API int WINAPI StartPage(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument || dc->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  if (zplat::gdi::DocumentEvents::failed(documentEvent(dc, hdc, DOCUMENTEVENT_STARTPAGE))) {
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_CANCELLED);
    return SP_ERROR;
  }
  std::string why;
  if (!dc->sim.startPage(&why)) return SP_ERROR;
  dc->pageOpen = true;
  return 1;
}

ZPLAT_API int WINAPI EndPage(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument || !dc->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  documentEvent(dc, hdc, DOCUMENTEVENT_ENDPAGE);
  // The page is over whatever the driver answers: the next StartPage
  // reaches the driver, which knows whether its output still works.
  dc->pageOpen = false;
  std::string why;
  const zplat::gdi::Simulator::BandFill hostFill = std::move(dc->bandFill);
  dc->bandFill = nullptr;
  std::vector<std::function<bool(SURFOBJ*, POINTL)>> drawing;
  drawing.swap(dc->bandDrawing);
  bool drawn = true;
  zplat::gdi::Simulator::BandFill fill = hostFill;
  if (!drawing.empty())
    fill = [&](SURFOBJ* band, POINTL origin) {
      if (hostFill) hostFill(band, origin);
      for (auto& d : drawing) drawn = d(band, origin) && drawn;
    };
  const bool ended = dc->sim.endPage(fill, nullptr, &why);
  return ended && drawn ? 1 : SP_ERROR;
}

ZPLAT_API int WINAPI EndDoc(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  documentEvent(dc, hdc, DOCUMENTEVENT_ENDDOC);
  const bool closed = closeDocument(dc, false);
  const DWORD error = GetLastError();
  documentEvent(dc, hdc, DOCUMENTEVENT_ENDDOCPOST);
  SetLastError(error);
  return closed ? 1 : SP_ERROR;
}

ZPLAT_API int WINAPI AbortDoc(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return SP_ERROR;
  if (!dc->inDocument) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return SP_ERROR;
  }
  documentEvent(dc, hdc, DOCUMENTEVENT_ABORTDOC);
  return closeDocument(dc, true) ? 1 : SP_ERROR;
}

ZPLAT_API HDC WINAPI ResetDCW(HDC hdc, const DEVMODEW* lpdm) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return nullptr;
  if (dc->pageOpen) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::string why;
  if (!dc->sim.resetPdev(requestFor(*dc, lpdm), &why)) return nullptr;
  // Inside a document the new device takes the open job over.
  if (dc->inDocument && !dc->sim.startDoc(dc->hasDocName ? &dc->docName : nullptr, dc->jobId, &why)) return nullptr;
  return hdc;
}

ZPLAT_API int WINAPI ExtEscape(HDC hdc, int iEscape, int cjInput, LPCSTR lpInData, int cjOutput, LPSTR lpOutData) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return 0;
  if (dc->keepEscapes) {
    zplat::gdi::SentEscape sent;
    sent.escape = iEscape;
    if (lpInData && cjInput > 0) sent.input.assign(lpInData, static_cast<size_t>(cjInput));
    sent.outputSize = cjOutput;
    dc->escapes.push_back(std::move(sent));
  }
  return static_cast<int>(dc->sim.escape(static_cast<ULONG>(iEscape), static_cast<ULONG>(cjInput),
                                         const_cast<LPSTR>(lpInData), static_cast<ULONG>(cjOutput), lpOutData));
}

}  // extern "C"

namespace zplat::gdi {

BOOL dcDrawText(HDC hdc, const TextCall& call, ULONG foreColor, ULONG opaqueColor, std::string* error) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return FALSE;
  if (!dc->pageOpen || !dc->sim.surfaceObject()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    if (error) *error = "text is drawn inside a page";
    return FALSE;
  }
  auto draw = [call, foreColor, opaqueColor, dc](SURFOBJ* target, POINTL origin, std::string* why) -> bool {
    BrushPtr fore = solidBrush(foreColor);
    BrushPtr opaque = solidBrush(opaqueColor);
    if (!fore || !opaque) return false;
    const DrawHooks hooks = dc->sim.drawHooks();
    const TextCall moved = movedText(call, -origin.x, -origin.y);
    // A transparent background, as text drawn without OPAQUE is.
    return drawText(&hooks, target, moved, nullptr, fore.get(), opaque.get(), MIX(R2_NOP << 8 | R2_COPYPEN), why) == TRUE;
  };
  SurfaceInfo info;
  if (surfaceInfo(dc->sim.surface(), &info) && info.banding) {
    // Checked now, so that a font that cannot be opened fails the call
    // rather than the page.
    std::string why;
    if (!call.font && !font::openFace(call.fontFile, &why)) {
      if (error) *error = why;
      SetLastError(ERROR_FILE_NOT_FOUND);
      return FALSE;
    }
    dc->bandDrawing.push_back([draw](SURFOBJ* band, POINTL origin) { return draw(band, origin, nullptr); });
    return TRUE;
  }
  return draw(dc->sim.surfaceObject(), POINTL{0, 0}, error) ? TRUE : FALSE;
}

Simulator* contextSimulator(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  return dc ? &dc->sim : nullptr;
}

bool keepContextEscapes(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return false;
  dc->keepEscapes = true;
  dc->escapes.clear();
  return true;
}

std::vector<SentEscape> contextEscapes(HDC hdc) {
  DeviceContext* dc = lookup(hdc);
  return dc ? dc->escapes : std::vector<SentEscape>{};
}

bool setContextBandFill(HDC hdc, Simulator::BandFill fill) {
  DeviceContext* dc = lookup(hdc);
  if (!dc) return false;
  dc->bandFill = std::move(fill);
  return true;
}

}  // namespace zplat::gdi
