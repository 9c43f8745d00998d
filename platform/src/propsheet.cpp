// Property-sheet pages and the built-in common property sheet UI
// ("compstui.dll"): see zplat/compstui.h for the order of events.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "ui_internal.h"
#include "zplat/compstui.h"
#include "zplat/winbase.h"
#include "zplat/resources.h"
#include "zplat/wstr.h"

namespace {

using Lock = zplat::uisys::UiGuard;
using namespace zplat::uisys;

// Builds modal property sheets out of caller-supplied pages and runs them until OK, Cancel or the
// end of input. CommonPropertySheetUIW collects pages through a callback and PropertySheetW from a
// header; both then use makeFrame, showPage and a modal loop in which sheetProc turns buttons, tab
// clicks and PSM_ messages into page notifications. Page and Sheet objects are handed out as raw
// pointers, so the live sets, guarded by the UI lock, decide whether a handle is still valid. A
// page's window is made when it is first shown, and a sheet releases its pages when it ends.
struct Page {
  std::vector<uint8_t> record;  // the caller's record, dwSize bytes
  PROPSHEETPAGEW* psp() { return reinterpret_cast<PROPSHEETPAGEW*>(record.data()); }
  HWND window = nullptr;
  // Set once a sheet has accepted the page. From then on the sheet frees it:
  // DestroyPropertySheetPage refuses it and no second sheet can add it.
  bool taken = false;  // a sheet owns it
  bool changed = false;
  const uint8_t* tmpl = nullptr;
  size_t tmplSize = 0;
  // The numeric resource id of the template, or -1 for a template given by name or directly in
  // memory. The PSM_ id messages and switchSheetPage search by it.
  int templateId = -1;
};

struct Sheet {
  HWND owner = nullptr;
  HWND window = nullptr;
  PFNPROPSHEETUI fn = nullptr;
  PROPSHEETUI_INFO info{};
  std::vector<Page*> pages;
  // Holds only pages that got a window. Pages never visited are missing here and so receive
  // neither PSN_APPLY nor PSN_RESET.
  std::vector<Page*> created;  // in creation order
  int current = -1;
  bool ended = false;
  LONG endResult = CPSUI_CANCEL;
  // True when OK or Cancel ended the sheet, false when the modal loop stopped by itself. It
  // becomes the lParam of the PROPSHEETUI_REASON_DESTROY call.
  bool byButton = false;
};

std::set<Page*>& livePages() {
  static std::set<Page*> s;
  return s;
}
std::set<Sheet*>& liveSheets() {
  static std::set<Sheet*> s;
  return s;
}

// Looks the pointer up in the live set before anyone dereferences it, so a null, foreign or
// already released handle gives nullptr.
Page* pageOf(HPROPSHEETPAGE h) {
  Lock lk(lock());
  auto* p = reinterpret_cast<Page*>(h);
  return livePages().count(p) ? p : nullptr;
}

Sheet* sheetOfHandle(HANDLE h) {
  Lock lk(lock());
  auto* s = static_cast<Sheet*>(h);
  return liveSheets().count(s) ? s : nullptr;
}

Sheet* sheetOfWindow(HWND h) {
  Lock lk(lock());
  for (Sheet* s : liveSheets())
    if (s->window && s->window == h) return s;
  return nullptr;
}

// Frees a page for good. The window goes first and the PSPCB_RELEASE callback runs next, while the
// record it receives still exists; the lock is taken only after both, for the removal from the
// live set. Pointers to the page or its record are dangling afterwards.
void releasePage(Page* p) {
  PROPSHEETPAGEW* psp = p->psp();
  if (p->window && IsWindow(p->window)) DestroyWindow(p->window);
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback) psp->pfnCallback(nullptr, PSPCB_RELEASE, psp);
  Lock lk(lock());
  livePages().erase(p);
  delete p;
}

// Finds the page's template; false when its module lacks a valid one.
bool locateTemplate(Page* p) {
  PROPSHEETPAGEW* psp = p->psp();
  if (psp->dwFlags & PSP_DLGINDIRECT) {
    p->tmpl = reinterpret_cast<const uint8_t*>(psp->pResource);
    // The real size is unknown here. Half the size_t range lets bounds checks such as i + 2 <=
    // size pass without the sum wrapping round.
    p->tmplSize = static_cast<size_t>(-1) / 2;  // the caller vouches for its memory
  } else if (!findTemplate(psp->hInstance, psp->pszTemplate, p->tmpl, p->tmplSize)) {
    return false;
  }
  if (!IS_INTRESOURCE(psp->pszTemplate) || (psp->dwFlags & PSP_DLGINDIRECT))
    p->templateId = -1;
  else
    p->templateId = static_cast<int>(reinterpret_cast<ULONG_PTR>(psp->pszTemplate));
  return templateIsValid(p->tmpl, p->tmplSize);
}

