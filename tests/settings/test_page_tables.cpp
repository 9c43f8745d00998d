// The static page table and control arrays: the 80 pages exactly as the
// dialog framework numbers them, the given rows of the control arrays, the
// kind-data records and the re-initialisation lists.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "model/rules.h"
#include "model_context.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_def.h"

namespace {

struct PageRow {
  WORD id;
  const char* name;
  WORD symbol;
  WORD flags;
  WORD help;
  SHORT controls;
};

// The four pages whose given help id names no help topic (1008, 1034, 1035,
// 1036) carry none: every help id of the table opens a topic.
const PageRow kPages[80] = {
    {1001, "ZLD_IDD_PRESET", 544, 0x1, 20101, 42},
    {1002, "ZLD_IDD_BASIC", 545, 0x11, 22001, 54},
    {1003, "ZLD_IDD_EDIT", 546, 0x11, 22301, 45},
    {1004, "ZLD_IDD_FINISH", 547, 0x11, 22701, 32},
    {1042, "ZLD_IDD_CVRMARK", 548, 0x4, 24001, 26},
    {1005, "ZLD_IDD_OTHERS", 549, 0x11, 22801, 20},
    {1006, "ZLD_IDD_PRINTQUALITY", 550, 0x1, 21401, 39},
    {1010, "ZLD_IDD_DIALOG_INIT", 551, 0x5, 20301, 49},
    {1011, "ZLD_IDD_DIALOG_OPTION", 552, 0x6, 21001, 27},
    {1009, "ZLD_IDD_TTF", 553, 0x4, 23201, 10},
    {1008, "ZLD_IDD_USER_CODE", 554, 0x2, 0, 5},
    {1015, "ZLD_IDD_DIALOG_PRINTPOST", 555, 0x6, 20801, 23},
    {1007, "ZLD_IDD_MAINTENANCE", 556, 0x4, 20201, 14},
    {1012, "ZLD_IDD_DIALOG_ROTATION", 557, 0x4, 20401, 8},
    {1013, "ZLD_IDD_DIALOG_UNIT", 558, 0x4, 20501, 6},
    {1014, "ZLD_IDD_DIALOG_SORT", 559, 0x4, 20601, 11},
    {1016, "ZLD_IDD_DIALOG_ACTION", 560, 0x4, 20701, 14},
    {1017, "ZLD_IDD_DIALOG_FREESIZE", 561, 0x4, 20901, 40},
    {1018, "ZLD_IDD_DIALOG_SCALE", 562, 0x4, 21101, 13},
    {1019, "ZLD_IDD_DIALOG_PRINTTYPE", 563, 0x4, 21201, 27},
    {1020, "ZLD_IDD_DIALOG_STATUS", 564, 0x4, 0, 3},
    {1021, "ZLD_IDD_DIALOG_USER_PQC", 565, 0x20, 21601, 36},
    {1038, "ZLD_IDD_DIALOG_USER_BALANCE", 566, 0x20, 23601, 25},
    {4004, "ZLD_IDD_DIALOG_USER_TTF", 567, 0x4, 21402, 13},
    {1029, "ZLD_IDD_DIALOG_USER_OTHERS", 568, 0x20, 21801, 15},
    {1022, "ZLD_IDD_DIALOG_STAMP_CHAR", 569, 0x4, 22401, 33},
    {1023, "ZLD_IDD_DIALOG_STAMP_IMAGE", 570, 0x4, 22501, 20},
    {1024, "ZLD_IDD_DIALOG_MARGIN", 571, 0x4, 22601, 68},
    {1030, "ZLD_IDD_DIALOG_COVER", 572, 0x4, 22101, 23},
    {1031, "ZLD_IDD_DIALOG_MARK", 573, 0x4, 22201, 21},
    {1034, "ZLD_IDD_DIALOG_REMOTE", 574, 0x4, 0, 10},
    {1035, "ZLD_IDD_DIALOG_ADDRESS", 575, 0x4, 0, 13},
    {1036, "ZLD_IDD_DIALOG_ICM", 576, 0x4, 0, 4},
    {1037, "ZLD_IDD_DIALOG_OVERLAY", 577, 0x4, 23501, 12},
    {1039, "ZLD_IDD_DIALOG_INPUT_HFSTRING", 578, 0x4, 0, 5},
    {1040, "ZLD_IDD_DIALOG_COMMAND", 579, 0x4, 23701, 10},
    {1041, "ZLD_IDD_DIALOG_FREESIZE_INPUT", 580, 0x4, 23901, 37},
    {1043, "ZLD_IDD_DIALOG_BACKCOVER", 581, 0x4, 24012, 24},
    {1044, "ZLD_IDD_DIALOG_CHAPTER", 582, 0x4, 24013, 37},
    {4014, "ZLD_IDD_DIALOG_REVERSECOVER", 583, 0x4, 0, 22},
    {4015, "ZLD_IDD_DIALOG_CREATE_MIDFILES", 584, 0x8000, 0, 10},
    {4016, "ZLD_IDD_MASTERPRINT", 585, 0x4, 0, 26},
    {4017, "ZLD_IDD_DIALOG_ILLEGALCOPY_PROTECT", 586, 0x4, 21501, 45},
    {4018, "ZLD_IDD_DIALOG_PAPER_POS", 587, 0x4, 0, 10},
    {4019, "ZLD_IDD_ADVANCED", 588, 0xA, 26101, 12},
    {4020, "ZLD_IDD_DIALOG_ATPASSWORD_INPUT", 589, 0x4, 0, 5},
    {4021, "ZLD_IDD_DIALOG_NETWORK_KEY_INPUT", 590, 0x4, 0, 5},
    {4022, "ZLD_IDD_DIALOG_AUTHENTICATION", 591, 0x4, 20303, 12},
    {4023, "ZLD_IDD_UTILITY", 592, 0x5, 25101, 11},
    {4024, "ZLD_IDD_DIALOG_DENSITY", 593, 0x4, 0, 18},
    {4025, "ZLD_IDD_DIALOG_IMAGEOVERLAY", 594, 0x4, 25201, 18},
    {4026, "ZLD_IDD_DIALOG_ROTATION2", 595, 0x4, 20401, 11},
    {4027, "ZLD_IDD_DIALOG_VERSION2", 596, 0x4, 0, 3},
    {4028, "ZLD_IDD_DIALOG_ROTATION3", 597, 0x4, 20401, 21},
    {4029, "ZLD_IDD_DIALOG_DISKLIMIT", 598, 0x4, 0, 3},
    {4030, "ZLD_IDD_MASTERPRINT2", 599, 0x4, 0, 35},
    {4031, "ZLD_IDD_DIALOG_LIMITATION", 600, 0x4, 26201, 22},
    {4032, "ZLD_IDD_DIALOG_LIMITATION_STATUS", 601, 0x4, 0, 3},
    {4033, "ZLD_IDD_DIALOG_EXTENSIONS", 602, 0x4, 0, 2},
    {4034, "ZLD_IDD_DIALOG_FOLDING", 603, 0x4, 0, 22},
    {4035, "ZLD_IDD_DIALOG_PERFECTBIND", 604, 0x4, 0, 48},
    {1065, "ZLD_IDD_DIALOG_HIDDEN_FUNC", 605, 0x4, 0, 3},
    {1032, "ZLD_IDD_DIALOG_SAVE_PRESET", 606, 0x4, 21301, 7},
    {1033, "ZLD_IDD_DIALOG_SAVE_USER", 607, 0x4, 21901, 8},
    {1025, "ZLD_IDD_DIALOG_VERSION", 608, 0x4, 0, 13},
    {1026, "ZLD_IDD_DIALOG_USERCODE_CHANGE", 609, 0x4, 0, 3},
    {1027, "ZLD_IDD_DIALOG_USERCODE_INPUT", 610, 0x4, 0, 6},
    {1028, "ZLD_IDD_DIALOG_USERCODE_CONFIRMATION", 611, 0x4, 0, 5},
    {4005, "ZLD_IDD_DIALOG_PASSWORD_INPUT", 612, 0x4, 0, 5},
    {4006, "ZLD_IDD_DLG_STATUS", 613, 0x4, 0, 1},
    {4001, "ZLD_FILEOPEN", 614, 0x100, 0, 12},
    {4002, "ZLD_RSTOPENSAVE", 615, 0x200, 0, 15},
    {4003, "ZLD_FILEREFER", 616, 0x400, 0, 12},
    {4007, "ZLD_RPOSAVE", 617, 0x800, 0, 13},
    {4008, "ZLD_RPOREFER", 618, 0x1000, 0, 12},
    {4009, "ZLD_FILESAVE", 619, 0x2000, 0, 12},
    {4010, "ZLD_IDD_DIALOG_USER_ICMMODE", 620, 0x4, 0, 17},
    {4011, "ZLD_IDD_CMMADDPROFILE", 621, 0x4, 0, 8},
    {4012, "ZLD_IDD_CMMMODPROFILE", 622, 0x4, 0, 8},
    {4013, "ZLD_IDD_DIALOG_ORIENTATION", 623, 0x4, 20302, 11}};

std::vector<const PageDef*> pages() {
  WORD n = 0;
  const PageDef* rows = PageSharedTable(&n);
  std::vector<const PageDef*> out;
  for (WORD i = 0; i < n; ++i) out.push_back(&rows[i]);
  return out;
}

const PageDef* page(WORD id) {
  for (const PageDef* p : pages())
    if (p->pageId == id) return p;
  return nullptr;
}

const ControlDef* control(WORD pageId, WORD id) {
  const PageDef* p = page(pageId);
  for (SHORT i = 0; p && i < p->controlCount; ++i)
    if (p->controls[i].controlId == id) return &p->controls[i];
  return nullptr;
}

template <class F>
void forEachControl(F f) {
  for (const PageDef* p : pages())
    for (SHORT i = 0; i < p->controlCount; ++i) f(*p, p->controls[i]);
}

WORD settingOf(const ControlDef& c) {
  const SymbolDef* s = TblFindSymbolById(c.symbol);
  return s ? s->itemId : 0;
}

}  // namespace

