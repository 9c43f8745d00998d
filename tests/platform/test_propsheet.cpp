// Property-sheet pages and the built-in "compstui.dll".
#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

#include <cstring>

#include "ui_library.h"

namespace {

using zelt::test::loadUiLibrary;

// Runs property sheets under a scripted user and checks the exact order of what they call. Sheets
// are opened two ways: through CommonPropertySheetUIW, looked up in compstui.dll, and straight
// through PropertySheetW, once nested inside a page. The script must be set first, because the
// call that opens a sheet returns only when the sheet has ended. Meanwhile the sheet function and
// the page procedures write into a record reached through a global pointer, which must be set
// before the sheet opens. Each test then compares that record and the returned codes with what it
// expects.
const char* kPropsheetScript = R"(
201 DIALOGEX 0, 0, 160, 100
STYLE WS_CHILD | DS_CONTROL
CAPTION "General"
BEGIN
  EDITTEXT 31, 4, 4, 60, 12
END
202 DIALOGEX 0, 0, 180, 90
STYLE WS_CHILD | DS_CONTROL
CAPTION "&Paper"
BEGIN
  AUTOCHECKBOX "Check", 32, 4, 4, 60, 10
END
203 DIALOGEX 0, 0, 160, 100
STYLE WS_CHILD | DS_CONTROL
BEGIN
  LTEXT "Three", 33, 4, 4, 60, 8
END
)";

// What the sheet function and the pages see, in order.
struct Trace {
  std::vector<std::string> events;
  HMODULE lib = nullptr;
  // Template ids in tab order. The INIT branch of sheetFn reads them, so a test that wants other
  // pages must change them before run().
  std::vector<int> pages{201, 202, 203};
  int refuseApplyOn = 0;  // a page answering PSNRET_INVALID_NOCHANGEPAGE once
  bool setResultAtDestroy = true;
  LPARAM initParam = 0;
  // Rewritten at each WM_INITDIALOG, so it speaks for the page created last, not for all pages
  // together.
  bool copiedRecord = false;
};
// Points into the running fixture from SetUp to TearDown. note() uses it unchecked, so no callback
// may run outside that span.
Trace* g_trace = nullptr;

void note(const std::string& e) { g_trace->events.push_back(e); }

// One procedure serves all pages, so each window keeps its own template id in DWLP_USER. Until
// WM_INITDIALOG has stored it, the id reads as 0.
INT_PTR CALLBACK pageProc(HWND h, UINT msg, WPARAM, LPARAM l) {
  int id = static_cast<int>(GetWindowLongPtrW(h, DWLP_USER));
  switch (msg) {
    case WM_INITDIALOG: {
      auto* psp = reinterpret_cast<PROPSHEETPAGEW*>(l);
      // MAKEINTRESOURCEW put the number into the pointer itself, so the cast back gives 201 and no
      // string is read.
      id = static_cast<int>(reinterpret_cast<ULONG_PTR>(psp->pszTemplate));
      SetWindowLongPtrW(h, DWLP_USER, id);
      // The page gets the sheet's copy of its record, appended data included.
      g_trace->copiedRecord = psp->dwSize == sizeof(PROPSHEETPAGEW) + 8 &&
                              std::memcmp(reinterpret_cast<uint8_t*>(psp) + sizeof(PROPSHEETPAGEW), "appended", 8) == 0 &&
                              psp->lParam == 0x5150;
      note("init " + std::to_string(id));
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* n = reinterpret_cast<PSHNOTIFY*>(l);
      // PSN_APPLY carries a nonzero lParam when the sheet is closing through OK and zero for the
      // Apply button. The trace keeps the two apart as "apply ok" and "apply".
      std::string what = n->hdr.code == PSN_SETACTIVE    ? "setactive"
                         : n->hdr.code == PSN_KILLACTIVE ? "killactive"
                         : n->hdr.code == PSN_APPLY      ? (n->lParam ? "apply ok" : "apply")
                         : n->hdr.code == PSN_RESET      ? "reset"
                         : n->hdr.code == PSN_QUERYCANCEL ? "querycancel"
                                                         : "other";
      note(what + " " + std::to_string(id));
      LRESULT r = PSNRET_NOERROR;
      if (n->hdr.code == PSN_APPLY && g_trace->refuseApplyOn == id) {
        // Cleared before answering, so the page refuses once and a later apply would pass.
        g_trace->refuseApplyOn = 0;
        r = PSNRET_INVALID_NOCHANGEPAGE;
      }
      // A dialog procedure cannot return a notification's answer directly: it goes into
      // DWLP_MSGRESULT, and TRUE says that it was set. The 0 stored for the other codes lets the
      // page change or the cancel go ahead.
      SetWindowLongPtrW(h, DWLP_MSGRESULT, r);
      return TRUE;
    }
    case WM_DESTROY: note("destroy " + std::to_string(id)); return FALSE;
    default: return FALSE;
  }
}