// The caption of an extended dialog template (after its menu and class),
// or "" when the template is too short to hold one.
std::u16string templateCaption(const uint8_t* t, size_t size) {
  // The fixed part of an extended template takes 26 bytes, and the menu field follows. With no
  // menu (2 bytes) and a class ordinal (0xFFFF and one unit, 4 bytes) the caption starts at 26 + 2
  // + 4 = 32.
  size_t at = 26;
  // Reads one little-endian 16-bit unit, or gives -1 past the end, which is distinct from the
  // terminating 0. The loops below rely on that difference.
  auto unit = [&](size_t i) -> int { return i + 2 <= size ? t[i] | (t[i + 1] << 8) : -1; };
  for (int field = 0; field < 2; ++field) {  // the menu, then the class: none, an ordinal or a string
    const int first = unit(at);
    if (first < 0) return u"";
    if (first == 0) {
      at += 2;
    } else if (first == 0xFFFF) {
      at += 4;
    } else {
      while (unit(at) > 0) at += 2;
      if (unit(at) < 0) return u"";
      at += 2;
    }
  }
  std::u16string caption;
  // The limit of 256 units also stops the loop in an in-memory template, whose recorded size does
  // not bound it.
  for (int c; (c = unit(at)) > 0 && caption.size() < 256; at += 2) caption.push_back(static_cast<char16_t>(c));
  return caption;
}

// A page's tab title: its own title when it says PSP_USETITLE, else its
// template's caption.
std::u16string pageTitle(Page* p) {
  PROPSHEETPAGEW* psp = p->psp();
  if ((psp->dwFlags & PSP_USETITLE) && psp->pszTitle) {
    if (!IS_INTRESOURCE(psp->pszTitle)) return psp->pszTitle;
    // A title given as a resource id is loaded from the page's module. The buffer starts zeroed,
    // so it reads as an empty title if nothing is written to it.
    WCHAR text[256] = {};
    LoadStringW(psp->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(psp->pszTitle)), text, 256);
    return text;
  }
  return p->tmpl ? templateCaption(p->tmpl, p->tmplSize) : u"";
}

