// A property sheet of the driver on a fixture queue: the small sample
// model, a page table of three document pages and one device page, and a
// language library with their templates where the context looks for it.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "features/res_libraries.h"
#include "fixture_queue.h"
#include "model/model_image.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/sys_env.h"
#include "sheets/sheet_entry.h"
#include "storage/data_folders.h"
#include "test_library.h"
#include "zplat/host.h"
#include "zplat/zplat.h"
#include "zrc_compile.h"

namespace zelt::test {

inline std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The templates: page 1001 with a button, an owner-drawn list sized by the
// control-size table and a label; 1002 with a label reaching past its
// client area; 1004 fits; the device page 4019.
inline const char* kSheetLibrary = R"(
STRINGTABLE
BEGIN
  10031 "Name the preset."
  13775 "What's this?"
END
1001 DIALOGEX 0, 0, 200, 120
STYLE WS_CHILD | DS_CONTROL
BEGIN
  PUSHBUTTON "Go", 3001, 4, 4, 50, 14
  LISTBOX 2001, 4, 24, 80, 60, LBS_OWNERDRAWFIXED | LBS_NOTIFY
  LTEXT "Label", 3002, 100, 4, 60, 8
END
1002 DIALOGEX 0, 0, 200, 120
STYLE WS_CHILD | DS_CONTROL
BEGIN
  LTEXT "Near", 3003, 4, 4, 40, 8
  LTEXT "Far", 3004, 150, 100, 100, 40
END
1004 DIALOGEX 0, 0, 200, 120
STYLE WS_CHILD | DS_CONTROL
BEGIN
  AUTOCHECKBOX "Check", 3005, 4, 4, 60, 10
END
4019 DIALOGEX 0, 0, 200, 120
STYLE WS_CHILD | DS_CONTROL
BEGIN
  EDITTEXT 2988, 4, 4, 60, 12
END
)";

inline ControlDef g_page1Controls[3] = {{0, 3001, 21}, {0, 2001, 50}, {0, 3002, 1}};
inline ControlDef g_page2Controls[1] = {{0, 3003, 1}};
inline ControlDef g_page4Controls[1] = {{0, 3005, 22}};
inline ControlDef g_deviceControls[1] = {{0, 2988, 61}};
// 1003 has no template: the sheet leaves it out.
inline PageDef g_sheetPages[5] = {
    {1001, 0, 0x11, "ZLD_IDD_PRESET", 20101, g_page1Controls, 0, 3},
    {1002, 0, 0x11, "ZLD_IDD_BASIC", 22001, g_page2Controls, 0, 1},
    {1003, 0, 0x11, "ZLD_IDD_EDIT", 22301, nullptr, 0, 0},
    {1004, 0, 0x11, "ZLD_IDD_FINISH", 22701, g_page4Controls, 0, 1},
    {4019, 0, 0xA, "ZLD_IDD_ADVANCED", 26101, g_deviceControls, 0, 1},
};

// What the sheet function saw, for the tests' checks.
struct SheetTrace {
  std::vector<std::string> reasons;
  int setResultsBeforeDestroy = 0;
  bool destroyed = false;
  // Runs on the sheet's context as DESTROY arrives, before the driver sees it.
  std::function<void(DrvContext*)> atDestroy;
  // The durable writes (ini, files, printer data, registry) DESTROY made.
  int destroyWrites = 0;
};
inline SheetTrace* g_trace = nullptr;

inline void noteReason(PROPSHEETUI_INFO* info) {
  if (!g_trace || !info) return;
  static const char* names[] = {"INIT", "GET_INFO_HEADER", "DESTROY", "SET_RESULT", "GET_ICON"};
  g_trace->reasons.push_back(info->Reason <= 4 ? names[info->Reason] : "OTHER");
  if (info->Reason == PROPSHEETUI_REASON_DESTROY) g_trace->destroyed = true;
  if (info->Reason == PROPSHEETUI_REASON_SET_RESULT && !g_trace->destroyed) ++g_trace->setResultsBeforeDestroy;
}