TEST(PageTable, EightyPagesInTheGivenOrderWithTheirRows) {
  auto all = pages();
  ASSERT_EQ(all.size(), 80u);
  int total = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    const PageDef& p = *all[i];
    const PageRow& want = kPages[i];
    EXPECT_EQ(p.pageId, want.id) << i;
    EXPECT_STREQ(p.name, want.name) << want.id;
    EXPECT_EQ(p.symbol, want.symbol) << want.id;
    EXPECT_EQ(p.flags, want.flags) << want.id;
    EXPECT_EQ(p.helpId, want.help) << want.id;
    EXPECT_EQ(p.controlCount, want.controls) << want.id;
    EXPECT_EQ(p.reserved, 0) << want.id;
    EXPECT_EQ(p.window, nullptr);
    EXPECT_EQ(p.modalOpen, 0u);
    ASSERT_NE(TblFindSymbolById(p.symbol), nullptr);
    EXPECT_STREQ(TblFindSymbolById(p.symbol)->name, want.name);
    total += p.controlCount;
  }
  EXPECT_EQ(total, 1449);
}

TEST(PageTable, EveryRowHasASymbolAndControlIdsAreUniquePerPage) {
  for (const PageDef* p : pages()) {
    std::set<WORD> ids;
    for (SHORT i = 0; i < p->controlCount; ++i) {
      const ControlDef& c = p->controls[i];
      EXPECT_TRUE(ids.insert(c.controlId).second) << p->pageId << ":" << c.controlId;
      ASSERT_NE(TblFindSymbolById(c.symbol), nullptr) << p->pageId << ":" << c.controlId;
      // Run-time fields start empty; alternate ids are filled at first use.
      EXPECT_EQ(c.alternateId, 0);
      EXPECT_EQ(c.node, nullptr);
      EXPECT_EQ(c.item, nullptr);
      EXPECT_EQ(c.oldProc, nullptr);
      EXPECT_EQ(c.state, 0);
      EXPECT_EQ(c.window, nullptr);
      EXPECT_EQ(c.marks, 0u);
      if (c.linkedId) {
        bool found = false;
        for (SHORT j = 0; j < p->controlCount; ++j) found = found || p->controls[j].controlId == c.linkedId;
        EXPECT_TRUE(found) << p->pageId << ":" << c.controlId << " links " << c.linkedId;
      }
    }
  }
}