// Sends one PSN_ code to a page and returns its answer. A page without a window answers 0, which
// the callers take as consent: it neither blocks a page change nor an Apply.
LRESULT notifyPage(Sheet& s, Page* p, UINT code, LPARAM lParam) {
  if (!p->window || !IsWindow(p->window)) return 0;
  PSHNOTIFY n{};
  n.hdr.hwndFrom = s.window;
  n.hdr.idFrom = 0;
  n.hdr.code = code;
  n.lParam = lParam;
  // A result left from an earlier notification must not answer this one
  // (ours).
  SetWindowLongPtrW(p->window, DWLP_MSGRESULT, 0);
  return SendMessageW(p->window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
}

// Needs the template that locateTemplate stored. The page's callback may veto the window by
// returning 0 to PSPCB_CREATE; the page then stays without one, and a later showPage asks again.
// The dialog procedure gets the page's own copy of the record as its init parameter, not the
// caller's.
bool createPageWindow(Sheet& s, Page* p) {
  PROPSHEETPAGEW* psp = p->psp();
  if ((psp->dwFlags & PSP_USECALLBACK) && psp->pfnCallback && !psp->pfnCallback(nullptr, PSPCB_CREATE, psp))
    return false;
  HWND w = createDialog(psp->hInstance, p->tmpl, p->tmplSize, s.window, psp->pfnDlgProc,
                        reinterpret_cast<LPARAM>(psp));
  if (!w) return false;
  p->window = w;
  s.created.push_back(p);
  SetWindowPos(w, nullptr, 11, 33, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  return true;
}

// Shows page `index`; false when the current page refuses to go or the new
// one cannot be made.
bool showPage(Sheet& s, int index) {
  if (index < 0 || index >= static_cast<int>(s.pages.size())) return false;
  if (index == s.current) return true;
  Page* target = s.pages[index];
  if (s.current >= 0) {
    Page* cur = s.pages[s.current];
    // The current page is asked before the target is created, so a refusal leaves no new window
    // behind. Nothing is hidden and current does not move until the target has a window.
    if (notifyPage(s, cur, PSN_KILLACTIVE, 0)) return false;
  }
  if (!target->window && !createPageWindow(s, target)) return false;
  if (s.current >= 0 && s.pages[s.current]->window) ShowWindow(s.pages[s.current]->window, SW_HIDE);
  s.current = index;
  SendMessageW(GetDlgItem(s.window, IDC_SHEET_TABS), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
  ShowWindow(target->window, SW_SHOW);
  if (HWND help = GetDlgItem(s.window, IDHELP))
    ShowWindow(help, (target->psp()->dwFlags & PSP_HASHELP) ? SW_SHOW : SW_HIDE);
  // Sent last, when current, the tab selection and the visible window already agree, so a handler
  // that queries the sheet sees the new page.
  notifyPage(s, target, PSN_SETACTIVE, 0);
  return true;
}

int indexOf(Sheet& s, Page* p) {
  auto it = std::find(s.pages.begin(), s.pages.end(), p);
  return it == s.pages.end() ? -1 : static_cast<int>(it - s.pages.begin());
}

void endSheet(Sheet& s, LONG result) {
  s.ended = true;
  s.endResult = result;
  s.byButton = true;
}

// OK (close) or Apply: false when a page kept the sheet open.
bool applyPages(Sheet& s, bool close) {
  // The visible page must first agree to lose activation; a non-zero answer stops everything
  // before any page has seen PSN_APPLY.
  if (s.current >= 0 && notifyPage(s, s.pages[s.current], PSN_KILLACTIVE, 0)) return false;
  // Works on a copy, because a handler can switch pages and so append to s.created while the loop
  // runs. The same holds for the other loops over a copied list.
  for (Page* p : std::vector<Page*>(s.created)) {
    LRESULT r = notifyPage(s, p, PSN_APPLY, close ? TRUE : FALSE);
    if (r == PSNRET_INVALID_NOCHANGEPAGE) return false;
    // The page that refused is brought to the front. Pages earlier in the list have already
    // handled PSN_APPLY and are not rolled back; the changed flags and the Apply button stay as
    // they were.
    if (r == PSNRET_INVALID) {
      showPage(s, indexOf(s, p));
      return false;
    }
  }
  for (Page* p : s.pages) p->changed = false;
  if (HWND apply = GetDlgItem(s.window, ID_APPLY_NOW)) EnableWindow(apply, FALSE);
  if (close) endSheet(s, CPSUI_OK);
  return true;
}

void cancelSheet(Sheet& s) {
  // Only the current page can prevent the cancel, by a non-zero answer. After that every created
  // page gets PSN_RESET, whose result is ignored.
  if (s.current >= 0 && notifyPage(s, s.pages[s.current], PSN_QUERYCANCEL, 0)) return;
  for (Page* p : std::vector<Page*>(s.created)) notifyPage(s, p, PSN_RESET, 0);
  endSheet(s, CPSUI_CANCEL);
}

// Dialog procedures return only whether they handled a message, so the actual result travels in
// DWLP_MSGRESULT. A refused request thus still returns TRUE here, with 0 or -1 stored as the
// answer.
INT_PTR answer(HWND h, LRESULT v) {
  SetWindowLongPtrW(h, DWLP_MSGRESULT, v);
  return TRUE;
}

INT_PTR CALLBACK sheetProc(HWND h, UINT msg, WPARAM wParam, LPARAM lParam) {
  Sheet* s = sheetOfWindow(h);
  // Messages that arrive once the sheet has left the live set find no Sheet and fall to the
  // default handling.
  if (!s) return FALSE;
  switch (msg) {
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK: applyPages(*s, true); return TRUE;
        case IDCANCEL: cancelSheet(*s); return TRUE;
        case ID_APPLY_NOW: applyPages(*s, false); return TRUE;
        case IDHELP:
          if (s->current >= 0) notifyPage(*s, s->pages[s->current], PSN_HELP, 0);
          return TRUE;
        default: return FALSE;
      }
    case WM_CLOSE: cancelSheet(*s); return TRUE;
    case WM_NOTIFY: {
      // A click on a tab shows its page; a page that refuses to go keeps
      // its tab selected.
      const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
      if (!hdr || hdr->idFrom != IDC_SHEET_TABS || hdr->code != static_cast<UINT>(TCN_SELCHANGE)) return FALSE;
      const int index = static_cast<int>(SendMessageW(hdr->hwndFrom, TCM_GETCURSEL, 0, 0));
      if (!showPage(*s, index)) SendMessageW(hdr->hwndFrom, TCM_SETCURSEL, static_cast<WPARAM>(s->current), 0);
      return TRUE;
    }
    case PSM_SETCURSEL: {
      // A page handle in lParam wins over the index in wParam. An unknown handle becomes index -1,
      // which showPage rejects.
      int index = lParam ? indexOf(*s, pageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam))) : static_cast<int>(wParam);
      return answer(h, showPage(*s, index));
    }
    case PSM_SETCURSELID:
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i]->templateId == static_cast<int>(lParam)) return answer(h, showPage(*s, static_cast<int>(i)));
      return answer(h, FALSE);
    case PSM_CHANGED:
    case PSM_UNCHANGED: {
      for (Page* p : s->pages)
        if (p->window && p->window == reinterpret_cast<HWND>(wParam)) p->changed = msg == PSM_CHANGED;
      // Apply depends on all pages together: if two pages have changed and one reports
      // PSM_UNCHANGED, the button stays enabled for the other.
      bool any = std::any_of(s->pages.begin(), s->pages.end(), [](Page* p) { return p->changed; });
      if (HWND apply = GetDlgItem(h, ID_APPLY_NOW)) EnableWindow(apply, any);
      return answer(h, 0);
    }
    case PSM_QUERYSIBLINGS:
      // Each created page in turn until one answers non-zero (doc).
      for (Page* p : std::vector<Page*>(s->created)) {
        if (!p->window || !IsWindow(p->window)) continue;
        if (LRESULT r = SendMessageW(p->window, PSM_QUERYSIBLINGS, wParam, lParam)) return answer(h, r);
      }
      return answer(h, 0);
    case PSM_PRESSBUTTON: {
      // Posted, so the press acts after the handler that asked; a hidden
      // Apply can still be pressed this way.
      UINT id = wParam == PSBTN_OK ? IDOK : wParam == PSBTN_CANCEL ? IDCANCEL
                : wParam == PSBTN_APPLYNOW ? ID_APPLY_NOW : wParam == PSBTN_HELP ? IDHELP : 0;
      // An id of 0 stands for a button this sheet does not have; nothing is posted and the answer
      // is 0.
      if (id) PostMessageW(h, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
      return answer(h, id != 0);
    }
    case PSM_APPLY: return answer(h, applyPages(*s, false));
    case PSM_GETCURRENTPAGEHWND:
      return answer(h, reinterpret_cast<LRESULT>(s->current >= 0 ? s->pages[s->current]->window : nullptr));
    case PSM_GETTABCONTROL: return answer(h, reinterpret_cast<LRESULT>(GetDlgItem(h, IDC_SHEET_TABS)));
    case PSM_CANCELTOCLOSE:
      EnableWindow(GetDlgItem(h, IDCANCEL), FALSE);
      // Only the label changes. The button keeps IDOK, so pressing it still runs applyPages and
      // closes the sheet.
      SetWindowTextW(GetDlgItem(h, IDOK), u"Close");
      return answer(h, 0);
    case PSM_SETTITLEW:
      if (lParam && !IS_INTRESOURCE(reinterpret_cast<LPCWSTR>(lParam)))
        SetWindowTextW(h, reinterpret_cast<LPCWSTR>(lParam));
      return answer(h, 0);
    case PSM_HWNDTOINDEX:
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i]->window == reinterpret_cast<HWND>(wParam)) return answer(h, static_cast<LRESULT>(i));
      return answer(h, -1);
    case PSM_INDEXTOHWND:
      return answer(h, wParam < s->pages.size() ? reinterpret_cast<LRESULT>(s->pages[wParam]->window) : 0);
    case PSM_IDTOINDEX:
      for (size_t i = 0; i < s->pages.size(); ++i)
        if (s->pages[i]->templateId == static_cast<int>(lParam)) return answer(h, static_cast<LRESULT>(i));
      return answer(h, -1);
    case PSM_INDEXTOID:
      return answer(h, wParam < s->pages.size() ? s->pages[wParam]->templateId : 0);
    default: return FALSE;
  }
}

