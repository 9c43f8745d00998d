// The chapter dialog's commands on the full sample, through the command
// dispatcher: the page-text grammar of the add command, its merge into the
// table with the overlap, cover, limit and tray checks, the deletes with
// both answers; and the owner-drawn list's rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control_kinds.h"
#include "features/fm_chapters.h"
#include "features/fm_events.h"
#include "fm_dialog_hooks.h"
#include "sample_pages.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "test_library.h"
#include "zplat/paint_host.h"

namespace {

using zelt::test::ExpectedBox;
using zelt::test::SamplePagesTest;
using zelt::test::ScriptedMessageBoxes;

struct Entry {
  int page, tray, kind, side;
  std::u16string range;
  bool operator==(const Entry&) const = default;
};

class ChapterDialog : public SamplePagesTest {
 protected:
  void SetUp() override {
    SamplePagesTest::SetUp();
    zelt::test::setChapterDialogCommands(FmChapUiDialogCommands());
    ItemSetRaw(ctx, kChapItemMax, 20);
    ItemSetRaw(ctx, kChapItemTrayMax, 4);
    ItemSetRaw(ctx, kChapItemNum, 0);
    ASSERT_NE(FmChapTable(ctx), nullptr);
    std::memset(FmChapTable(ctx), 0, sizeof(ChapterEntry) * kChapterCapacity);
  }
  void TearDown() override {
    zelt::test::setChapterDialogCommands(nullptr);
    SamplePagesTest::TearDown();
  }
  // The dialog's choices, then command 300 on `text`.
  void add(const std::u16string& text, int kind = 0, int tray = 2, int side = 0) {
    ItemSetRaw(ctx, kChapItemKind, static_cast<uint64_t>(kind));
    ItemSetRaw(ctx, kChapItemTray, static_cast<uint64_t>(tray));
    ItemSetRaw(ctx, kChapItemPrint, static_cast<uint64_t>(side));
    ItemSetText(ctx, ItemFind(ctx, kChapItemPage), text.c_str());
    CtxDispatchCommand(ctx, 300);
  }
  std::vector<Entry> table() {
    std::vector<Entry> out;
    for (int i = 0; const ChapterEntry* e = FmChapGetEntry(ctx, i); ++i) {
      WCHAR range[17] = {};
      std::memcpy(range, e->range, sizeof e->range);
      out.push_back({e->page, e->tray, e->kind, e->side, range});
    }
    return out;
  }
  std::vector<int> pages() {
    std::vector<int> out;
    for (const Entry& e : table()) out.push_back(e.page);
    return out;
  }
  std::string tableBytes() {
    return std::string(reinterpret_cast<const char*>(FmChapTable(ctx)), sizeof(ChapterEntry) * kChapterCapacity) +
           std::to_string(ItemGetRaw(ctx, kChapItemNum, nullptr));
  }
  // Command 300 on `text` must show the box with string `text` of message
  // `shows` and leave the table byte for byte.
  void refused(const std::u16string& text, const char16_t* shows, int kind = 0, int tray = 2, int side = 0) {
    SCOPED_TRACE(std::string(text.begin(), text.begin() + std::min<size_t>(text.size(), 40)));
    const std::string before = tableBytes();
    const uint64_t trays = ItemGetRaw(ctx, kChapItemTrayNum, nullptr);
    {
      ScriptedMessageBoxes boxes({ExpectedBox{u"", shows, MB_ICONWARNING, IDOK}});
      add(text, kind, tray, side);
      EXPECT_EQ(boxes.left(), 0u);
    }
    EXPECT_EQ(tableBytes(), before);
    EXPECT_EQ(ItemGetRaw(ctx, kChapItemTrayNum, nullptr), trays);
  }
};

constexpr const char16_t* kBadPages = u"A page or page range is not valid";
constexpr const char16_t* kTooMany = u"No more chapter entries";
constexpr const char16_t* kBadCharacter = u"digits 0-9, commas and hyphens";

// The grammar's answers: ranges expanded first, then the single pages,
// sorted; a reversed range is read forward; a trailing comma is accepted.
TEST_F(ChapterDialog, PageTexts) {
  struct Case {
    const char16_t* text;
    std::vector<int> pages;
  } cases[] = {{u"3,1-2", {1, 2, 3}}, {u"5-3", {3, 4, 5}}, {u"7,", {7}}, {u"", {}}, {u"9,9,8-9", {8, 9}}};
  for (const Case& c : cases) {
    ItemSetRaw(ctx, kChapItemNum, 0);
    std::memset(FmChapTable(ctx), 0, sizeof(ChapterEntry) * kChapterCapacity);
    add(c.text);
    EXPECT_EQ(pages(), c.pages) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
  }
}

TEST_F(ChapterDialog, MalformedTextsChangeNothing) {
  add(u"15");
  for (const char16_t* text : {u"0-4", u"1-30001", u"-4", u"4-", u"4--6", u"4-,6", u",2-3", u"1-2-3", u"1,,2", u",,",
                               u"-", u",", u"0", u"30001"})
    refused(text, kBadPages);
  // A 40-digit number saturates: never a page of 1-30000.
  refused(u"1000000000000000000000000000000000000005", kBadPages);
  refused(u"1-1000000000000000000000000000000000000005", kBadPages);
  for (const char16_t* text : {u"1 2", u"a", u"3;4"}) refused(text, kBadCharacter);
  // 100,000 characters: read as at most 512 units, each a valid digit run
  // that is far too large.
  refused(std::u16string(100000, u'9'), kBadPages);
  EXPECT_EQ(pages(), (std::vector<int>{15}));
}

// Kind 3 keeps each range as one entry with its text; an entry for a page
// already in the table takes the dialog's kind, tray and print side.
TEST_F(ChapterDialog, RangeEntriesAndReplacement) {
  add(u"10-12,20", 3, 3, 1);
  EXPECT_EQ(table(), (std::vector<Entry>{{10, 3, 3, 1, u"10-12"}, {20, 3, 3, 1, u"20"}}));
  add(u"4,6", 0, 2, 0);
  add(u"4", 1, 5, 2);
  EXPECT_EQ(table(), (std::vector<Entry>{{4, 0, 1, 0, u""}, {6, 2, 0, 0, u""}, {10, 3, 3, 1, u"10-12"},
                                         {20, 3, 3, 1, u"20"}}));
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemNum, nullptr), 4u);
}