TEST(PageTable, TheGivenRowsAreExact) {
  struct Row {
    WORD page, id;
    const char* symbol;
    WORD setting, kind, help, tip, restr, link, cmd, dataType;
    DWORD flags;
    WORD lockString, lockBit;
  };
  const Row rows[] = {
      {1001, 2001, "ZLD_IDC_PRESET_ICONLIST", 37, 50, 0, 0, 0, 2039, 1, 0, 0, 0, 0},
      {1001, 2007, "ZLD_IDC_PRESET_CHOICE_SOURCETRAY", 13, 48, 10102, 0, 0, 0, 0, 4, 0, 10204, 10419},
      {1001, 2008, "ZLD_IDC_PRESET_STATIC_MEDIATYPE", 0, 1, 10103, 0, 0, 0, 0, 0, 0, 10204, 10420},
      {1002, 2038, "ZLD_IDC_BASIC_BUTTON_PRESETSAVE", 0, 21, 12003, 2511, 0, 0, 0, 0, 0, 0, 0},
      {1003, 2086, "ZLD_IDC_EDIT_CHOICE_DUPLEX", 58, 22, 12310, 264, 2001, 0, 1, 0, 0, 10204, 10423},
      {1003, 2470, "ZLD_IDC_EDIT_EDIT_MARGIN", 96, 63, 0, 0, 0, 0, 0, 0, 0x80000000, 0, 0},
  };
  for (const Row& r : rows) {
    const ControlDef* c = control(r.page, r.id);
    ASSERT_NE(c, nullptr) << r.page << ":" << r.id;
    EXPECT_STREQ(TblFindSymbolById(c->symbol)->name, r.symbol);
    EXPECT_EQ(settingOf(*c), r.setting) << r.id;
    EXPECT_EQ(c->kind, r.kind) << r.id;
    EXPECT_EQ(c->helpId, r.help) << r.id;
    EXPECT_EQ(c->tooltipId, r.tip) << r.id;
    EXPECT_EQ(c->restrictionId, r.restr) << r.id;
    EXPECT_EQ(c->linkedId, r.link) << r.id;
    EXPECT_EQ(c->postCommand, r.cmd) << r.id;
    EXPECT_EQ(KindDataType(c->kindData), r.dataType) << r.id;
    EXPECT_EQ(c->flags, r.flags) << r.id;
    EXPECT_EQ(c->lockStringId, r.lockString) << r.id;
    EXPECT_EQ(c->lockItemId, r.lockBit) << r.id;
  }
}