// Calls back into the owner's function with the sheet's own info record, which also carries the
// Result field. Only CommonPropertySheetUIW sets fn, so a sheet made by PropertySheetW must not
// come here.
LONG callSheetFunction(Sheet& s, WORD reason, LPARAM lParam) {
  s.info.Reason = reason;
  return s.fn(&s.info, lParam);
}

// The function a callback uses to act on its sheet. An unknown handle gives -1 for
// CPSFUNC_SET_RESULT and 0 for anything else, so callers can tell failure in both cases.
LONG_PTR CALLBACK comPropSheet(HANDLE hComPropSheet, UINT function, LPARAM lParam1, LPARAM lParam2) {
  Sheet* s = sheetOfHandle(hComPropSheet);
  if (!s) return function == CPSFUNC_SET_RESULT ? -1 : 0;
  switch (function) {
    case CPSFUNC_ADD_HPROPSHEETPAGE:
    case CPSFUNC_ADD_PROPSHEETPAGEW: {
      Page* p;
      if (function == CPSFUNC_ADD_PROPSHEETPAGEW) {
        p = pageOf(CreatePropertySheetPageW(reinterpret_cast<LPCPROPSHEETPAGEW>(lParam1)));
      } else {
        p = pageOf(reinterpret_cast<HPROPSHEETPAGE>(lParam1));
      }
      // A page already in a sheet is refused but not released, since that sheet still owns it.
      if (!p || p->taken) return 0;
      // A page whose template the library lacks is left out (and freed:
      // nobody else will).
      if (!locateTemplate(p)) {
        releasePage(p);
        return 0;
      }
      p->taken = true;
      s->pages.push_back(p);
      return reinterpret_cast<LONG_PTR>(p);
    }
    case CPSFUNC_GET_PAGECOUNT: return static_cast<LONG_PTR>(s->pages.size());
    case CPSFUNC_SET_RESULT: {
      SETRESULT_INFO sr{sizeof(SETRESULT_INFO), 0, reinterpret_cast<HANDLE>(lParam1), lParam2};
      // This call usually comes from inside the same callback, which shares s->info. Restoring
      // Reason lets the outer call go on with the reason it was given.
      WORD saved = s->info.Reason;
      callSheetFunction(*s, PROPSHEETUI_REASON_SET_RESULT, reinterpret_cast<LPARAM>(&sr));
      s->info.Reason = saved;
      return 1;
    }
    default: return 0;
  }
}