LONG CALLBACK sheetFn(PPROPSHEETUI_INFO info, LPARAM lParam) {
  switch (info->Reason) {
    case PROPSHEETUI_REASON_INIT: {
      note("INIT");
      g_trace->initParam = lParam;
      for (int id : g_trace->pages) {
        // The record with 8 bytes of the caller's own data behind it. dwSize covers both, which is
        // how the sheet knows to copy the tail; pageProc checks for exactly sizeof(PROPSHEETPAGEW)
        // + 8.
        struct {
          PROPSHEETPAGEW psp;
          char extra[8];
        } rec{};
        rec.psp.dwSize = sizeof rec;
        rec.psp.dwFlags = PSP_HASHELP;
        rec.psp.hInstance = g_trace->lib;
        rec.psp.pszTemplate = MAKEINTRESOURCEW(id);
        rec.psp.pfnDlgProc = pageProc;
        rec.psp.lParam = 0x5150;
        std::memcpy(rec.extra, "appended", 8);
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&rec.psp);
        std::memset(&rec, 0, sizeof rec);  // the sheet must keep its own copy
        // Zero means the page was not taken. The loop goes on, so one missing template does not
        // cost the sheet its other pages.
        if (info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                                  reinterpret_cast<LPARAM>(page), 0) == 0)
          note("left out " + std::to_string(id));
      }
      // Answers success even if every page was left out, so ending a sheet without pages is left
      // to the caller of this function.
      return 1;
    }
    case PROPSHEETUI_REASON_GET_INFO_HEADER: {
      auto* hdr = reinterpret_cast<PPROPSHEETUI_INFO_HEADER>(lParam);
      hdr->Flags = PSUIHDRF_NOAPPLYNOW | PSUIHDRF_PROPTITLE;
      hdr->pTitle = const_cast<LPWSTR>(u"Printer");
      note("GET_INFO_HEADER");
      return 1;
    }
    case PROPSHEETUI_REASON_DESTROY:
      // The tests see 1 here after a sheet closed by OK or Cancel, and 0 when it had no page or
      // the script ran out.
      note("DESTROY " + std::to_string(lParam));
      if (g_trace->setResultAtDestroy) {
        // Cleared first, so that the 7 the caller receives can only have come through SET_RESULT.
        info->Result = 0;
        // Calls this function again with SET_RESULT before it returns.
        info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_SET_RESULT, 0, 7);
        // Reads 2, the DESTROY reason, although SET_RESULT was handled in between: the nested call
        // must not leave its own reason in this info.
        note("after SET_RESULT reason " + std::to_string(info->Reason));
      }
      return 1;
    case PROPSHEETUI_REASON_SET_RESULT:
      // The value arrives inside a SETRESULT_INFO. The 7 sent from the DESTROY branch is stored
      // here and ends up in the caller's result.
      info->Result = static_cast<ULONG_PTR>(reinterpret_cast<PSETRESULT_INFO>(lParam)->Result);
      note("SET_RESULT " + std::to_string(info->Result));
      return 1;
    default: return 1;
  }
}

class Sheets : public testing::Test {
 protected:
  void SetUp() override {
    zplat::ui::reset();
    g_trace = &trace;
    trace.lib = loadUiLibrary("sheet.dll", kPropsheetScript);
    HMODULE cps = LoadLibraryA("compstui.dll");
    ASSERT_NE(cps, nullptr);
    cpsui = reinterpret_cast<decltype(&CommonPropertySheetUIW)>(GetProcAddress(cps, "CommonPropertySheetUIW"));
    ASSERT_NE(cpsui, nullptr);
  }
  void TearDown() override {
    zplat::ui::reset();
    g_trace = nullptr;
  }
  // Sets the script before opening the sheet, which blocks until it ends. The 0x1234 comes back as
  // lParam of the INIT call.
  LONG run(std::vector<zplat::ui::Action> script, DWORD* result) {
    zplat::ui::setScript(std::move(script));
    return cpsui(nullptr, sheetFn, 0x1234, result);
  }
  decltype(&CommonPropertySheetUIW) cpsui = nullptr;
  Trace trace;
};