// Every page and control the dialog framework and the feature modules name
// is in the table, on its page, with the kind they give it.
TEST(PageTable, TheNamedControlsAreOnTheirPages) {
  struct Named {
    WORD page;
    std::vector<WORD> ids;
    WORD kind;  // 0: any
  };
  const Named named[] = {
      {1001, {2007, 2009, 2011, 2023, 2032, 2017}, 48},
      {1001, {2001}, 50},
      {1007, {2139}, 50},
      {1001, {2002, 2003, 2034, 3010}, 21},
      {1001, {2408}, 61},
      {1002, {2036}, 48},
      {1003, {2078}, 48},
      {1004, {2095}, 48},
      {1005, {2109}, 48},
      {1042, {2713}, 48},
      {4016, {2921}, 48},
      {4030, {3112}, 48},
      {1002, {2037, 2038}, 21},
      {1003, {2079}, 21},
      {1004, {2096}, 21},
      {1005, {2114}, 21},
      {1042, {2714}, 21},
      {4016, {2922}, 21},
      {4030, {3114}, 21},
      {1002, {2388}, 61},
      {1003, {2389}, 61},
      {1004, {2390}, 61},
      {1005, {2391}, 61},
      {1042, {2733}, 61},
      {4016, {2924}, 61},
      {4030, {3113}, 61},
      {1007, {2141, 2140, 2705, 2142, 2143, 2144}, 21},
      // The quality page's set controls, which its module serves there.
      {1006, {2133}, 22},
      {1006, {2134}, 47},
      {1006, {2136}, 21},
      {1007, {2145, 2146, 2148}, 61},
      {1032, {2452, 2453}, 61},
      {1033, {2455}, 61},
      {1002, {2017, 2053, 2066, 2064, 2041, 2007}, 48},
      {1042, {2071, 2073}, 0},
      {1038, {2633, 2635}, 0},
      {1038, {2264, 2267, 2270, 2273, 2275, 2277}, 84},
      {1038, {2263, 2266, 2269, 2272, 2274, 2276}, 63},
      {1038, {2502, 2503}, 21},
      {1038, {2249}, 0},
      {1003, {2085, 2087}, 47},
      {1004, {2100, 2102}, 47},
      {1002, {2039}, 0},
      {1003, {2039, 2088, 2082, 2407, 2089}, 0},
      {1004, {2039, 2101}, 0},
      {1005, {2039}, 0},
      {1022, {2039, 2314, 2330}, 0},
      {1023, {2039}, 0},
      // The watermark list's buttons, and the stamp dialogs' name and file
      // edits the list and the dialogs' OK read.
      {1003, {2090, 2091, 2092, 2406, 2407}, 21},
      {1023, {2339, 2341}, 61},
      {1037, {2584, 2586}, 61},
      {1024, {2647, 2357}, 0},
      {4017, {2948, 2973, 2934, 2941}, 0},
      {1017, {2392, 2393, 2394, 2395, 2220, 2221, 2224, 2225}, 0},
      // The custom-size dialogs: the slot list and name edit, the length and
      // width edits with their spins, the tray choice, the orientation
      // radios, the defaults buttons and the unit dialog's radio pair, each
      // of the kind its module drives.
      {1017, {2220, 2224, 2392, 2394, 2398, 2400}, 63},
      {1017, {2221, 2225, 2393, 2395, 2399, 2401}, 23},
      {1017, {2217}, 48},
      {1017, {2227}, 21},
      {1017, {2364}, 47},
      {1017, {2365}, 61},
      {1041, {2682, 2683, 2684, 2689, 2690, 2691}, 63},
      {1041, {2685, 2686, 2687, 2692, 2693, 2694}, 23},
      {1041, {2697}, 48},
      {1041, {2701, 2702, 3073, 3074}, 41},
      {1041, {2704}, 21},
      {1013, {3530, 3531}, 41},
      {1021, {2281, 2258, 2256, 2260, 2574, 2820}, 0},
      // The colour-matching dialog: its profile and intent choices, which
      // the adjustment commands rebind, and the add, delete and change
      // buttons.
      {4010, {2256, 2574}, 48},
      {4010, {2827, 2828, 2829}, 21},
      // The chapter dialog: the page edit, the tray, kind and print-side
      // choices, the owner-drawn list of entries and its three buttons.
      {1044, {2776}, 61},
      {1044, {2771, 2781, 2791}, 48},
      {1044, {2800}, 47},
      {1044, {2792, 2802, 2803}, 21},
      {4004, {2289, 2290, 2385, 2384}, 0},
      {1009, {2380, 2382}, 0},
      {1011, {2173, 2175}, 0},
      {1025, {2361}, 0},
      {4027, {3085, 3086}, 0},
      {1020, {2248}, 61},
      {4032, {3164}, 61},
      {1065, {2817}, 49},
      {1039, {2667}, 0},
      {4029, {3110}, 0},
      {4031, {3141, 3143, 3145, 3149, 3152, 3233, 3153, 3156, 3147, 3151}, 22},
      {4031, {3148}, 48},
      {4031, {3142, 3146, 3144, 3150, 3154}, 1},
      {4031, {3157, 3158}, 21},
      {1019, {2241, 2423, 2243, 2532, 3058, 3059, 3107, 2245, 2533, 3060, 3108}, 61},
      {4022, {3003, 3006}, 61},
      // The page preview is a picture wherever it sits: its page picture is
      // painted first and the previews draw over it.
      {1001, {2039}, 2},
      {1002, {2039}, 2},
      {1003, {2039}, 2},
      {1004, {2039}, 2},
      {1005, {2039}, 2},
      {1022, {2039}, 2},
      {1023, {2039}, 2},
  };
  for (const Named& n : named)
    for (WORD id : n.ids) {
      const ControlDef* c = control(n.page, id);
      ASSERT_NE(c, nullptr) << n.page << ":" << id;
      if (n.kind) {
        EXPECT_EQ(c->kind, n.kind) << n.page << ":" << id;
      }
    }
}