bool sheetEnded(void* arg) { return static_cast<Sheet*>(arg)->ended; }

void makeFrame(Sheet& s, const std::u16string& title, bool noApply, bool contextHelp);

void makeSheetWindow(Sheet& s, const PROPSHEETUI_INFO_HEADER& hdr) {
  std::u16string title = hdr.pTitle ? hdr.pTitle : u"";
  // With PSUIHDRF_PROPTITLE alone, "Printer" becomes "Printer Properties"; adding
  // PSUIHDRF_EXACT_PTITLE leaves it as "Printer".
  if ((hdr.Flags & PSUIHDRF_PROPTITLE) && !(hdr.Flags & PSUIHDRF_EXACT_PTITLE)) title += u" Properties";
  makeFrame(s, title, hdr.Flags & PSUIHDRF_NOAPPLYNOW, false);
}

void makeFrame(Sheet& s, const std::u16string& title, bool noApply, bool contextHelp) {
  // The page area fits the largest page template (ours: a fixed frame
  // around it).
  int pw = 0, ph = 0;
  for (Page* p : s.pages) {
    const uint8_t* t = p->tmpl;
    auto rd = [&](size_t at) { return static_cast<short>(t[at] | (t[at + 1] << 8)); };
    // Offsets 22 and 24 hold the template's width and height in dialog units, converted with a
    // base unit of 6 by 13 pixels. A page of 252 by 218 gives 378 by 354, and the frame becomes
    // 408 by 434.
    pw = std::max(pw, MulDiv(rd(22), 6, 4));
    ph = std::max(ph, MulDiv(rd(24), 13, 8));
  }
  int width = pw + 30, height = ph + 80;
  s.window = CreateWindowExW(WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT | (contextHelp ? WS_EX_CONTEXTHELP : 0), u"#32770", title.c_str(),
                             WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, width, height, s.owner, nullptr, nullptr, nullptr);
  if (!s.window) return;
  DLGPROC proc = &sheetProc;
  // Installed after s.window is set, because sheetProc finds its Sheet by that window. Messages
  // sent during the window's creation therefore do not reach sheetProc.
  SetWindowLongPtrW(s.window, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  HWND tabs = CreateWindowExW(0, u"SysTabControl32", u"", WS_CHILD | WS_VISIBLE, 7, 7, pw + 8, ph + 30, s.window,
                              reinterpret_cast<HMENU>(static_cast<uintptr_t>(IDC_SHEET_TABS)), nullptr, nullptr);
  // One tab per page, titled as the page says.
  for (size_t i = 0; tabs && i < s.pages.size(); ++i) {
    std::u16string title = pageTitle(s.pages[i]);
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = title.data();
    // Tabs are inserted in the order of s.pages, so a tab's position equals its page index.
    // showPage and the TCN_SELCHANGE handler depend on this.
    item.lParam = static_cast<LPARAM>(i);
    SendMessageW(tabs, TCM_INSERTITEMW, i, reinterpret_cast<LPARAM>(&item));
  }
  struct Button {
    int id;
    const char16_t* text;
    DWORD style;
  } buttons[] = {{IDOK, u"OK", static_cast<DWORD>(BS_DEFPUSHBUTTON | WS_VISIBLE)},
                 {IDCANCEL, u"Cancel", static_cast<DWORD>(WS_VISIBLE)},
                 {ID_APPLY_NOW, u"&Apply", static_cast<DWORD>(WS_DISABLED | (noApply ? 0 : WS_VISIBLE))},
                 {IDHELP, u"Help", 0}};
  // Each button takes 75 pixels plus a gap of 6. In a frame 408 wide they start at 84, 165, 246
  // and 327, and the last ends at 402.
  int x = width - 4 * 81;
  for (const Button& b : buttons) {
    CreateWindowExW(0, u"Button", b.text, WS_CHILD | WS_TABSTOP | b.style, x, height - 35, 75, 23, s.window,
                    reinterpret_cast<HMENU>(static_cast<uintptr_t>(b.id)), nullptr, nullptr);
    x += 81;
  }
}

}  // namespace