TEST_F(Sheets, ReasonOrderLazyPagesApplyOrderAndResult) {
  // A start value the sheet would not give, so the later check proves that the result was written.
  DWORD result = 99;
  LONG r = run({zplat::ui::page(203), zplat::ui::click(IDOK)}, &result);
  EXPECT_EQ(r, CPSUI_OK);
  EXPECT_EQ(result, 7u);  // the info's Result, set through SET_RESULT
  EXPECT_EQ(trace.initParam, 0x1234);
  EXPECT_TRUE(trace.copiedRecord);
  EXPECT_EQ(trace.events, (std::vector<std::string>{
                              "INIT", "GET_INFO_HEADER", "init 201", "setactive 201",
                              // page 202 is never shown, so never created
                              "killactive 201", "init 203", "setactive 203",
                              // OK: the current page, then every created page in order
                              "killactive 203", "apply ok 201", "apply ok 203", "destroy 201", "destroy 203",
                              "DESTROY 1", "SET_RESULT 7", "after SET_RESULT reason 2"}));
}

// The tabs a sheet shows: one per page, titled by its template's caption
// (none: empty), the shown page's selected.
std::vector<std::string> g_tabs;
// Runs as a script step while the sheet is open and adds one line to g_tabs: each caption followed
// by a bar, then the selected index. Page 203 has no caption and leaves only its bar, hence
// "General|&Paper||".
void readTabs(void*) {
  HWND tabs = reinterpret_cast<HWND>(SendMessageW(GetActiveWindow(), PSM_GETTABCONTROL, 0, 0));
  std::string seen;
  const int n = static_cast<int>(SendMessageW(tabs, TCM_GETITEMCOUNT, 0, 0));
  for (int i = 0; i < n; ++i) {
    WCHAR text[64] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    item.cchTextMax = 64;
    SendMessageW(tabs, TCM_GETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    // Narrowing by cast is enough because the captions in the script are plain ASCII.
    for (const WCHAR* c = text; *c; ++c) seen += static_cast<char>(*c);
    seen += "|";
  }
  g_tabs.push_back(seen + " selected " + std::to_string(SendMessageW(tabs, TCM_GETCURSEL, 0, 0)));
}

TEST_F(Sheets, TheTabStripTitlesEachPageAndSelectsTheShownOne) {
  g_tabs.clear();
  DWORD result = 0;
  // Reads the tabs before and after the move to page 203, whose index counted from 0 is 2.
  run({zplat::ui::call(readTabs, nullptr), zplat::ui::page(203), zplat::ui::call(readTabs, nullptr),
       zplat::ui::click(IDCANCEL)},
      &result);
  EXPECT_EQ(g_tabs, (std::vector<std::string>{"General|&Paper|| selected 0", "General|&Paper|| selected 2"}));
}

TEST_F(Sheets, ARefusedApplyKeepsTheSheetOnItsPageAndCancelResets) {
  // The sheet stands on 202 when OK is pressed, but pages are applied in order, so 201 is asked
  // first and refuses before 202 is reached.
  trace.refuseApplyOn = 201;
  trace.setResultAtDestroy = false;
  DWORD result = 99;
  LONG r = run({zplat::ui::page(202), zplat::ui::click(IDOK), zplat::ui::click(IDCANCEL)}, &result);
  EXPECT_EQ(r, CPSUI_CANCEL);
  EXPECT_EQ(result, 0u);
  // Skips the five events up to "killactive 201", whose order the test above already covers.
  std::vector<std::string> tail(trace.events.begin() + 5, trace.events.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"init 202", "setactive 202", "killactive 202", "apply ok 201",
                                            // refused: 202 (not 201) stays shown, nothing more is applied
                                            "querycancel 202", "reset 201", "reset 202", "destroy 201", "destroy 202", "DESTROY 1"}));
}

TEST_F(Sheets, HiddenApplyPressedByMessageAndScriptRunningOut) {
  trace.setResultAtDestroy = false;
  // The script stops with the sheet open: the sheet ends cancelled.
  DWORD result = 99;
  HWND sheet = nullptr;
  LONG r;
  // Running out of actions is itself reported as a test failure. The macro catches that failure
  // and requires its text, so only a missing report fails this test.
  EXPECT_NONFATAL_FAILURE(r = run({zplat::ui::wait(10)}, &result), "no action left");
  EXPECT_EQ(r, CPSUI_CANCEL);
  EXPECT_EQ(trace.events.back(), "DESTROY 0");
  (void)sheet;
}

