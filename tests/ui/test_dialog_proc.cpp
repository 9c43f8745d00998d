// The dialog procedure through the window system: item sizes before
// WM_INITDIALOG, the deferred layout, the commit at PSN_APPLY, the ending
// commands, the preset buttons, the subclass chain and stale windows.
#include "features/res_bitmap_file.h"
#include <algorithm>
#include <cstring>
#include <vector>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "message_boxes.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "storage/user_lists.h"
#include "sheet_fixture.h"

namespace {

using zelt::test::SheetTest;
namespace ui = zplat::ui;

class DialogTest : public SheetTest {
 protected:
  void SetUp() override {
    SheetTest::SetUp();
    ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    library = ResLoadLanguageDll(ctx);
    ASSERT_NE(library, nullptr);
  }
  void TearDown() override {
    if (ctx) CtxFree(ctx, 5);
    SheetTest::TearDown();
  }
  // A page created as the sheet creates it, without a sheet around it.
  HWND createPage(WORD id) {
    record = PROPSHEETPAGEW{};
    record.dwSize = sizeof record;
    record.hInstance = library;
    record.pszTemplate = MAKEINTRESOURCEW(id);
    record.pfnDlgProc = DlgSheetPageProc;
    record.lParam = reinterpret_cast<LPARAM>(ctx);
    return CreateDialogParamW(library, MAKEINTRESOURCEW(id), nullptr, DlgSheetPageProc,
                              reinterpret_cast<LPARAM>(&record));
  }
  static RECT rectIn(HWND parent, HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  DrvContext* ctx = nullptr;
  HMODULE library = nullptr;
  PROPSHEETPAGEW record{};
};

void pump() {
  MSG m;
  while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
}

TEST_F(DialogTest, ItemSizesComeBeforeInitAndChildrenWaitForTheLayout) {
  HWND page = createPage(1001);
  ASSERT_NE(page, nullptr);
  // The owner-drawn list was measured from the size table while it was
  // created, before the page had its context.
  EXPECT_EQ(SendDlgItemMessageW(page, 2001, LB_GETITEMHEIGHT, 0, 0), 107);
  auto shown = [&](int id) { return (GetWindowLongPtrW(GetDlgItem(page, id), GWL_STYLE) & WS_VISIBLE) != 0; };
  for (int id : {3001, 2001, 3002}) EXPECT_FALSE(shown(id)) << id;
  EXPECT_FALSE(IsWindowEnabled(page));
  EXPECT_EQ(ctx->work->layoutPending, 1);
  MSG m;
  EXPECT_TRUE(PeekMessageW(&m, page, kMsgLayout, kMsgLayout, PM_NOREMOVE));
  pump();
  for (int id : {3001, 2001, 3002}) EXPECT_TRUE(shown(id)) << id;
  EXPECT_TRUE(IsWindowEnabled(page));
  EXPECT_EQ(ctx->work->layoutPending, 0);
  EXPECT_EQ(ctx->work->firstPageId, 1001);
  // One fixed chapter table, its capacity beside it.
  EXPECT_NE(ctx->work->chapterTable, nullptr);
  EXPECT_EQ(ctx->work->chapterCapacity, kChapterEntries);
  // The controls are bound and subclassed; the page has its window.
  PageDef* def = CtxFindPage(ctx, 1001);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->window, page);
  EXPECT_EQ(def->controls[0].window, GetDlgItem(page, 3001));
  EXPECT_EQ(def->controls[0].alternateId, 3001);
  EXPECT_EQ(GetWindowLongPtrW(GetDlgItem(page, 3001), GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&CtlButtonProc));

