// The settings summary: its four row lists, the visibility checks, the text
// against hand-made goldens, and the status dialog's paint.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "features/fm_summary.h"
#include "fm_dialog_hooks.h"
#include "model_context.h"
#include "settings/fit_paper.h"
#include "settings/res_strings.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "test_library.h"
#include "zplat/host.h"

namespace zelt::test {
namespace {

std::string narrow(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::string golden(const std::string& name) {
  std::ifstream in(std::string(ZELT_FEATURES_DATA) + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The item a setting name gives (item name, else its symbol).
WORD itemId(DrvContext* ctx, const char* name) {
  const SymbolDef* s = TblFindSymbolByName((std::string("ZLD_") + name).c_str());
  ContextItem* item = s ? ItemFindByControl(ctx, s->symbol) : nullptr;
  if (item) return static_cast<WORD>(item->id);
  // A setting without a symbol of its own, by its name.
  const std::u16string wanted(name, name + std::char_traits<char>::length(name));
  for (WORD id = 1; id < 12000; ++id) {
    const WCHAR* n = ItemGetName(ctx, id);
    if (n && wanted == n) return id;
  }
  return 0;
}

class Summary : public ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
  }
  ControlDef* control(WORD page, WORD id) {
    PageDef* p = CtxFindPage(ctx, page);
    return p ? CtxFindControlByDlgId(ctx, p, id) : nullptr;
  }
  void set(const char* name, uint64_t raw) {
    const WORD id = itemId(ctx, name);
    ASSERT_NE(id, 0) << name;

    ItemSetRaw(ctx, id, raw);
  }
  void setText(const char* name, const std::u16string& text) {
    ContextItem* item = ItemFind(ctx, itemId(ctx, name));
    ASSERT_NE(item, nullptr) << name;
    ItemSetText(ctx, item, text.c_str());
  }
  // The text of a list given as rows, on a control of its own.
  std::u16string compose(const std::vector<SummaryRow>& rows, size_t capacity = kSummaryListCapacity) {
    KindDataStatus record{};
    record.type = 4;
    record.rowCount = static_cast<WORD>(rows.size());
    static const SummaryRow kNone{};
    record.rows = rows.empty() ? &kNone : rows.data();
    ControlDef c{};
    c.kindData = &record;
    std::u16string text(capacity, u'\0');
    const long n = FmSummaryComposeText(ctx, &c, text.data(), capacity);
    EXPECT_GE(n, 0);
    text.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return text;
  }
  std::u16string composeOf(WORD page, WORD id) {
    ControlDef* c = control(page, id);
    EXPECT_NE(c, nullptr);
    std::u16string text(kSummaryListCapacity, u'\0');
    const long n = c ? FmSummaryComposeText(ctx, c, text.data(), text.size()) : 0;
    text.resize(static_cast<size_t>(n < 0 ? 0 : n));
    return text;
  }
  WORD symbolOf(const char* name) {
    const SymbolDef* s = TblFindSymbolByName((std::string("ZLD_") + name).c_str());
    return s ? s->symbol : 0;
  }
  DrvContext* ctx = nullptr;
};

// The text as a file holds it: one line per line, each ended by "\n".
std::string asFile(const std::u16string& text) {
  const std::string out = narrow(text);
  std::string lines;
  for (size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\r' && i + 1 < out.size() && out[i + 1] == '\n') continue;
    lines += out[i];
  }
  return lines + "\n";
}

// The settings of the golden cases, as zeltctl summary takes them. The two
// finishing options the sample installs are taken out, so the options
// heading stands alone.
struct GoldenCase {
  const char* file;
  WORD page, control;
  std::vector<std::pair<const char*, uint64_t>> settings;
};
const std::vector<GoldenCase>& goldenCases() {
  static const std::vector<GoldenCase> cases = {
      {"summary-lock-plain.txt", 4032, 3164, {}},
      {"summary-lock-text-margins.txt",
       4032,
       3164,
       {{"rdmFuncSelectWaterMark", 1},
        {"rdmWmKind", 1},
        {"rdmFuncSelectMargin", 1},
        {"rdmHFFuncSelectDate", 1},
        {"rdmShiftDir", 1},
        {"rdmPrnMethod", 9}}},
      {"summary-lock-image.txt", 4032, 3164, {{"rdmFuncSelectWaterMark", 1}, {"rdmWmKind", 2}, {"rdmPrnMethod", 3}}},
      {"summary-lock-overlay-margins.txt",
       4032,
       3164,
       {{"rdmFuncSelectWaterMark", 1},
        {"rdmWmKind", 3},
        {"rdmFuncSelectMargin", 1},
        {"rdmHFFuncSelectPage", 1},
        {"rdmHFFuncSelectString", 1},
        {"rdmShiftDir", 3},
        {"rdmPrnMethod", 8}}},
      {"summary-maintenance-plain.txt", 1007, 2148, {}},
      {"summary-maintenance-text-margins.txt",
       1007,
       2148,
       {{"rdmFuncSelectWaterMark", 1}, {"rdmWmKind", 1}, {"rdmFuncSelectMargin", 1}, {"rdmShiftDir", 2}}},
      {"summary-status.txt", 1020, 2248, {}},
      {"summary-version.txt", 4027, 3086, {}},
  };
  return cases;
}

// Every row of the four lists names settings the context has; the lists
// keep the rows the Part derives from the lock list.
TEST_F(Summary, TheFourListsResolveEverySymbol) {
  struct Expect {
    WORD page, control;
    size_t rows;
  };
  const Expect lists[] = {{4032, 3164, 179}, {1007, 2148, 95}, {1020, 2248, 28}, {4027, 3086, 10}};
  for (const Expect& e : lists) {
    SCOPED_TRACE(e.page);
    size_t count = 0;
    const SummaryRow* rows = FmSummaryRows(control(e.page, e.control), &count);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(count, e.rows);
    for (size_t i = 0; i < count; ++i) {
      EXPECT_NE(rows[i].label, 0) << i;
      for (WORD symbol : {rows[i].switchSymbol, rows[i].valueSymbol})
        if (symbol) {
          EXPECT_NE(TblFindSymbolById(symbol), nullptr) << "row " << i + 1 << " symbol " << symbol;
          EXPECT_NE(ItemFindByControl(ctx, symbol), nullptr) << "row " << i + 1 << " symbol " << symbol;
        }
    }
  }
  size_t n = 0;
  const SummaryRow* lock = FmSummaryRows(control(4032, 3164), &n);
  const SummaryRow* status = FmSummaryRows(control(1020, 2248), &n);
  for (size_t i = 0; i < 28; ++i) {
    EXPECT_EQ(status[i].label, lock[151 + i].label);
    EXPECT_EQ(status[i].valueSymbol, lock[151 + i].valueSymbol);
  }
  // The media rows name the cover and insert media; both scale rows name
  // the horizontal scale.
  EXPECT_EQ(lock[34].valueSymbol, symbolOf("rdmCoverMediaType"));
  EXPECT_EQ(lock[38].valueSymbol, symbolOf("rdmMPInputMediaType"));
  EXPECT_EQ(lock[28].valueSymbol, symbolOf("rdmScaleH"));
  EXPECT_EQ(lock[29].valueSymbol, symbolOf("rdmScaleH"));
  const SummaryRow* maintenance = FmSummaryRows(control(1007, 2148), &n);
  EXPECT_EQ(maintenance[28].label, 1026);  // the watermark colour follows row 50
  EXPECT_EQ(maintenance[36].label, 13075);
  EXPECT_EQ(maintenance[94].label, lock[115].label);
  // A status icon's record carries no rows: no list.
  EXPECT_EQ(FmSummaryRows(control(1001, 2007), &n), nullptr);
}

TEST_F(Summary, HandMadeGoldens) {
  for (const GoldenCase& g : goldenCases()) {
    SCOPED_TRACE(g.file);
    set("rdmOutputOption2TypeFin50", 0);
    set("rdmOutputOptionTypePunch", 0);
    for (const auto& [name, value] : g.settings) set(name, value);
    EXPECT_EQ(asFile(composeOf(g.page, g.control)), golden(g.file));
    for (const auto& [name, value] : g.settings) set(name, 0);
  }
}

// One row's visibility under the checks: the row is shown or hidden as the
// settings stand.
TEST_F(Summary, VisibilityChecks) {
  struct Case {
    const char* what;
    WORD label;
    const char* setting;
    std::vector<std::pair<const char*, uint64_t>> settings;
    bool shown;
  };
  const std::vector<Case> cases = {
      {"a: scale type 3 keeps 1006", 1006, "rdmScaleV", {{"rdmScaleType", 3}}, true},
      {"a: scale type 1 hides 1006", 1006, "rdmScaleV", {{"rdmScaleType", 1}}, false},
      {"a: print method 5 keeps the merge file", 13400, "rdmMergeFileName", {{"rdmPrnMethod", 5}}, true},
      {"a: another print method hides it", 13400, "rdmMergeFileName", {{"rdmPrnMethod", 2}}, false},
      {"a: custom paper", 13380, "rdmPaperFreeSizeTray", {{"dmPaperSize", 256}}, true},
      {"b: text watermark", 1022, "wdmWmChar", {{"rdmFuncSelectWaterMark", 1}, {"rdmWmKind", 1}}, true},
      {"b: image watermark hides the text", 1022, "wdmWmChar", {{"rdmFuncSelectWaterMark", 1}, {"rdmWmKind", 2}}, false},
      {"b: watermark off", 1034, "wdmWmFontScale", {{"rdmFuncSelectWaterMark", 0}, {"rdmWmKind", 2}}, false},
      {"b: toner density", 13287, "rdmTonerSave", {{"rdmFuncSelectTonerSave", 1}, {"rdmTonerSaveDensityType", 256}}, true},
      {"d: shift left", 1047, "rdmShiftMarginX", {{"rdmFuncSelectMargin", 1}, {"rdmShiftDir", 3}}, true},
      {"d: shift top hides the left shift", 1047, "rdmShiftMarginX", {{"rdmFuncSelectMargin", 1}, {"rdmShiftDir", 2}}, false},
      {"d: margins off", 1049, "rdmShiftMarginY", {{"rdmFuncSelectMargin", 0}, {"rdmShiftDir", 1}}, false},
      {"f: NT 4 only", 1057, "rdmExtOutputEMFSpool", {{"rdmOSKind", 2}}, false},
      {"f: NT 4", 1057, "rdmExtOutputEMFSpool", {{"rdmOSKind", 1}}, true},
      {"f: 98 rows", 13455, "rdmPreviewPrint", {{"rdmOSKind", 3}}, true},
      {"f: 98 rows elsewhere", 13455, "rdmPreviewPrint", {{"rdmOSKind", 1}}, false},
      {"k: no job binder", 13420, "rdmActionMarge", {}, false},
      {"l: tint block on", 13424, "rdmActionOverlay", {{"rdmFunc2SelectTintBlockUI", 1}}, false},
      {"l: tint block off", 13424, "rdmActionOverlay", {{"rdmFunc2SelectTintBlockUI", 0}}, true},
      {"no check", 1001, "dmDefaultSource", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& [name, value] : c.settings) set(name, value);
    const std::u16string text = compose({{c.label, 0, symbolOf(c.setting)}});
    EXPECT_EQ(!text.empty(), c.shown);
    for (const auto& [name, value] : c.settings) set(name, 0);
  }
}

// c: a label a list repeats meets its condition by occurrence; with an
// image watermark the text group's row goes and the image group's stays.
TEST_F(Summary, OccurrencesFollowTheWatermarkKind) {
  const WORD a = symbolOf("dmDefaultSource"), b = symbolOf("dmCopies");
  const std::vector<SummaryRow> rows = {{1021, 0, a}, {1021, 0, b}};
  WCHAR label[64] = {}, textA[64] = {}, textB[64] = {};
  ResLoadString(ctx, 1021, label, 64, 1);
  ItemFormatValueText(ctx, a, textA, 64);
  ItemFormatValueText(ctx, b, textB, 64);
  set("rdmFuncSelectWaterMark", 1);
  set("rdmWmKind", 2);
  EXPECT_EQ(compose(rows), std::u16string(label) + textB);
  set("rdmWmKind", 1);
  EXPECT_EQ(compose(rows), std::u16string(label) + textA + u"\r\n");
  set("rdmWmKind", 3);
  EXPECT_EQ(compose(rows), u"");
  // Header positions: the k-th 1043 asks the k-th header switch.
  set("rdmFuncSelectMargin", 1);
  set("rdmHFFuncSelectPage", 1);
  ResLoadString(ctx, 1043, label, 64, 1);
  EXPECT_EQ(compose({{1043, 0, a}, {1043, 0, b}}), std::u16string(label) + textB);
}

// The line ends: the last row of the list has none; a row followed by
// hidden rows keeps its own; nothing shown gives nothing.
TEST_F(Summary, LineEndsAndEmptyLists) {
  const WORD source = symbolOf("dmDefaultSource"), merge = symbolOf("rdmMergeFileName");
  WCHAR label[64] = {};
  ResLoadString(ctx, 1001, label, 64, 1);
  WCHAR value[64] = {};
  ItemFormatValueText(ctx, source, value, 64);
  const std::u16string row = std::u16string(label) + value;
  EXPECT_EQ(compose({{1001, 0, source}}), row);
  EXPECT_EQ(compose({{1001, 0, source}, {13400, 0, merge}}), row + u"\r\n");
  EXPECT_EQ(compose({{13400, 0, merge}, {13400, 0, merge}}), u"");
  EXPECT_EQ(compose({}), u"");
  // g: an empty system version leaves an empty line in its place.
  setText("rdmSystemVersion", u"");
  EXPECT_EQ(compose({{1001, 0, source}, {13333, 0, symbolOf("rdmSystemVersion")}, {1001, 0, source}}),
            row + u"\r\n\r\n" + row);
  setText("rdmSystemVersion", u"5.1");
  EXPECT_NE(compose({{13333, 0, symbolOf("rdmSystemVersion")}}).find(u"5.1"), std::u16string::npos);
}

// A switch row shows the value while the switch is on, else the switch.
TEST_F(Summary, SwitchRowsShowTheValueOrTheSwitch) {
  const SummaryRow row = {255, symbolOf("rdmFuncSelectDuplex"), symbolOf("wdmDuplexType")};
  WCHAR label[64] = {}, on[64] = {}, off[64] = {};
  ResLoadString(ctx, 255, label, 64, 1);
  set("rdmFuncSelectDuplex", 0);
  ItemFormatValueText(ctx, row.switchSymbol, off, 64);
  EXPECT_EQ(compose({row}), std::u16string(label) + off);
  set("rdmFuncSelectDuplex", 1);
  ItemFormatValueText(ctx, row.valueSymbol, on, 64);
  EXPECT_EQ(compose({row}), std::u16string(label) + on);
}

// e: a media row follows the switch of the dialog whose choice shows its
// setting; without such a dialog it always shows.
TEST_F(Summary, MediaRowsFollowTheirDialog) {
  const SummaryRow row = {1145, 0, symbolOf("rdmCoverMediaType")};
  set("rdmFuncSelectCover", 0);
  EXPECT_FALSE(compose({row}).empty());
  // The cover dialog's choice 2861 showing the cover media.
  PageDef* cover = CtxFindPage(ctx, 1030);
  ASSERT_NE(cover, nullptr);
  ASSERT_GT(cover->controlCount, 0);
  cover->controls[0].controlId = 2861;
  cover->controls[0].symbol = row.valueSymbol;
  EXPECT_TRUE(compose({row}).empty());
  set("rdmFuncSelectCover", 1);
  EXPECT_FALSE(compose({row}).empty());
  // The insert media row is not the cover choice's: no condition.
  set("rdmFuncSelectCover", 0);
  EXPECT_FALSE(compose({{1145, 0, symbolOf("rdmMPInputMediaType")}}).empty());
}

// h: the installed options, one line each, whatever follows.
TEST_F(Summary, InstalledOptionsListTheirNames) {
  set("rdmOutputOption2TypeFin50", 0);
  set("rdmOutputOptionTypePunch", 0);
  set("rdmOutputOptionTypeHDD", 1);
  WCHAR heading[64] = {}, hdd[64] = {};
  ResLoadString(ctx, 13442, heading, 64, 1);
  ResLoadString(ctx, 145, hdd, 64, 1);
  EXPECT_EQ(compose({{13442, 0, 0}}), std::u16string(heading) + u"\r\n" + hdd + u"\r\n");
  set("rdmOutputOptionTypeHDD", 0);
  EXPECT_EQ(compose({{13442, 0, 0}}), std::u16string(heading) + u"\r\n");
}

// j: the paper label follows the default papers.
TEST_F(Summary, PaperLabelFollowsTheDefaultPapers) {
  WCHAR a4[64] = {}, letter[64] = {};
  ResLoadString(ctx, 13440, a4, 64, 1);
  ResLoadString(ctx, 13628, letter, 64, 1);
  const std::u16string text = compose({{13440, 0, 0}});
  EXPECT_EQ(text, ItemUsesLetterPapers(ctx) ? std::u16string(letter) : std::u16string(a4));
}

// Every append stays in the capacity: a long list ends with the marker, a
// small buffer with a cut text, both terminated.
TEST_F(Summary, TextsStayInTheirCapacity) {
  const std::vector<SummaryRow> many(2000, SummaryRow{1001, 0, symbolOf("dmDefaultSource")});
  const std::u16string text = compose(many);
  EXPECT_LT(text.size(), kSummaryListCapacity);
  EXPECT_GE(text.size(), kSummaryListCapacity - kSummaryReserve);
  EXPECT_EQ(text.substr(text.size() - 10), u"\r\n\u30FB\u30FB\u30FB\u30FB\u30FBetc");
  for (size_t capacity : {1, 2, 7, 40}) {
    std::u16string small = compose(many, capacity);
    EXPECT_LT(small.size(), capacity);
  }
  // A long text value is cut, never run past the end.
  set("rdmPrnMethod", 5);
  setText("rdmMergeFileName", std::u16string(200, u'x'));
  const std::u16string cut = compose({{13400, 0, symbolOf("rdmMergeFileName")}}, 30);
  EXPECT_EQ(cut.size(), 29u);
}

// The status dialog's paint: its text is set once, and a second paint with
// the same settings sends no WM_SETTEXT; other pages and controls are left
// alone; the framework goes on with its own handling.
int g_setTexts = 0;
WNDPROC g_editProc = nullptr;
LRESULT CALLBACK CountSetText(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_SETTEXT) ++g_setTexts;
  return CallWindowProcW(g_editProc, window, msg, wParam, lParam);
}

TEST_F(Summary, ASecondPaintSendsNoSetText) {
  setModuleTable(kFmUiRows, 10);
  freeContexts();
  ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  PageDef* page = CtxFindPage(ctx, 1020);
  ControlDef* text = control(1020, 2248);
  ASSERT_NE(text, nullptr);
  page->window = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  text->window = CreateWindowExW(0, u"EDIT", u"", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, page->window,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(2248)), nullptr, nullptr);
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(text->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountSetText)));
  g_setTexts = 0;
  EXPECT_EQ(CtxDispatchDialog(ctx, page, text, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(g_setTexts, 1);
  WCHAR shown[kSummaryListCapacity] = {};
  GetWindowTextW(text->window, shown, static_cast<int>(kSummaryListCapacity));
  std::u16string expected(kSummaryListCapacity, u'\0');
  expected.resize(static_cast<size_t>(FmSummaryComposeText(ctx, text, expected.data(), expected.size())));
  EXPECT_EQ(std::u16string(shown), expected);
  EXPECT_EQ(CtxDispatchDialog(ctx, page, text, WM_PAINT, 0, 0), 0);
  EXPECT_EQ(g_setTexts, 1);
  // A changed setting is shown at the next paint.
  set("rdmTTFont", 1);
  CtxDispatchDialog(ctx, page, text, WM_PAINT, 0, 0);
  EXPECT_EQ(g_setTexts, 2);
  // The same control on another page, and another message, do nothing.
  set("rdmTTFont", 0);
  PageDef other = *page;
  other.pageId = 1007;
  CtxDispatchDialog(ctx, &other, text, WM_PAINT, 0, 0);
  CtxDispatchDialog(ctx, page, text, WM_COMMAND, 0, 0);
  EXPECT_EQ(g_setTexts, 2);
  DestroyWindow(page->window);
  setModuleTable(nullptr, 0);
}

// A multi-line control shows a written "\n" as a line break; a control
// without rows shows its setting's text.
TEST_F(Summary, MultiLineAndPlainControls) {
  HWND parent = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  ControlDef plain{};
  plain.item = ItemFind(ctx, itemId(ctx, "wdmWmChar"));
  ASSERT_NE(plain.item, nullptr);
  setText("wdmWmChar", u"one\\ntwo");
  plain.window = CreateWindowExW(0, u"EDIT", u"old", WS_CHILD | ES_MULTILINE, 0, 0, 100, 40, parent, nullptr, nullptr,
                                 nullptr);
  FmSummaryBuildText(ctx, nullptr, &plain);
  WCHAR shown[64] = {};
  GetWindowTextW(plain.window, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"one\r\ntwo");
  // Without a setting the window keeps its own text.
  ControlDef bare{};
  bare.window = CreateWindowExW(0, u"EDIT", u"kept", WS_CHILD, 0, 0, 100, 40, parent, nullptr, nullptr, nullptr);
  FmSummaryBuildText(ctx, nullptr, &bare);
  GetWindowTextW(bare.window, shown, 64);
  EXPECT_EQ(std::u16string(shown), u"kept");
  DestroyWindow(parent);
}

}  // namespace
}  // namespace zelt::test