// The sheet functions as the library exports them, with the trace.
inline LONG WINAPI TracedDocumentSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  noteReason(info);
  if (!g_trace || !info || info->Reason != PROPSHEETUI_REASON_DESTROY)
    return UiDocumentPropertySheets(info, lParam);
  if (g_trace->atDestroy && info->UserData) g_trace->atDestroy(reinterpret_cast<DrvContext*>(info->UserData));
  // Armed far beyond any run: the point only counts the writes.
  zplat::faults::arm("durable.write.kill", 1 << 30);
  const LONG r = UiDocumentPropertySheets(info, lParam);
  g_trace->destroyWrites = zplat::faults::calls("durable.write.kill");
  zplat::faults::disarm("durable.write.kill");
  return r;
}
inline LONG WINAPI TracedDeviceSheets(PPROPSHEETUI_INFO info, LPARAM lParam) {
  noteReason(info);
  return UiDevicePropertySheets(info, lParam);
}

class SheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(zplat::resetMachine());
    zplat::faults::clear();
    zplat::ui::reset();
    SysInitLocks();
    CtxCacheReset();
    for (PageDef& p : g_sheetPages) p.window = nullptr;
    // The template of every context copies the page table once per process.
    setPageTable(g_sheetPages + firstPage(), static_cast<WORD>(5 - firstPage()));
    printer = openFixtureQueue(u"Q1");
    ASSERT_NE(printer, nullptr);
    model = sampleText("zelt-small.zmd");
    ASSERT_FALSE(model.empty());
    MdlFreeAllImages();
    MdlSetMissingModelText(model.data(), static_cast<uint32_t>(model.size()));
    installLanguageLibrary();
    g_trace = &trace;
  }
  void TearDown() override {
    g_trace = nullptr;
    zplat::ui::reset();
    zplat::faults::clear();
    CtxCacheFlush(1);
    setPageTable(nullptr, 0);
    if (printer) ClosePrinter(printer);
    SysDeleteLocks();
  }
  // Compiles the library and writes it where the queue's contexts load
  // their language library from.
  void installLanguageLibrary() {
    DrvContext* c = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(c, nullptr);
    std::u16string path = SfileGetLanguageDllPath(c);
    CtxFree(c, 5);
    ASSERT_FALSE(path.empty());
    std::string out, error;
    ASSERT_TRUE(zrc::compile(kSheetLibrary, out, error, [](const std::string&, std::string&) { return false; }))
        << error;
    // The fixture's driver folder exists only as a name until something is
    // put there.
    for (size_t i = 3; i < path.size(); ++i)
      if (path[i] == u'\\') CreateDirectoryW(path.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(putFile(path.c_str(), out.data(), out.size())) << narrow(path);
  }
  // Runs the document sheet as an application's DM_PROMPT request with the
  // script; returns the sheet's result.
  LONG runDocumentSheet(std::vector<zplat::ui::Action> script, DEVMODEW* out = nullptr, DEVMODEW* in = nullptr,
                        DWORD mode = DM_IN_BUFFER | DM_OUT_BUFFER | DM_PROMPT) {
    zplat::ui::setScript(std::move(script));
    DOCUMENTPROPERTYHEADER header{};
    header.cbSize = sizeof header;
    header.hPrinter = printer;
    header.pszPrinterName = name.data();
    header.pdmIn = in;
    header.pdmOut = out;
    header.fMode = mode;
    DWORD result = 0;
    CommonPropertySheetUIW(nullptr, TracedDocumentSheets, reinterpret_cast<LPARAM>(&header), &result);
    return static_cast<LONG>(result);
  }

  // The first row of the page table this fixture uses (the rest follow).
  virtual int firstPage() const { return 0; }

  HANDLE printer = nullptr;
  std::string model;
  std::u16string name = u"Q1";
  SheetTrace trace;
};

}  // namespace zelt::test