  // Its WM_DESTROY leaves the cached context no handle of a gone window.
  DestroyWindow(page);
  EXPECT_EQ(def->window, nullptr);
  for (int i = 0; i < def->controlCount; ++i) {
    EXPECT_EQ(def->controls[i].window, nullptr);
    EXPECT_EQ(def->controls[i].oldProc, nullptr);
  }
}

TEST_F(DialogTest, APageReachingPastItsClientAreaShrinksOnceAFittingOneStays) {
  HWND fits = createPage(1004);
  ASSERT_NE(fits, nullptr);
  const RECT before = rectIn(fits, GetDlgItem(fits, 3005));
  pump();
  const RECT after = rectIn(fits, GetDlgItem(fits, 3005));
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  DestroyWindow(fits);

  HWND page = createPage(1002);
  ASSERT_NE(page, nullptr);
  RECT client{};
  GetClientRect(page, &client);
  const RECT far = rectIn(page, GetDlgItem(page, 3004));
  ASSERT_GT(far.right, client.right - 3);
  pump();
  for (int id : {3003, 3004}) {
    const RECT r = rectIn(page, GetDlgItem(page, id));
    EXPECT_LE(r.right, client.right - 3) << id;
    EXPECT_LE(r.bottom, client.bottom - 3) << id;
  }
  // Once: a second layout finds nothing beyond the client area.
  const RECT once = rectIn(page, GetDlgItem(page, 3004));
  DlgLayoutPage(ctx, page);
  const RECT twice = rectIn(page, GetDlgItem(page, 3004));
  EXPECT_EQ(std::memcmp(&once, &twice, sizeof once), 0);
  DestroyWindow(page);
}

// A page away from the screen's origin, inside a parent that is away from
// it too: the children are measured in the page's client area, so children
// that fit stay where they are, and an overhanging one shrinks every child
// by the same ratio in both directions.
TEST_F(DialogTest, TheLayoutMeasuresChildrenInThePageItselfWhereverThePageIs) {
  struct Box {
    int x, y, w, h;
  };
  const struct {
    const char* name;
    std::vector<Box> boxes;
    bool shrinks;
  } cases[] = {
      {"one child that fits", {{4, 4, 40, 14}}, false},
      {"children that fit", {{4, 4, 40, 14}, {100, 150, 60, 20}, {230, 170, 60, 20}}, false},
      {"one overhanging child", {{4, 4, 40, 14}, {100, 150, 60, 20}, {250, 180, 80, 30}}, true},
      {"overhanging across only", {{200, 10, 150, 20}, {20, 60, 40, 14}}, true},
  };
  HWND parent = CreateWindowExW(0, u"#32770", u"", WS_POPUP, 37, 53, 500, 400, nullptr, nullptr, library, nullptr);
  ASSERT_NE(parent, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HWND page = CreateWindowExW(0, u"#32770", u"", WS_CHILD, 11, 7, 300, 200, parent, nullptr, library, nullptr);
    ASSERT_NE(page, nullptr);
    std::vector<HWND> children;
    for (const Box& b : c.boxes)
      children.push_back(CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, b.x, b.y, b.w, b.h, page, nullptr, library,
                                         nullptr));
    RECT client{};
    GetClientRect(page, &client);
    const int w = client.right - 3, h = client.bottom - 3;
    int maxX = w, maxY = h;
    for (const Box& b : c.boxes) {
      maxX = std::max(maxX, b.x + b.w);
      maxY = std::max(maxY, b.y + b.h);
    }
    ASSERT_EQ(maxX > w || maxY > h, c.shrinks);
    DlgLayoutPage(ctx, page);
    for (size_t i = 0; i < children.size(); ++i) {
      const Box& b = c.boxes[i];
      RECT want{b.x, b.y, b.x + b.w, b.y + b.h};
      if (c.shrinks)
        want = RECT{MulDiv(b.x, w, maxX), MulDiv(b.y, h, maxY), MulDiv(b.x + b.w, w, maxX), MulDiv(b.y + b.h, h, maxY)};
      const RECT got = rectIn(page, children[i]);
      EXPECT_EQ(got.left, want.left) << i;
      EXPECT_EQ(got.top, want.top) << i;
      EXPECT_EQ(got.right, want.right) << i;
      EXPECT_EQ(got.bottom, want.bottom) << i;
    }
    DestroyWindow(page);
  }
  DestroyWindow(parent);
}