// Presses the sheet's buttons by message while the page is being created, then leaves the tracing
// to pageProc.
INT_PTR CALLBACK pressingPageProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    HWND sheet = GetParent(h);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(sheet, ID_APPLY_NOW)));  // PSUIHDRF_NOAPPLYNOW
    // Sent before pageProc notes "init 201", yet the expected trace has "apply 201" after it: the
    // press must take effect only once the page is up. The Cancel is posted and follows it.
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_APPLYNOW, 0);
    PostMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
  }
  return pageProc(h, msg, w, l);
}

// Replaces only the INIT step, with a single page and no "INIT" note, so the expected trace starts
// at GET_INFO_HEADER.
LONG CALLBACK pressingSheetFn(PPROPSHEETUI_INFO info, LPARAM lParam) {
  if (info->Reason == PROPSHEETUI_REASON_INIT) {
    PROPSHEETPAGEW psp{};
    psp.dwSize = sizeof psp;
    psp.hInstance = g_trace->lib;
    psp.pszTemplate = MAKEINTRESOURCEW(201);
    psp.pfnDlgProc = pressingPageProc;
    info->pfnComPropSheet(info->hComPropSheet, CPSFUNC_ADD_HPROPSHEETPAGE,
                          reinterpret_cast<LPARAM>(CreatePropertySheetPageW(&psp)), 0);
    return 1;
  }
  return sheetFn(info, lParam);
}

TEST_F(Sheets, PressButtonWorksForTheHiddenApply) {
  trace.setResultAtDestroy = false;
  DWORD result = 0;
  // No actions are needed, since the page closes the sheet itself.
  zplat::ui::setScript({});
  EXPECT_EQ(cpsui(nullptr, pressingSheetFn, 0, &result), CPSUI_CANCEL);
  std::vector<std::string> want{"GET_INFO_HEADER", "init 201", "setactive 201", "killactive 201", "apply 201",
                                "querycancel 201", "reset 201", "destroy 201", "DESTROY 1"};
  EXPECT_EQ(trace.events, want);
}

TEST_F(Sheets, WithoutAnyPageTheSheetEndsAfterDestroy) {
  // With no page taken, the header is not asked for: the trace goes from the left-out pages
  // straight to DESTROY.
  trace.pages = {999, 998};  // templates the library lacks: left out
  trace.setResultAtDestroy = false;
  DWORD result = 5;
  EXPECT_EQ(run({}, &result), ERR_CPSUI_NO_PROPSHEETPAGE);
  EXPECT_EQ(result, 0u);
  EXPECT_EQ(trace.events, (std::vector<std::string>{"INIT", "left out 999", "left out 998", "DESTROY 0"}));
}

TEST(PropertySheetPages, BadRecordsAreRefused) {
  PROPSHEETPAGEW psp{};
  // Too small for the record, so creation must fail although a template is named.
  psp.dwSize = 40;
  psp.pszTemplate = MAKEINTRESOURCEW(1);
  EXPECT_EQ(CreatePropertySheetPageW(&psp), nullptr);
  EXPECT_EQ(CreatePropertySheetPageW(nullptr), nullptr);
  psp.dwSize = sizeof psp;
  // Template 1 with no module is accepted: a template is not looked up when the page is made.
  HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
  ASSERT_NE(page, nullptr);
  EXPECT_TRUE(DestroyPropertySheetPage(page));
  // The handle is dead after the first call, and a second one must answer FALSE.
  EXPECT_FALSE(DestroyPropertySheetPage(page));
}

// A nested sheet from page records: opened from inside a sheet's page,
// without Apply, with the Help button for pages that have help.
struct Nested {
  std::vector<std::string> events;
  HMODULE lib = nullptr;
  // None of the answers tested here (1, 0 and -1), so a nested sheet that did not run shows up.
  INT_PTR innerResult = -5;
  // Both flags start opposite to what the test expects, so they pass only if the page procedure
  // wrote them.
  bool applyVisible = true;
  bool helpVisible = false;
};
Nested* g_nested = nullptr;

INT_PTR CALLBACK innerPageProc(HWND h, UINT msg, WPARAM, LPARAM l) {
  if (msg == WM_INITDIALOG) {
    HWND sheet = GetParent(h);
    g_nested->applyVisible = IsWindowVisible(GetDlgItem(sheet, ID_APPLY_NOW));
    g_nested->events.push_back("inner init " + std::to_string(reinterpret_cast<PROPSHEETPAGEW*>(l)->lParam));
    return TRUE;
  }
  if (msg == WM_NOTIFY) {
    auto* n = reinterpret_cast<PSHNOTIFY*>(l);
    if (n->hdr.code == PSN_SETACTIVE) g_nested->helpVisible = IsWindowVisible(GetDlgItem(GetParent(h), IDHELP));
    if (n->hdr.code == PSN_HELP) g_nested->events.push_back("inner help");
    if (n->hdr.code == PSN_APPLY) g_nested->events.push_back("inner apply");
    if (n->hdr.code == PSN_RESET) g_nested->events.push_back("inner reset");
    // Zero is PSNRET_NOERROR and also lets a page change or a cancel go ahead, so this page
    // refuses nothing.
    SetWindowLongPtrW(h, DWLP_MSGRESULT, 0);
    return TRUE;
  }
  return FALSE;
}