TEST(PageTable, KindDataRecordsSitOnTheirControls) {
  for (WORD id : {2007, 2009, 2011, 2023, 2032}) {
    auto* r = static_cast<const KindDataStatus*>(control(1001, id)->kindData);
    ASSERT_EQ(KindDataType(r), 4) << id;
    EXPECT_EQ(r->refuse, 1u);
    EXPECT_EQ(r->unavailableBitmap, 7005);
    EXPECT_EQ(r->ten, 10);
    EXPECT_EQ(r->rows, nullptr);
  }
  const struct {
    WORD page, id, rows;
  } edits[] = {{1007, 2148, 95}, {1020, 2248, 28}, {4027, 3086, 10}, {4032, 3164, 179}};
  for (const auto& e : edits) {
    auto* r = static_cast<const KindDataStatus*>(control(e.page, e.id)->kindData);
    ASSERT_EQ(KindDataType(r), 4) << e.id;
    EXPECT_EQ(r->rowCount, e.rows);
    EXPECT_EQ(r->refuse, 0u);
  }
  // Every bar (kind 84) carries its steps, on the pages that have bars.
  int bars = 0;
  forEachControl([&](const PageDef& p, const ControlDef& c) {
    if (c.kind != 84) return;
    ++bars;
    auto* r = static_cast<const KindDataBar*>(c.kindData);
    ASSERT_EQ(KindDataType(r), 3) << c.controlId;
    EXPECT_EQ(r->lineStep, 1);
    EXPECT_EQ(r->pageStep, c.controlId == 2934 ? 2 : 10);
    EXPECT_EQ(r->backgroundBitmap, c.controlId == 2264 ? 6162 : c.controlId == 2267 ? 6163 : 0);
    (void)p;
  });
  EXPECT_EQ(bars, 14);
  for (auto [id, step] : {std::pair<WORD, SHORT>{2502, -1}, {2503, 1}}) {
    auto* r = static_cast<const KindDataStep*>(control(1038, id)->kindData);
    ASSERT_EQ(KindDataType(r), 5);
    ASSERT_EQ(r->count, 3);
    EXPECT_EQ(r->entries[0].controlId, 2273);
    EXPECT_EQ(r->entries[1].controlId, 2275);
    EXPECT_EQ(r->entries[2].controlId, 2277);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(r->entries[i].step, step);
  }
  auto* sample = static_cast<const KindDataSample*>(control(1038, 2249)->kindData);
  ASSERT_EQ(KindDataType(sample), 1);
  EXPECT_EQ(sample->entries[0], 2264);
  EXPECT_EQ(sample->entries[1], 2267);
  // The page preview names the thirteen watermark settings its painter
  // reads, in that order, and nothing in the fourteenth entry.
  const std::vector<std::string> watermark = {
      "ZLD_wdmWmChar",  "ZLD_wdmWmFontName",  "ZLD_wdmWmFontStyle", "ZLD_wdmWmEffect", "ZLD_wdmWmColor",
      "ZLD_wdmWmDensity", "ZLD_wdmWmAngle",   "ZLD_wdmWmFontPoint", "ZLD_wdmWmImage",  "ZLD_wdmWmFontScale",
      "ZLD_wdmWmPosi",  "ZLD_wdmWmPosiTile", "ZLD_wdmWmOpaque",    "-"};
  for (WORD p : {1002, 1003, 1004, 1005, 1022, 1023}) {
    auto* preview = static_cast<const KindDataPreview*>(control(p, 2039)->kindData);
    ASSERT_EQ(KindDataType(preview), 8) << p;
    std::vector<std::string> names;
    for (WORD symbol : preview->entries) {
      const SymbolDef* s = symbol ? TblFindSymbolById(symbol) : nullptr;
      names.push_back(s ? s->name : "-");
    }
    EXPECT_EQ(names, watermark) << p;
  }
  auto* list = static_cast<const KindDataSettingList*>(control(1065, 2817)->kindData);
  ASSERT_EQ(KindDataType(list), 349);
  EXPECT_EQ(list->ids[31], 380);
  EXPECT_EQ(list->ids[32], 447);
  EXPECT_EQ(list->ids[64], 615);
  EXPECT_EQ(list->ids[95], 646);
}