// Children made by hand, not from the template, so that two bear a
// control's id and one bears no control's: each control takes the first
// child with its id, as GetDlgItem does, a control without a child takes
// none, and the layout shows every child that is no control's window.
TEST_F(DialogTest, EachControlTakesTheFirstChildWithItsIdAndTheLayoutShowsTheRest) {
  HWND page = CreateWindowExW(0, u"#32770", u"", WS_CHILD, 0, 0, 300, 200, nullptr, nullptr, library, nullptr);
  ASSERT_NE(page, nullptr);
  auto child = [&](int id, int y) {
    return CreateWindowExW(0, u"BUTTON", u"", WS_CHILD, 4, y, 40, 14, page,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), library, nullptr);
  };
  HWND first = child(3001, 4), second = child(3001, 24), stranger = child(4242, 44);
  ASSERT_TRUE(first && second && stranger);
  ASSERT_EQ(GetWindow(page, GW_CHILD), first);
  ctx->currentPage = 1001;
  EXPECT_EQ(DlgProc(page, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ctx)), 1);
  PageDef* def = CtxFindPage(ctx, 1001);
  ASSERT_NE(def, nullptr);
  ASSERT_EQ(def->controlCount, 3);
  EXPECT_EQ(def->controls[0].window, first);
  EXPECT_EQ(def->controls[1].window, nullptr);  // 2001: no child bears it
  EXPECT_EQ(def->controls[2].window, nullptr);  // 3002
  auto shown = [](HWND h) { return (GetWindowLongPtrW(h, GWL_STYLE) & WS_VISIBLE) != 0; };
  for (HWND h : {second, stranger}) EXPECT_FALSE(shown(h));
  DlgLayoutPage(ctx, page);
  for (HWND h : {second, stranger}) EXPECT_TRUE(shown(h));
  EXPECT_TRUE(IsWindowEnabled(page));
  EXPECT_EQ(ctx->work->layoutPending, 0);
  DlgProc(page, WM_DESTROY, 0, 0);
  EXPECT_EQ(def->controls[0].window, nullptr);
  DestroyWindow(page);
}

TEST_F(DialogTest, PresetTextsFromTheIniAreCutToTheirSettings) {
  // A one-digit and a two-digit entry: the keys carry the entry's number.
  // The first entry again, rewritten: a later context reads the new text.
  const struct {
    int entry;
    const char16_t *nameKey, *commentKey;
    char16_t letter;
  } cases[] = {{0, u"PresetList0Name", u"PresetList0Comment", u'n'},
               {12, u"PresetList12Name", u"PresetList12Comment", u'm'},
               {0, u"PresetList0Name", u"PresetList0Comment", u'r'}};
  bool first = true;
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.letter));
    if (!first) {
      CtxFree(ctx, 5);
      ctx = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
      ASSERT_NE(ctx, nullptr);
    }
    // The preset list the preparation installs maps the entries to stored -1 to 15.
    DlgInitFlagTables(ctx);
    ItemSet(ctx, 37, static_cast<uint32_t>(119 + c.entry));  // rdmPresetNo
    ASSERT_EQ(ItemGet(ctx, 37, nullptr), static_cast<uint32_t>(119 + c.entry));
    const std::u16string longName(1000, c.letter), longComment(1000, u'c');
    const std::u16string ini = ctx->work->iniPath;
    for (size_t i = 3; i < ini.size(); ++i)
      if (ini[i] == u'\\') CreateDirectoryW(ini.substr(0, i).c_str(), nullptr);
    ASSERT_TRUE(WritePrivateProfileStringW(UlistGetSection(ctx), c.nameKey, longName.c_str(), ctx->work->iniPath));
    ASSERT_TRUE(
        WritePrivateProfileStringW(UlistGetSection(ctx), c.commentKey, longComment.c_str(), ctx->work->iniPath));
    DlgInitPageOnce(ctx, nullptr);
    WCHAR name[1100] = {}, comment[1100] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 945), name, 1100);
    ItemGetTextN(ctx, ItemFind(ctx, 946), comment, 1100);
    EXPECT_EQ(std::u16string(name), std::u16string(36, c.letter));
    EXPECT_EQ(std::u16string(comment), std::u16string(512, u'c'));
    first = false;
  }
}