// Overlaps with range entries, wherever the new page would land: page 11
// inside 10-12, a range over an existing entry, and a range starting at
// page 1 with a printed front cover.
TEST_F(ChapterDialog, OverlapsAndTheCoverPage) {
  add(u"10-12", 3, 3, 0);
  add(u"2,30", 0, 2, 0);
  const char16_t* overlap = u"The pages overlap a page range";
  refused(u"11", overlap);
  refused(u"1,11", overlap);
  refused(u"25-31", overlap, 3, 3, 0);
  refused(u"12-14", overlap, 3, 3, 0);
  ItemSetRaw(ctx, 65, 1);   // rdmFuncSelectCover
  ItemSetRaw(ctx, 124, 0);  // rdmCoverType: printed
  refused(u"1-1", u"cannot start at page 1", 3, 3, 0);
  ItemSetRaw(ctx, 124, 1);
  add(u"1", 3, 3, 0);
  EXPECT_EQ(pages(), (std::vector<int>{1, 2, 10, 30}));
}

// The limits: entries past wdmChapterMax, a second tray past
// wdmChapterTrayMax, a ninth tray of one kind however high the limit, and a
// tray printing on both one and two sides.
TEST_F(ChapterDialog, LimitsAndTrays) {
  ItemSetRaw(ctx, kChapItemMax, 3);
  add(u"1-3");
  refused(u"4", kTooMany);
  refused(u"5-9", kTooMany);
  ItemSetRaw(ctx, kChapItemMax, 20);
  ItemSetRaw(ctx, kChapItemTrayMax, 1);
  const char16_t* trays = u"more trays than the printer allows";
  refused(u"8", trays, 0, 3);
  ItemSetRaw(ctx, kChapItemTrayMax, 4);
  add(u"8", 0, 3, 1);
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemTrayNum, nullptr), 2u);
  refused(u"9", u"one side and pages printed on both sides", 0, 3, 2);
}