namespace zplat::uisys {
HWND currentSheetPage(HWND sheet) {
  Sheet* s = sheetOfWindow(sheet);
  return s && s->current >= 0 ? s->pages[s->current]->window : nullptr;
}

// Takes the first page with the given template id and goes through showPage, so the current page
// can refuse as it can for a tab click. why is written only on failure.
bool switchSheetPage(HWND sheet, int templateId, std::string& why) {
  Sheet* s = sheetOfWindow(sheet);
  if (!s) {
    why = "the active window is not a property sheet";
    return false;
  }
  for (size_t i = 0; i < s->pages.size(); ++i) {
    if (s->pages[i]->templateId != templateId) continue;
    if (showPage(*s, static_cast<int>(i))) return true;
    why = "the sheet stays on its page (page " + std::to_string(templateId) + " refused or failed)";
    return false;
  }
  why = "the sheet has no page " + std::to_string(templateId);
  return false;
}
}  // namespace zplat::uisys

HPROPSHEETPAGE WINAPI CreatePropertySheetPageW(LPCPROPSHEETPAGEW constPropSheetPagePointer) {
  const PROPSHEETPAGEW* psp = constPropSheetPagePointer;
  // Sizes from the first record version up to 65536 bytes are accepted. pszTemplate shares its
  // storage with pResource, so the null test covers in-memory templates too.
  if (!psp || psp->dwSize < PROPSHEETPAGEW_V1_SIZE || psp->dwSize > 65536 || !psp->pszTemplate) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto* p = new Page;
  // Copies only the record's bytes. Titles, template names and other things it points to stay the
  // caller's and must live as long as the page uses them.
  p->record.assign(reinterpret_cast<const uint8_t*>(psp), reinterpret_cast<const uint8_t*>(psp) + psp->dwSize);
  // A record shorter than version 3 reads its missing fields as zero.
  if (p->record.size() < sizeof(PROPSHEETPAGEW)) p->record.resize(sizeof(PROPSHEETPAGEW), 0);
  {
    Lock lk(lock());
    livePages().insert(p);
  }
  PROPSHEETPAGEW* copy = p->psp();
  if ((copy->dwFlags & PSP_USECALLBACK) && copy->pfnCallback) copy->pfnCallback(nullptr, PSPCB_ADDREF, copy);
  return reinterpret_cast<HPROPSHEETPAGE>(p);
}

BOOL WINAPI DestroyPropertySheetPage(HPROPSHEETPAGE hPSPage) {
  Page* p = pageOf(hPSPage);
  if (!p || p->taken) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  releasePage(p);
  return TRUE;
}