// The modal dialog of the ending-command test.
struct EndingRun {
  HWND dialog = nullptr;
  LRESULT firstOk = -1;
  bool aliveAfterFirstOk = false;
};

TEST_F(DialogTest, OkWithAConflictPromptWaitingKeepsTheDialog) {
  static EndingRun run;
  run = EndingRun{};
  ctx->currentPage = 1004;
  ui::setScript({ui::call(
                     [](void*) {
                       run.dialog = GetActiveWindow();
                       PostMessageW(run.dialog, kMsgAlertPrompt, 0, 0);
                       run.firstOk = SendMessageW(run.dialog, WM_COMMAND, IDOK, 0);
                       run.aliveAfterFirstOk = IsWindow(run.dialog);
                     },
                     nullptr),
                 ui::call([](void*) { SendMessageW(run.dialog, WM_COMMAND, IDOK, 0); }, nullptr)});
  const INT_PTR r = DialogBoxParamW(library, MAKEINTRESOURCEW(1004), nullptr, DlgProc, reinterpret_cast<LPARAM>(ctx));
  EXPECT_EQ(run.firstOk, 0);
  EXPECT_TRUE(run.aliveAfterFirstOk);
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(ctx->work->lastModalResult, 1);
  EXPECT_EQ(CtxFindPage(ctx, 1004)->window, nullptr);
  EXPECT_EQ(ui::stallCount(), 0);
}

// ---- Through the sheet --------------------------------------------------------------

HWND currentPage() {
  return reinterpret_cast<HWND>(SendMessageW(GetActiveWindow(), PSM_GETCURRENTPAGEHWND, 0, 0));
}
DrvContext* contextOf(HWND page) { return reinterpret_cast<DrvContext*>(GetWindowLongPtrW(page, DWLP_USER)); }

TEST_F(SheetTest, AScriptedClickReachesTheProcedureThroughTheSubclassChain) {
  static WORD lastCommand;
  static LONG_PTR procedure;
  lastCommand = 0;
  procedure = 0;
  runDocumentSheet({ui::click(3001), ui::call(
                                         [](void*) {
                                           HWND page = currentPage();
                                           lastCommand = contextOf(page)->work->lastCommandId;
                                           procedure = GetWindowLongPtrW(GetDlgItem(page, 3001), GWLP_WNDPROC);
                                         },
                                         nullptr),
                    ui::click(IDCANCEL)});
  EXPECT_EQ(lastCommand, 3001);
  EXPECT_EQ(procedure, reinterpret_cast<LONG_PTR>(&CtlButtonProc));  // kind 21's own procedure
}

TEST_F(SheetTest, ApplyOnAPageOtherThanTheFirstCommitsNothing) {
  static LONG_PTR answer;
  answer = -1;
  runDocumentSheet({ui::page(1002), ui::call(
                                        [](void*) {
                                          HWND page = currentPage();
                                          PSHNOTIFY n{};
                                          n.hdr.hwndFrom = GetParent(page);
                                          n.hdr.code = PSN_APPLY;
                                          SendMessageW(page, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&n));
                                          answer = GetWindowLongPtrW(page, DWLP_MSGRESULT);
                                        },
                                        nullptr),
                    ui::click(IDCANCEL)});
  EXPECT_EQ(answer, PSNRET_NOERROR);
  EXPECT_EQ(trace.setResultsBeforeDestroy, 0);
}