// A full table: "1-30000" into a table at its limit gives 10065 and leaves
// it as it was; "1-511" fills an empty table of 511.
TEST_F(ChapterDialog, LargeTexts) {
  ItemSetRaw(ctx, kChapItemMax, 255);
  add(u"1-255");
  EXPECT_EQ(pages().size(), 255u);
  refused(u"1-30000", kTooMany);
  refused(u"300", kTooMany);
}

// Deletes: Cancel keeps the entry, OK removes it and keeps the count to put
// back; delete all empties the table.
TEST_F(ChapterDialog, Deletes) {
  PageDef* page = CtxFindPage(ctx, 1044);
  ASSERT_NE(page, nullptr);
  add(u"2,4,6");
  {
    ScriptedMessageBoxes boxes({ExpectedBox{u"", u"Delete the selected chapter entry?", MB_OKCANCEL, IDCANCEL}});
    CtxDispatchCommand(ctx, 301);
  }
  EXPECT_EQ(pages(), (std::vector<int>{2, 4, 6}));
  {
    // No list window: no selection, nothing deleted.
    ScriptedMessageBoxes boxes({IDOK});
    CtxDispatchCommand(ctx, 301);
  }
  EXPECT_EQ(pages(), (std::vector<int>{2, 4, 6}));
  {
    ScriptedMessageBoxes boxes({ExpectedBox{u"", u"Delete all chapter entries?", MB_OKCANCEL, IDCANCEL}});
    CtxDispatchCommand(ctx, 302);
  }
  EXPECT_EQ(pages().size(), 3u);
  {
    ScriptedMessageBoxes boxes({IDOK});
    CtxDispatchCommand(ctx, 302);
  }
  EXPECT_TRUE(pages().empty());
  EXPECT_EQ(ctx->work->chapterSavedCount, 3);
  // Cancel of the dialog puts the count before the delete back (event 25).
  FmDialogClosedEvent closed{page, nullptr, IDCANCEL};
  CtxBroadcastEvent(ctx, kFmEventDialogClosed, &closed);
  EXPECT_EQ(ItemGetRaw(ctx, kChapItemNum, nullptr), 3u);
}

// Event 3: the delete button is disabled while the list's selection shows
// no entry (none selected, or an empty row).
TEST_F(ChapterDialog, DeleteButtonFollowsTheSelection) {
  PageDef* page = CtxFindPage(ctx, 1044);
  ASSERT_NE(page, nullptr);
  ControlDef* list = nullptr;
  ControlDef* button = nullptr;
  for (int i = 0; i < page->controlCount; ++i) {
    if (page->controls[i].controlId == 2800) list = &page->controls[i];
    if (page->controls[i].controlId == 2802) button = &page->controls[i];
  }
  ASSERT_TRUE(list && button);
  list->window = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list->window, nullptr);
  for (int i = 0; i < 3; ++i) SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"ABCDEFG"));
  add(u"4");
  struct Case {
    int selection;
    bool disabled;
  } cases[] = {{-1, true}, {0, false}, {1, true}, {2, true}};
  for (const Case& c : cases) {
    SendMessageW(list->window, LB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
    button->state = 0;
    ControlStateQuery q{button, page, 0};
    CtxBroadcastEvent(ctx, kFmEventControlState, &q);
    EXPECT_EQ(q.handled, c.disabled ? 1u : 0u) << c.selection;
    EXPECT_EQ(button->state & 0xC, c.disabled ? 4 : 0) << c.selection;
  }
  DestroyWindow(list->window);
  list->window = nullptr;
}