// Runs the callback protocol from start to end: INIT lets the callback add pages, GET_INFO_HEADER
// supplies title and flags, and DESTROY is sent on every path past INIT, even when INIT failed or
// no window was made. The return value tells how the sheet ended, while pResult receives what the
// callback left in info.Result.
LONG WINAPI CommonPropertySheetUIW(HWND hWndOwner, PFNPROPSHEETUI pfnPropSheetUI, LPARAM lParam, LPDWORD pResult) {
  if (!pfnPropSheetUI) return ERR_CPSUI_GETLASTERROR;
  auto* s = new Sheet;
  s->owner = hWndOwner;
  s->fn = pfnPropSheetUI;
  s->info.cbSize = sizeof(PROPSHEETUI_INFO);
  s->info.Version = PROPSHEETUI_INFO_VERSION;
  s->info.Flags = PSUIINFO_UNICODE;
  s->info.hComPropSheet = s;
  s->info.pfnComPropSheet = &comPropSheet;
  s->info.lParamInit = lParam;
  {
    Lock lk(lock());
    liveSheets().insert(s);
  }
  LONG result = CPSUI_CANCEL;
  bool shown = false;
  if (callSheetFunction(*s, PROPSHEETUI_REASON_INIT, lParam) < 1) {
    result = ERR_CPSUI_GETLASTERROR;
  } else if (s->pages.empty()) {
    result = ERR_CPSUI_NO_PROPSHEETPAGE;
  } else {
    PROPSHEETUI_INFO_HEADER hdr{};
    hdr.cbSize = sizeof hdr;
    hdr.hWndParent = hWndOwner;
    callSheetFunction(*s, PROPSHEETUI_REASON_GET_INFO_HEADER, reinterpret_cast<LPARAM>(&hdr));
    makeSheetWindow(*s, hdr);
    if (!s->window) {
      result = ERR_CPSUI_GETLASTERROR;
    } else {
      shown = true;
      // Remembers whether this call disabled the owner, so an owner that was already disabled is
      // not enabled at the end.
      bool disabledOwner = hWndOwner && IsWindowEnabled(hWndOwner);
      if (disabledOwner) EnableWindow(hWndOwner, FALSE);
      HWND previous = GetActiveWindow();
      ShowWindow(s->window, SW_SHOW);
      SetActiveWindow(s->window);
      // Stops at the first page that can be shown, so a page that vetoes its creation does not
      // keep the others from opening.
      for (int i = 0; i < static_cast<int>(s->pages.size()) && s->current < 0; ++i) showPage(*s, i);
      {
        // The block ends before the modal loop begins: holding the UI lock through the loop would
        // keep it for as long as the sheet is open.
        Lock lk(lock());
        ++threadState().modalDepth;
      }
      if (!runModalLoop(s->window, &sheetEnded, s)) {
        // The script ran out with the sheet open: it ends as cancelled.
        for (Page* p : std::vector<Page*>(s->created)) notifyPage(*s, p, PSN_RESET, 0);
        s->ended = true;
        s->endResult = CPSUI_CANCEL;
        s->byButton = false;
      }
      {
        Lock lk(lock());
        --threadState().modalDepth;
      }
      result = s->endResult;
      // Comes before the windows are destroyed, so that the owner can take the activation again.
      if (disabledOwner) EnableWindow(hWndOwner, TRUE);
      for (Page* p : s->created)
        if (p->window && IsWindow(p->window)) DestroyWindow(p->window);
      if (IsWindow(s->window)) DestroyWindow(s->window);
      SetActiveWindow(IsWindow(previous) ? previous : hWndOwner);
    }
  }
  callSheetFunction(*s, PROPSHEETUI_REASON_DESTROY, shown && s->byButton ? 1 : 0);
  if (pResult) *pResult = static_cast<DWORD>(s->info.Result);
  // Follows the DESTROY call, so page records still exist while the callback cleans up.
  for (Page* p : s->pages) releasePage(p);
  {
    Lock lk(lock());
    liveSheets().erase(s);
  }
  delete s;
  return result;
}

