// Font substitution: the TrueType list and the printer-font list of dialogs
// 1009 and 4004 driven by a scripted user, the stored table, the defaults
// button, Cancel, and event 3 in every library's rows.
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "features/fm_graphics_rows.h"
#include "fm_fixture.h"
#include "fm_font_dialog.h"
#include "settings/devmode_layout.h"
#include "zplat/paint_host.h"

namespace {

using zelt::test::ListItems;
namespace ui = zplat::ui;

const char* kLibrary = R"(
1009 DIALOGEX 0, 0, 252, 214
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  LTEXT "", 2383, 13, 4, 104, 8
  LISTBOX 2384, 13, 14, 104, 60, LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL
  LISTBOX 2385, 13, 80, 220, 60, LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL
  PUSHBUTTON "Defaults", 2386, 13, 150, 50, 14
  DEFPUSHBUTTON "OK", 1, 130, 190, 50, 14
  PUSHBUTTON "Cancel", 2, 190, 190, 50, 14
END
4004 DIALOGEX 0, 0, 252, 214
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  LTEXT "", 2291, 13, 4, 104, 8
  LISTBOX 2384, 13, 14, 104, 20, LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL
  LISTBOX 2385, 13, 80, 220, 60, LBS_NOTIFY | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS | WS_VSCROLL
  DEFPUSHBUTTON "OK", 1, 130, 190, 50, 14
  PUSHBUTTON "Cancel", 2, 190, 190, 50, 14
END
)";

ControlDef g_fonts[4] = {{0, 2383, 1}, {0, 2384, 42}, {0, 2385, 2}, {0, 2386, 21}};
ControlDef g_userFonts[3] = {{0, 2291, 1}, {0, 2384, 42}, {0, 2385, 2}};
PageDef g_pages[] = {
    {1009, 0, 0x4, "ZLD_IDD_TTF", 0, g_fonts, 0, 4},
    {4004, 0, 0x4, "ZLD_IDD_DIALOG_USER_TTF", 0, g_userFonts, 0, 3},
};

std::u16string Entry(const std::u16string& face, const std::u16string& sub) {
  WCHAR out[kFmFontEntryUnits];
  return FmFontEntryText(out, face.c_str(), sub.c_str());
}

// What the dialog showed, read by the scripted user while it is open.
struct Seen {
  std::vector<std::u16string> trueType, printer;
  std::u16string selectedText;
  LRESULT printerSelection = -2, printerTop = -2;
  bool printerEnabled = true;
};

HWND Dialog() { return GetActiveWindow(); }

void Look(void* arg) {
  auto* s = static_cast<Seen*>(arg);
  HWND dlg = Dialog();
  s->trueType = ListItems(GetDlgItem(dlg, 2385), false);
  s->printer = ListItems(GetDlgItem(dlg, 2384), false);
  WCHAR text[64] = {};
  GetWindowTextW(GetDlgItem(dlg, 2383) ? GetDlgItem(dlg, 2383) : GetDlgItem(dlg, 2291), text, 64);
  s->selectedText = text;
  s->printerSelection = SendMessageW(GetDlgItem(dlg, 2384), LB_GETCURSEL, 0, 0);
  s->printerTop = SendMessageW(GetDlgItem(dlg, 2384), LB_GETTOPINDEX, 0, 0);
  s->printerEnabled = IsWindowEnabled(GetDlgItem(dlg, 2384)) != FALSE;
}

class FontSubstitution : public zelt::test::FeatureFixture {
 protected:
  const char* library() const override { return kLibrary; }
  PageDef* pages(WORD* count) const override {
    *count = static_cast<WORD>(std::size(g_pages));
    return g_pages;
  }
  void SetUp() override {
    FeatureFixture::SetUp();
    setFonts({{u"Arial", 4}, {u"@ZELT Mincho", 4}, {u"ZELT Mincho", 4}, {u"System", 1}, {u"ZELT Device", 2},
              {face31, 4}, {u"A > B", 4}});
    setPrinterFonts({u"Courier", u"Helvetica", u"@Mincho", u"Times"});
    CtxSetCallSrc(ctx, 1);
  }
  INT_PTR run(WORD dialog, std::vector<ui::Action> script) {
    ui::setScript(std::move(script));
    return DlgRunSubDialog(ctx, 4, dialog, nullptr);
  }
  const std::u16string face31 = std::u16string(31, u'W');
};

TEST_F(FontSubstitution, TheListsShowTrueTypeFacesWithTheirPrinterFonts) {
  Seen seen;
  run(1009, {ui::call(Look, &seen), ui::click(IDCANCEL)});
  // TrueType faces only, no vertical face, in the machine's order; each with
  // the substitute the table gives (the first printer font without a row).
  WCHAR sub[kFontNameUnits + 1];
  std::vector<std::u16string> want;
  for (const std::u16string face : {u"Arial", u"ZELT Mincho", face31.c_str(), u"A > B"})
    want.push_back(Entry(face, DmFindFontSubst(ctx, face.c_str(), sub)));
  EXPECT_EQ(seen.trueType, want);
  // The 31-unit face gets no padding; every substitute starts at unit 34.
  EXPECT_EQ(want[2].substr(0, 34), face31 + u" > ");
  EXPECT_EQ(Entry(u"Arial", u"Courier"), u"Arial" + std::u16string(26, u' ') + u" > Courier");
  EXPECT_EQ(seen.printer, (std::vector<std::u16string>{u"Courier", u"Helvetica", u"Times"}));
  EXPECT_EQ(seen.selectedText, want[0].substr(0, 32));
  EXPECT_EQ(seen.printerSelection, -1);
}