TEST(PageTable, LengthFlagsSitOnTheLengthEditsAndSpins) {
  int lengths = 0;
  forEachControl([&](const PageDef& p, const ControlDef& c) {
    if (!(c.flags & kCtlLengthInDisplayUnit)) return;
    ++lengths;
    EXPECT_TRUE(c.kind == 63 || c.kind == 23) << c.controlId;
    EXPECT_TRUE(p.pageId == 1003 || p.pageId == 1017 || p.pageId == 1024 || p.pageId == 1041) << p.pageId;
  });
  EXPECT_EQ(lengths, 35);
}

constexpr int kRowsWithSetting = 111;

TEST(PageTable, CountsByKindAndField) {
  // The counts the table aims at; where the sources leave a row's meaning
  // open the gap is documented (docs/dialog-tables.md).
  std::map<int, int> kinds;
  int withHelp = 0, withTip = 0, withRestriction = 0, withLink = 0, withCommand = 0, withLock = 0, withLockBit = 0;
  int withSetting = 0;
  std::set<int> commands;
  forEachControl([&](const PageDef&, const ControlDef& c) {
    ++kinds[c.kind];
    withHelp += c.helpId != 0;
    withTip += c.tooltipId != 0;
    withRestriction += c.restrictionId != 0;
    withLink += c.linkedId != 0;
    withCommand += c.postCommand != 0;
    if (c.postCommand) commands.insert(c.postCommand);
    withSetting += settingOf(c) != 0;
    withLock += c.lockStringId != 0;
    withLockBit += c.lockItemId != 0;
  });
  const std::map<int, int> want = {{1, 377}, {2, 127}, {4, 42},  {21, 313}, {22, 148}, {23, 21}, {41, 94},
                                    {42, 6},  {43, 6},   {47, 27}, {48, 106}, {49, 1},   {50, 2},  {61, 100},
                                    {63, 47}, {81, 12},  {82, 4},  {84, 14},  {105, 2}};
  EXPECT_EQ(kinds, want);
  EXPECT_EQ(withLock, 23);
  EXPECT_EQ(withLockBit, 9);
  EXPECT_EQ(withHelp, 921);
  EXPECT_EQ(withTip, 47);
  EXPECT_EQ(withRestriction, 16);
  EXPECT_EQ(withLink, 162);
  EXPECT_EQ(withCommand, 56);
  EXPECT_EQ(commands, (std::set<int>{1, 100, 104, 105, 106, 107, 108, 109, 205, 250, 300, 301, 302}));
  // 395 rows show a setting; the rows stop where the sources and the full
  // sample's features run out (docs/dialog-tables.md).
  EXPECT_EQ(withSetting, kRowsWithSetting);
  EXPECT_LE(withSetting, 395);
}