TEST_F(SheetTest, APendingPresetSaveRefusesOkAndPostsTheSaveCommand) {
  static WORD lastCommand;
  static bool stillOpen;
  lastCommand = 0;
  stillOpen = false;
  auto markPending = [](void*) { contextOf(currentPage())->work->changeFlags |= kChangeSavePending; };
  auto look = [](void*) {
    HWND page = currentPage();
    stillOpen = page != nullptr;
    if (page) lastCommand = contextOf(page)->work->lastCommandId;
  };
  // No overwrite button on the sheet: the refusal posts 11111. The preset
  // name dialog is not in this library, so the sub-dialog runner answers 0
  // (an unknown page), which is no cancel: the preset is saved and the OK
  // that was held back goes through.
  runDocumentSheet({ui::call(markPending, nullptr), ui::click(IDOK), ui::call(look, nullptr), ui::click(IDCANCEL)});
  EXPECT_FALSE(stillOpen);
  EXPECT_EQ(trace.setResultsBeforeDestroy, 1);

  // With an overwrite button beside OK it posts 22222, whose empty preset
  // name is refused with string 10031.
  trace = zelt::test::SheetTrace{};
  zelt::test::ScriptedMessageBoxes boxes({IDOK});
  auto addOverwrite = [](void*) {
    HWND sheet = GetActiveWindow();
    CreateWindowExW(0, u"BUTTON", u"Overwrite", WS_CHILD, 0, 0, 10, 10, sheet,
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCmdOverwritePreset)), nullptr, nullptr);
    contextOf(currentPage())->work->changeFlags |= kChangeSavePending;
  };
  runDocumentSheet({ui::call(addOverwrite, nullptr), ui::click(IDOK), ui::call(look, nullptr), ui::click(IDCANCEL)});
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(lastCommand, kCmdOverwritePreset);
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, u"Name the preset.");
}

// The table is cleared a kilobyte at a time: every byte of every size, a
// table short of a kilobyte, just past one or past two, and the real one,
// comes zeroed even where the heap hands back a block it had filled.
TEST(ChapterTable, ComesZeroedWhateverTheBlockHeldBefore) {
  for (DWORD entries : {0u, 26u, 27u, 53u, kChapterEntries}) {
    const size_t bytes = (size_t(entries) + 1) * kChapterEntryBytes;
    void* dirty = SysAllocUnfilled(bytes);
    ASSERT_NE(dirty, nullptr);
    std::memset(dirty, 0xA5, bytes);
    SysFreeBlock(dirty);
    auto* table = static_cast<const BYTE*>(FmChapAllocTable(entries));
    ASSERT_NE(table, nullptr) << entries;
    size_t firstSet = bytes;
    for (size_t i = 0; i < bytes && firstSet == bytes; ++i)
      if (table[i]) firstSet = i;
    EXPECT_EQ(firstSet, bytes) << entries << " entries";
    SysFreeBlock(const_cast<BYTE*>(table));
  }
}

TEST(BitmapFiles, OnlyA40ByteInformationHeaderIsABitmap) {
  zplat::resetMachine();
  ASSERT_TRUE(CreateDirectoryW(u"C:\\bmp", nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
  BYTE header[54] = {'B', 'M'};
  header[14] = 40;
  ASSERT_TRUE(zelt::test::putFile(u"C:\\bmp\\good.bmp", header, sizeof header));
  header[14] = 12;
  ASSERT_TRUE(zelt::test::putFile(u"C:\\bmp\\core.bmp", header, sizeof header));
  header[14] = 40;
  ASSERT_TRUE(zelt::test::putFile(u"C:\\bmp\\short.bmp", header, 17));
  HANDLE file = nullptr;
  EXPECT_EQ(ResCheckBitmapFile(u"C:\\bmp\\good.bmp", &file), 1);
  EXPECT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  for (const WCHAR* p : {u"C:\\bmp\\core.bmp", u"C:\\bmp\\short.bmp", u"C:\\bmp\\none.bmp"}) {
    EXPECT_EQ(ResCheckBitmapFile(p, &file), 0);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
  }
}

}  // namespace