TEST_F(FontSubstitution, APrinterFontAddsARowAndTheFirstOneRemovesIt) {
  DmSetFontSubstTable(ctx, 0, SysAllocZero(sizeof(FontSubstEntry)));
  const std::u16string arial = Entry(u"Arial", u"Courier");
  Seen afterHelvetica, afterCourier;
  std::vector<std::pair<std::u16string, std::u16string>> tableMid;
  struct Probe {
    FontSubstitution* self;
    std::vector<std::pair<std::u16string, std::u16string>>* out;
  } probe{this, &tableMid};
  const INT_PTR r = run(1009, {ui::choose(2385, u"A > B" + std::u16string(26, u' ') + u" > Courier"),
                               ui::choose(2384, u"Times"), ui::choose(2385, arial), ui::choose(2384, u"Helvetica"),
                               ui::call(Look, &afterHelvetica),
                               ui::call([](void* p) {
                                 auto* pr = static_cast<Probe*>(p);
                                 *pr->out = pr->self->substTable();
                               }, &probe),
                               ui::choose(2384, u"Courier"), ui::call(Look, &afterCourier), ui::click(IDOK)});
  EXPECT_EQ(r, IDOK);
  using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
  // Faces keep the " > " of their own name; rows are in list order.
  EXPECT_EQ(tableMid, (Rows{{u"Arial", u"Helvetica"}, {u"A > B", u"Times"}}));
  EXPECT_EQ(afterHelvetica.trueType[0], Entry(u"Arial", u"Helvetica"));
  // The first printer font is every face's default: its row goes.
  EXPECT_EQ(substTable(), (Rows{{u"A > B", u"Times"}}));
  EXPECT_EQ(afterCourier.trueType[0], arial);
}

TEST_F(FontSubstitution, CancelKeepsTheTableAndFreesTheRollbackCopy) {
  auto* table = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry)));
  std::u16string face = u"Arial", font = u"Times";
  std::copy(face.begin(), face.end(), table->trueTypeFace);
  std::copy(font.begin(), font.end(), table->deviceFont);
  ASSERT_EQ(CtxSetVarTable(ctx, kItemFontTable, table, 1), 1);
  DmSetVarTableCount(ctx->devmode, kItemFontTable, 1);
  run(1009, {ui::choose(2385, Entry(u"Arial", u"Times")), ui::choose(2384, u"Helvetica"), ui::click(IDCANCEL)});
  using Rows = std::vector<std::pair<std::u16string, std::u16string>>;
  EXPECT_EQ(substTable(), (Rows{{u"Arial", u"Times"}}));
  EXPECT_EQ(ctx->work->firstSubstHeld, 0);
  EXPECT_EQ(ctx->work->firstSubstTable, nullptr);
}

TEST_F(FontSubstitution, TheDefaultsButtonShowsThePrintersStoredTable) {
  DmSetFontSubstTable(ctx, 0, SysAllocZero(sizeof(FontSubstEntry)));
  Seen seen;
  run(1009, {ui::choose(2385, Entry(u"Arial", u"Courier")), ui::choose(2384, u"Helvetica"), ui::click(2386),
             ui::call(Look, &seen), ui::click(IDCANCEL)});
  // The table the printer stores, whatever the dialog had chosen.
  DmSetFontSubstTable(ctx, 0, nullptr);
  WCHAR sub[kFontNameUnits + 1];
  ASSERT_FALSE(seen.trueType.empty());
  EXPECT_EQ(seen.trueType[0], Entry(u"Arial", DmFindFontSubst(ctx, u"Arial", sub)));
}

// In the user-mode dialog, and wherever rdmCallSrc is 0, the printer-font
// list is disabled but follows the TrueType selection to its top.
TEST_F(FontSubstitution, ADisabledPrinterListFollowsTheSelection) {
  struct Case {
    WORD dialog;
    DWORD callSrc;
    bool enabled;
  };
  for (const Case& c : {Case{1009, 1, true}, Case{1009, 0, false}, Case{4004, 1, false}}) {
    SCOPED_TRACE(c.dialog * 10 + c.callSrc);
    auto* table = static_cast<FontSubstEntry*>(SysAllocZero(sizeof(FontSubstEntry)));
    std::u16string face = u"ZELT Mincho", font = u"Times";
    std::copy(face.begin(), face.end(), table->trueTypeFace);
    std::copy(font.begin(), font.end(), table->deviceFont);
    ASSERT_EQ(DmSetFontSubstTable(ctx, 1, table), 1);
    CtxSetCallSrc(ctx, c.callSrc);
    Seen seen;
    run(c.dialog, {ui::call([](void*) {
                     HWND list = GetDlgItem(Dialog(), 2385);
                     SendMessageW(list, LB_SETCURSEL, 1, 0);
                     SendMessageW(Dialog(), WM_COMMAND, MAKEWPARAM(2385, LBN_SELCHANGE),
                                  reinterpret_cast<LPARAM>(list));
                   }, nullptr),
                   ui::call(Look, &seen), ui::click(IDCANCEL)});
    EXPECT_EQ(seen.printerEnabled, c.enabled);
    EXPECT_EQ(seen.printerSelection, 2);  // "Times"
    EXPECT_EQ(seen.printerTop, c.enabled ? 0 : 2);
  }
}