namespace {

// Runs a made sheet modally: the owner is disabled meanwhile, the pages
// start at `start`. Returns the end result (CPSUI_OK, CPSUI_CANCEL).
LONG runSheet(Sheet& s, HWND owner, int start) {
  bool disabledOwner = owner && IsWindowEnabled(owner);
  if (disabledOwner) EnableWindow(owner, FALSE);
  HWND previous = GetActiveWindow();
  ShowWindow(s.window, SW_SHOW);
  SetActiveWindow(s.window);
  // Tries the wanted page first, then the others in order until one becomes current.
  showPage(s, start);
  for (int i = 0; i < static_cast<int>(s.pages.size()) && s.current < 0; ++i) showPage(s, i);
  {
    Lock lk(lock());
    ++threadState().modalDepth;
  }
  if (!runModalLoop(s.window, &sheetEnded, &s)) {
    for (Page* p : std::vector<Page*>(s.created)) notifyPage(s, p, PSN_RESET, 0);
    s.ended = true;
    s.endResult = CPSUI_CANCEL;
    s.byButton = false;
  }
  {
    Lock lk(lock());
    --threadState().modalDepth;
  }
  if (disabledOwner) EnableWindow(owner, TRUE);
  for (Page* p : s.created)
    if (p->window && IsWindow(p->window)) DestroyWindow(p->window);
  if (IsWindow(s.window)) DestroyWindow(s.window);
  SetActiveWindow(IsWindow(previous) ? previous : owner);
  return s.endResult;
}

}  // namespace

// Returns 1 for OK, 0 for cancel, and -1 for a bad header, no usable page or a failed frame.
// Modeless sheets and more than 100 pages are refused. Pages that were accepted are released in
// the last two cases as well, so their handles are dead after the call.
INT_PTR WINAPI PropertySheetW(LPCPROPSHEETHEADERW lppsph) {
  const PROPSHEETHEADERW* h = lppsph;
  if (!h || h->dwSize < offsetof(PROPSHEETHEADERW, pfnCallback) || h->dwSize > sizeof(PROPSHEETHEADERW) ||
      (h->dwFlags & PSH_MODELESS) || !h->nPages || h->nPages > 100 || !h->ppsp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto* s = new Sheet;
  s->owner = h->hwndParent;
  {
    Lock lk(lock());
    liveSheets().insert(s);
  }
  // Pages given as records follow each other, each dwSize bytes long.
  const uint8_t* record = reinterpret_cast<const uint8_t*>(h->ppsp);
  int start = 0;
  for (UINT i = 0; i < h->nPages; ++i) {
    Page* p;
    if (h->dwFlags & PSH_PROPSHEETPAGE) {
      auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(record);
      p = pageOf(CreatePropertySheetPageW(psp));
      // An undersized dwSize cannot be used as a step, so the walk moves on by a whole structure
      // instead; that record itself yields no page.
      record += psp->dwSize >= PROPSHEETPAGEW_V1_SIZE ? psp->dwSize : sizeof(PROPSHEETPAGEW);
    } else {
      p = pageOf(h->phpage[i]);
    }
    // A handle listed twice counts once, as its first entry has already set taken.
    if (!p || p->taken) continue;
    if (!locateTemplate(p)) {
      releasePage(p);
      continue;
    }
    // Turns the header's page number into a position among the accepted pages: with start page 2
    // and page 0 dropped, start becomes 1. If the start page itself is dropped, start stays 0.
    if (i == (h->dwFlags & PSH_USEPSTARTPAGE ? 0 : h->nStartPage)) start = static_cast<int>(s->pages.size());
    p->taken = true;
    s->pages.push_back(p);
  }
  INT_PTR result = -1;
  if (!s->pages.empty()) {
    std::u16string title;
    if (h->pszCaption && !IS_INTRESOURCE(h->pszCaption)) {
      title = h->pszCaption;
    } else if (h->pszCaption) {
      WCHAR text[256] = {};
      LoadStringW(h->hInstance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(h->pszCaption)), text, 256);
      title = text;
    }
    if (h->dwFlags & PSH_PROPTITLE) title = u"Properties for " + title;
    makeFrame(*s, title, h->dwFlags & PSH_NOAPPLYNOW, !(h->dwFlags & PSH_NOCONTEXTHELP));
    if (s->window) {
      // Without PSH_HASHELP the button is removed entirely, so showPage finds none to reveal even
      // for a page with PSP_HASHELP.
      if (!(h->dwFlags & PSH_HASHELP))
        if (HWND help = GetDlgItem(s->window, IDHELP)) DestroyWindow(help);
      result = runSheet(*s, h->hwndParent, start) == CPSUI_OK ? 1 : 0;
    }
  }
  for (Page* p : s->pages) releasePage(p);
  {
    Lock lk(lock());
    liveSheets().erase(s);
  }
  delete s;
  return result;
}