TEST(PageTable, ReinitialisationListsEndWithPageZero) {
  auto pairs = [](const ReinitEntry* e) {
    std::vector<std::pair<int, int>> out;
    for (; e->pageId; ++e) out.emplace_back(e->pageId, e->controlId);
    return out;
  };
  using V = std::vector<std::pair<int, int>>;
  EXPECT_EQ(pairs(kReinitTrayChoices), (V{{1001, 2007}, {1002, 2007}}));
  EXPECT_EQ(pairs(kReinitPaperSizeChoices), (V{{1001, 2017}, {1001, 2023}, {1002, 2017}, {1002, 2053}}));
  EXPECT_EQ(pairs(kReinitOutputChoices), (V{{1001, 2011}, {1002, 2066}}));
  EXPECT_EQ(pairs(kReinitEditSamples), (V{{1003, 2085}, {1003, 2087}}));
  EXPECT_EQ(pairs(kReinitPresetChoices),
            (V{{1007, 2139}, {1001, 2001}, {1002, 2036}, {1002, 2388}, {1003, 2078}, {1003, 2389}, {1004, 2095},
               {1004, 2390}, {4016, 2921}, {4016, 2924}, {4030, 3112}, {4030, 3113}, {1005, 2109}, {1005, 2391},
               {1042, 2713}, {1042, 2733}}));
  // Every entry names a control of the table.
  for (const ReinitEntry* list : {kReinitTrayChoices, kReinitPaperSizeChoices, kReinitOutputChoices,
                                  kReinitEditSamples, kReinitPresetChoices})
    for (auto [p, c] : pairs(list)) {
      EXPECT_NE(control(static_cast<WORD>(p), static_cast<WORD>(c)), nullptr) << p << ":" << c;
    }
}

// The job-type, authentication and confirmation dialogs' edits show the
// settings the job-type module names (a confirmation edit none: its text is
// compared, never stored).
TEST(PageTable, TheJobAndAuthenticationEditsShowTheirSettings) {
  const struct {
    WORD page, id;
    const char* symbol;  // NULL: the page's own
  } edits[] = {{1019, 2241, "ZLD_rdmUserID"},
               {1019, 2245, "ZLD_rdmJOBPassword"},
               {1019, 2532, "ZLD_rdmDocumentName"},
               {1019, 3058, "ZLD_rdmDocumentName"},
               {1019, 3059, "ZLD_rdmDocumentName"},
               {1019, 3107, "ZLD_rdmDocumentName"},
               {1019, 2423, "ZLD_rdmOwnerName"},
               {1019, 2243, "ZLD_rdmMergeFileName"},
               {1019, 2533, "ZLD_rdmStoredPassword"},
               {1019, 3060, "ZLD_rdmStoredPassword"},
               {1019, 3108, "ZLD_rdmStoredPassword"},
               {4005, 2527, nullptr},
               {4019, 2985, "ZLD_rdmPrnFuncAuthenticationMode"},
               {4019, 2986, "ZLD_rdmPrnFuncAuthenticationSecureMode"},
               {4019, 2988, "ZLD_wdmAuthenticationNetworkKey"},
               {4020, 2996, nullptr},
               {4021, 2999, nullptr},
               {4022, 3003, "ZLD_wdmAuthenticationUserName"},
               {4022, 3006, "ZLD_wdmAuthenticationPassword"}};
  for (const auto& e : edits) {
    const ControlDef* c = control(e.page, e.id);
    ASSERT_NE(c, nullptr) << e.page << ":" << e.id;
    if (e.symbol) {
      EXPECT_STREQ(TblFindSymbolById(c->symbol)->name, e.symbol) << e.id;
    } else {
      EXPECT_EQ(c->symbol, page(e.page)->symbol) << e.id;
    }
  }
}

namespace {

class PageBinding : public zelt::test::ModelContextTest {};

}  // namespace