// The TrueType rows are drawn in two columns: the selected row in the
// highlight colour, a divider left of the middle, a line under each row.
TEST_F(FontSubstitution, TrueTypeRowsAreDrawnInTwoColumns) {
  struct Drawn {
    zplat::paint::Image image;
    RECT row0{};
  } drawn;
  run(1009, {ui::call([](void* p) {
               auto* d = static_cast<Drawn*>(p);
               HWND list = GetDlgItem(Dialog(), 2385);
               SendMessageW(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&d->row0));
               InvalidateRect(list, nullptr, TRUE);
               UpdateWindow(list);
               zplat::paint::windowImage(list, &d->image);
             }, &drawn),
             ui::click(IDCANCEL)});
  ASSERT_GT(drawn.image.width, 0);
  const RECT& r = drawn.row0;
  const int middle = (r.left + r.right) / 2;
  const COLORREF c = GetSysColor(COLOR_HIGHLIGHT);
  const uint32_t highlight = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
  EXPECT_EQ(drawn.image.at(middle - 1, r.top + 1), 0u);         // the divider, in the default black pen
  EXPECT_EQ(drawn.image.at(r.right - 2, r.top + 1), highlight);  // entry 0 is selected
  EXPECT_EQ(drawn.image.at(r.right - 2, r.bottom - 1), 0u);      // the line under the row
}

// The stored table's bounds: no row is a table (not a reload), and the
// signed 16-bit count keeps at most 0x7FFF rows; a 32-unit printer-font
// name without a terminator is kept whole.
TEST_F(FontSubstitution, TheStoredTableStaysInItsBounds) {
  const std::u16string name32(32, u'N');
  setPrinterFonts({u"Courier", name32});
  HWND list = CreateWindowExW(0, u"ListBox", u"", LBS_HASSTRINGS, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list, nullptr);
  FmFontStoreTable(ctx, list);
  EXPECT_TRUE(substTable().empty());
  EXPECT_NE(CtxGetVarTable(ctx, kItemFontTable, nullptr), nullptr);
  SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Entry(u"Arial", name32).c_str()));
  for (int i = 0; i < 0x8000; ++i) {
    const std::u16string face = u"F" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + std::u16string(u"x");
    SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Entry(face, u"Helvetica").c_str()));
  }
  FmFontStoreTable(ctx, list);
  const auto rows = substTable();
  EXPECT_EQ(rows.size(), 0x7FFFu);
  EXPECT_EQ(DmGetVarTableCount(ctx->devmode, kItemFontTable), 0x7FFF);
  EXPECT_EQ(rows[0], (std::pair<std::u16string, std::u16string>{u"Arial", name32}));
  DestroyWindow(list);
  // A face of 40 units is cut to 31 before its " > ".
  EXPECT_EQ(Entry(std::u16string(40, u'L'), u"Courier"), std::u16string(31, u'L') + u" > Courier");
}

// Event 3 is answered for the printer-font list alone, in every library's
// rows (zeltexc and zeltgr never raise it, but carry the same hook).
TEST_F(FontSubstitution, EventThreeInEveryLibrary) {
  struct Case {
    const FeatureModule* rows;
    WORD page;
    WORD control;
    DWORD callSrc;
    uint64_t handled;
    WORD state;
  };
  const Case cases[] = {
      {kFmUiRows, 1009, 2384, 1, 0, 0},        {kFmUiRows, 1009, 2384, 0, 1, 4},
      {kFmUiRows, 4004, 2384, 1, 1, 4},        {kFmUiRows, 1009, 2385, 0, 0, 0},
      {kFmExclusionRows, 4004, 2384, 1, 1, 4}, {kFmGraphicsRows, 1009, 2384, 0, 1, 4},
  };
  for (const Case& c : cases) {
    zelt::test::setModuleTable(c.rows, 10);
    DrvContext* other = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    CtxSetCallSrc(other, c.callSrc);
    ControlDef control{0, c.control, 42};
    control.state = 8;
    PageDef page{c.page, 0, 0x4, "P", 0, &control, 0, 1};
    ControlStateQuery q{&control, &page, 0};
    CtxBroadcastEvent(other, kFmEventControlState, &q);
    EXPECT_EQ(q.handled, c.handled) << c.page << " " << c.control;
    EXPECT_EQ(control.state & 0xC, c.handled ? c.state : 8) << c.page << " " << c.control;
    CtxFree(other, 5);
  }
  zelt::test::setModuleTable(kFmUiRows, 10);
}

}  // namespace