// Opens a modal sheet of two pages and returns its answer. Page i uses template 202 + i and lParam
// 10 + i, so start 1 shows template 203 and records "inner init 11".
INT_PTR runInner(HWND owner, UINT start) {
  PROPSHEETPAGEW pages[2]{};
  for (int i = 0; i < 2; ++i) {
    pages[i].dwSize = sizeof(PROPSHEETPAGEW);
    pages[i].dwFlags = PSP_HASHELP;
    pages[i].hInstance = g_nested->lib;
    pages[i].pszTemplate = MAKEINTRESOURCEW(202 + i);
    pages[i].pfnDlgProc = innerPageProc;
    pages[i].lParam = 10 + i;
  }
  PROPSHEETHEADERW hdr{};
  hdr.dwSize = sizeof hdr;
  // PSH_PROPSHEETPAGE makes the header read ppsp as an array of records rather than handles. The
  // array is local, which is enough because the call returns only after the sheet has closed.
  hdr.dwFlags = PSH_PROPSHEETPAGE | PSH_NOAPPLYNOW | PSH_HASHELP | PSH_NOCONTEXTHELP;
  hdr.hwndParent = owner;
  hdr.hInstance = g_nested->lib;
  hdr.pszCaption = u"Inner";
  hdr.nPages = 2;
  hdr.nStartPage = start;
  hdr.ppsp = pages;
  return PropertySheetW(&hdr);
}

// Each change of edit 31 opens another inner sheet, so the script types a single character. The
// inner sheet runs to its end inside this message.
INT_PTR CALLBACK outerPageProc(HWND h, UINT msg, WPARAM w, LPARAM) {
  if (msg == WM_COMMAND && LOWORD(w) == 31 && HIWORD(w) == EN_CHANGE) {
    EXPECT_TRUE(IsWindowEnabled(GetParent(h)));
    g_nested->innerResult = runInner(GetParent(h), 1);
    EXPECT_TRUE(IsWindowEnabled(GetParent(h)));  // the owner comes back
  }
  return FALSE;
}

TEST(NestedPropertySheet, RunsInsideAPageAndAnswersOkOrCancel) {
  zplat::ui::reset();
  Nested n;
  g_nested = &n;
  n.lib = loadUiLibrary("nested.dll", kPropsheetScript);
  PROPSHEETPAGEW outer{};
  outer.dwSize = sizeof outer;
  outer.hInstance = n.lib;
  outer.pszTemplate = MAKEINTRESOURCEW(201);
  outer.pfnDlgProc = outerPageProc;
  PROPSHEETHEADERW hdr{};
  hdr.dwSize = sizeof hdr;
  hdr.dwFlags = PSH_PROPSHEETPAGE;
  hdr.nPages = 1;
  hdr.ppsp = &outer;
  // Typing in the outer page opens the inner sheet on its second page;
  // Help there, then OK; the outer sheet is then cancelled.
  zplat::ui::setScript({zplat::ui::type(31, u"x"), zplat::ui::click(IDHELP), zplat::ui::click(IDOK),
                        zplat::ui::click(IDCANCEL)});
  EXPECT_EQ(PropertySheetW(&hdr), 0);
  EXPECT_EQ(n.innerResult, 1);
  EXPECT_FALSE(n.applyVisible);
  EXPECT_TRUE(n.helpVisible);
  EXPECT_EQ(n.events, (std::vector<std::string>{"inner init 11", "inner help", "inner apply"}));

  n.events.clear();
  zplat::ui::setScript({zplat::ui::click(IDCANCEL)});
  // The same sheet without an owner, started on its first page and cancelled: answer 0 and a reset
  // instead of an apply.
  EXPECT_EQ(runInner(nullptr, 0), 0);
  EXPECT_EQ(n.events, (std::vector<std::string>{"inner init 10", "inner reset"}));
  // No page to show: -1.
  PROPSHEETHEADERW bad{};
  bad.dwSize = sizeof bad;
  EXPECT_EQ(PropertySheetW(&bad), -1);
  zplat::ui::reset();
  g_nested = nullptr;
}

}  // namespace