// Every control that shows a setting reaches its feature on the full sample
// through its symbol, in the context's own copy of the table.
TEST_F(PageBinding, EveryControlWithASettingFindsItsOptionNode) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  ASSERT_NE(ctx->pages, nullptr);
  ASSERT_EQ(ctx->pages->count, 80);
  int bound = 0;
  auto* rows = TableRows<PageDef>(ctx->pages);
  for (WORD i = 0; i < ctx->pages->count; ++i)
    for (SHORT j = 0; j < rows[i].controlCount; ++j) {
      ControlDef& c = rows[i].controls[j];
      if (!settingOf(c)) continue;
      ContextItem* item = ItemFindByControl(ctx, c.symbol);
      EXPECT_NE(item, nullptr) << rows[i].pageId << ":" << c.controlId;
      EXPECT_NE(ItemGetOptionNode(ctx, c.symbol), nullptr)
          << rows[i].pageId << ":" << c.controlId << " " << TblFindSymbolById(c.symbol)->name;
      ++bound;
    }
  // The given rows among them, and the sample's own features on their pages.
  EXPECT_GE(bound, 25);
  // The context's copy is its own: its arrays are not the static ones.
  EXPECT_NE(rows[0].controls, page(1001)->controls);
}

// The device sheet opens the font substitution dialog: the options page's
// font button shows the TrueType handling, and its follow-up is dialog
// 1009, with nothing written on the way.
TEST_F(PageBinding, TheOptionsPagesFontButtonOpensTheFontDialog) {
  DrvContext* ctx = buildOnSample("zelt-full.zmd");
  ASSERT_NE(ctx, nullptr);
  const PageDef* options = page(1011);
  ASSERT_NE(options, nullptr);
  EXPECT_NE(options->flags & 0x2, 0);  // a page of the device sheet
  const ControlDef* button = control(1011, 3483);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->kind, 21);
  EXPECT_EQ(settingOf(*button), 180);  // rdmTTFont
  const OptionNode* node = ItemGetOptionNode(ctx, button->symbol);
  ASSERT_NE(node, nullptr);
  const uint64_t before = ItemGetRaw(ctx, 180, nullptr);
  EXPECT_EQ(RuleRunNodeTransact(node, ctx), 1009);
  EXPECT_EQ(ItemGetRaw(ctx, 180, nullptr), before);
  ASSERT_NE(page(1009), nullptr);
  EXPECT_EQ(page(1009)->flags, 0x4);  // opened as a dialog of its own
}

// Password and key edits hide what is typed from the first paint on: the
// templates of the language library the queue loads make them ES_PASSWORD,
// and the plain edits beside them are not.
TEST_F(PageBinding, PasswordEditsHideTheirTextInTheLoadedTemplates) {
  HMODULE library = zelt::test::loadLanguageLibrary("us");
  ASSERT_NE(library, nullptr);
  const struct {
    WORD page, id;
    bool password;
  } edits[] = {{1019, 2245, true},  {1019, 2533, true},  {1019, 3060, true},  {1019, 3108, true},
               {4019, 2988, true},  {4020, 2996, true},  {4021, 2999, true},  {4022, 3006, true},
               {4005, 2527, true},  {1019, 2241, false}, {1019, 2423, false}, {4022, 3003, false}};
  for (WORD id : {1019, 4005, 4019, 4020, 4021, 4022}) {
    HWND dialog = CreateDialogParamW(library, MAKEINTRESOURCEW(id), nullptr,
                                     [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    ASSERT_NE(dialog, nullptr) << id;
    for (const auto& e : edits) {
      if (e.page != id) continue;
      HWND edit = GetDlgItem(dialog, e.id);
      ASSERT_NE(edit, nullptr) << e.page << ":" << e.id;
      const LONG_PTR style = GetWindowLongPtrW(edit, GWL_STYLE);
      EXPECT_EQ((style & ES_PASSWORD) != 0, e.password) << e.page << ":" << e.id;
    }
    DestroyWindow(dialog);
  }
  FreeLibrary(library);
}

// The custom-size input dialog's controls are found by id on every page
// (its commands look them up without a page): no other page has its ids.
TEST(PageTable, TheInputDialogsIdsAreItsOwn) {
  std::set<int> input;
  forEachControl([&](const PageDef& p, const ControlDef& c) {
    if (p.pageId == 1041) input.insert(c.controlId);
  });
  ASSERT_FALSE(input.empty());
  forEachControl([&](const PageDef& p, const ControlDef& c) {
    if (p.pageId != 1041) {
      EXPECT_EQ(input.count(c.controlId), 0u) << p.pageId << ":" << c.controlId;
    }
  });
}