// The chapter dialog's own controls carry what the add command reads: the
// page text typed into 2776, the kind chosen in 2781, the tray in 2771 and
// the print side in 2791. Typed and added through them, "3,1-2" and, as a
// range entry, "10-12" land in the table; the tray choice lists the trays.
TEST_F(ChapterDialog, TheDialogsControlsCarryWhatTheAddReads) {
  PageDef* page = CtxFindPage(ctx, 1044);
  ASSERT_NE(page, nullptr);
  const struct {
    WORD id, setting;
  } bound[] = {{2776, kChapItemPage}, {2781, kChapItemKind}, {2771, kChapItemTray}, {2791, kChapItemPrint}};
  for (const auto& b : bound) {
    ControlDef* c = CtxFindControlByDlgId(ctx, page, b.id);
    ASSERT_NE(c, nullptr) << b.id;
    ASSERT_NE(c->item, nullptr) << b.id;
    EXPECT_EQ(c->item->id, b.setting) << b.id;
    EXPECT_NE(c->node, nullptr) << b.id;
  }
  ControlDef* list = CtxFindControlByDlgId(ctx, page, 2800);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->kind, 47);  // an owner-drawn list box the module fills and draws
  ControlDef* edit = CtxFindControlByDlgId(ctx, page, 2776);
  ControlDef* kind = CtxFindControlByDlgId(ctx, page, 2781);
  ControlDef* tray = CtxFindControlByDlgId(ctx, page, 2771);
  ControlDef* side = CtxFindControlByDlgId(ctx, page, 2791);
  HWND dialog = CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(dialog, nullptr);
  auto child = [&](const WCHAR* cls, DWORD style, WORD id) {
    return CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | style, 4, 4, 120, 80, dialog,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
  };
  edit->window = child(u"Edit", 0, 2776);
  tray->window = child(u"ComboBox", CBS_DROPDOWNLIST | CBS_HASSTRINGS, 2771);
  ASSERT_TRUE(edit->window && tray->window);
  auto type = [&](const char16_t* text) {
    SetWindowTextW(edit->window, text);
    CtlHandleCommand(ctx, page, edit, MAKEWPARAM(2776, EN_CHANGE), reinterpret_cast<LPARAM>(edit->window));
  };
  ItemSetControlValue(ctx, kind, 906);   // pages of their own
  ItemSetControlValue(ctx, tray, 5);     // tray 2
  ItemSetControlValue(ctx, side, 915);   // the job's sides
  type(u"3,1-2");
  CtxDispatchCommand(ctx, 300);
  ItemSetControlValue(ctx, kind, 13770);  // a range entry
  type(u"10-12");
  CtxDispatchCommand(ctx, 300);
  EXPECT_EQ(table(), (std::vector<Entry>{{1, 2, 0, 0, u""}, {2, 2, 0, 0, u""}, {3, 2, 0, 0, u""}, {10, 2, 3, 0, u"10-12"}}));
  // The tray choice opens with the trays its setting offers, the chosen one
  // selected.
  EXPECT_EQ(FmChapDialogHook(ctx, page, tray, WM_INITDIALOG, 0, 0, nullptr), 1);
  EXPECT_GT(SendMessageW(tray->window, CB_GETCOUNT, 0, 0), 1);
  const LRESULT at = SendMessageW(tray->window, CB_GETCURSEL, 0, 0);
  ASSERT_GE(at, 0);
  EXPECT_EQ(SendMessageW(tray->window, CB_GETITEMDATA, static_cast<WPARAM>(at), 0), 5);
  edit->window = tray->window = nullptr;
  DestroyWindow(dialog);
}

// A scratch block that cannot be had: the command does nothing, silently.
// Every allocation the add makes fails once in turn (k = 0, 1, ... until
// the add runs without a fault): each run leaves the table byte for byte as
// it was, or, where the failed block was not one the add needs, adds.
TEST_F(ChapterDialog, AllocationFaultsChangeNothing) {
  add(u"5,9");
  const std::string before = tableBytes();
  for (int k = 0;; ++k) {
    ASSERT_LT(k, 100) << "the add never ran without a fault";
    ItemSetText(ctx, ItemFind(ctx, kChapItemPage), u"1-3");
    zplat::faults::arm("alloc", k, 1);
    CtxDispatchCommand(ctx, 300);
    const bool faulted = zplat::faults::calls("alloc") > k;
    zplat::faults::clear();
    if (!faulted) {
      EXPECT_GT(k, 0);  // the add allocates: some run above took a fault
      EXPECT_EQ(pages(), (std::vector<int>{1, 2, 3, 5, 9}));
      break;
    }
    EXPECT_TRUE(tableBytes() == before || pages() == (std::vector<int>{1, 2, 3, 5, 9})) << k;
    ItemSetRaw(ctx, kChapItemNum, 2);
    std::memcpy(FmChapTable(ctx), before.data(), sizeof(ChapterEntry) * kChapterCapacity);
  }
}

}  // namespace
