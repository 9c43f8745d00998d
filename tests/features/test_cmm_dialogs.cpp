// The colour module's dialog hook without windows: dialog 1021 rebinds its
// controls by the stored adjust mode and object as it opens, the focus
// request is claimed on 1021 and 1033 only, and pages it does not own pass.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dialogs/dialog_proc.h"
#include "features/fm_cmm_quality.h"
#include "fm_dialog_hooks.h"
#include "message_boxes.h"
#include "queue_side.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"
#include "zplat/zplat.h"

namespace {

enum : WORD { kAdjustMode = 128, kAdjustObject = 129 };

struct Side : zelt::test::QueueSide {
  bool open(bool create) {
    CreateDirectoryW(u"C:\\_zelt", nullptr);
    return QueueSide::open(create);
  }
};

}  // namespace

// Per-object mode on the image: opening 1021 binds its colour controls to
// the image settings, and the sample picture of 1038 previews the image
// brightness to blue balance. Whole-page mode binds the common settings.
TEST(CmmDialogs, OpeningTheAdjustmentDialogRebindsByModeAndObject) {
  Side side;
  ASSERT_TRUE(side.open(true));
  DrvContext* c = side.ctx;
  PageDef* dialog = CtxFindPage(c, 1021);
  ASSERT_NE(dialog, nullptr);
  ControlDef* matching = CtxFindControlByDlgId(c, dialog, 2256);
  ControlDef* picture = CtxFindControlByDlgId(c, CtxFindPage(c, 1038), 2249);
  ASSERT_NE(matching, nullptr);
  ASSERT_NE(picture, nullptr);
  ItemSetRaw(c, kAdjustMode, 1);
  ItemSetRaw(c, kAdjustObject, 2);
  EXPECT_EQ(FmCmmDialogHook(c, dialog, nullptr, WM_INITDIALOG, 0, 0, nullptr), 0);
  ASSERT_NE(matching->item, nullptr);
  EXPECT_EQ(matching->item->id, 983u);
  EXPECT_EQ(picture->kindData, FmCmmPictureRecord(3));
  ItemSetRaw(c, kAdjustMode, 0);
  FmCmmDialogHook(c, dialog, nullptr, WM_INITDIALOG, 0, 0, nullptr);
  EXPECT_EQ(matching->item->id, 133u);
  EXPECT_EQ(picture->kindData, FmCmmPictureRecord(0));
  // Another mode rebinds nothing.
  ItemSetRaw(c, kAdjustMode, 2);
  ItemSetRaw(c, kAdjustObject, 1);
  FmCmmDialogHook(c, dialog, nullptr, WM_INITDIALOG, 0, 0, nullptr);
  EXPECT_EQ(matching->item->id, 133u);
}

TEST(CmmDialogs, FocusRequestOnItsOwnDialogsOnly) {
  Side side;
  ASSERT_TRUE(side.open(true));
  DrvContext* c = side.ctx;
  for (const auto& k : {std::pair<WORD, LRESULT>{1021, 1}, {1033, 1}, {1006, 0}, {1001, 0}}) {
    PageDef* page = CtxFindPage(c, k.first);
    ASSERT_NE(page, nullptr) << k.first;
    EXPECT_EQ(FmCmmDialogHook(c, page, nullptr, WM_APP + 7, 0, 0, nullptr), k.second) << k.first;
  }
  EXPECT_EQ(FmCmmDialogHook(c, nullptr, nullptr, WM_APP + 7, 0, 0, nullptr), 0);
  EXPECT_EQ(FmCmmDialogHook(nullptr, CtxFindPage(c, 1021), nullptr, WM_APP + 7, 0, 0, nullptr), 0);
}

// Painting an entry of the quality-set list shows the set's name as the
// list keeps it and loads no set: the settings and the ini stay as they
// were.
TEST(CmmDialogs, PaintingTheSetListLoadsNothing) {
  Side side;
  ASSERT_TRUE(side.open(true));
  DrvContext* c = side.ctx;
  PageDef* page = CtxFindPage(c, 1006);
  // The list, wherever the page table keeps it, painted as page 1006's.
  ControlDef* list = CtxFindControlByDlgId(c, nullptr, 2134);
  ASSERT_NE(page, nullptr);
  ASSERT_NE(list, nullptr);
  const std::u16string ini = SfileGetPrinterIniPath(c);
  ASSERT_TRUE(ProfWriteString(UlistGetSection(c), u"QualityList0", u"C:\\_zelt\\q0.rst", ini.c_str()));
  ASSERT_TRUE(ProfWriteString(UlistGetSection(c), u"QualityList0Name", u"Vivid", ini.c_str()));
  ItemSetText(c, ItemFind(c, 947), u"kept");
  const ULONGLONG content = zplat_ProfileContentId(ini.c_str());
  HDC dc = CreateCompatibleDC(nullptr);
  DRAWITEMSTRUCT d{};
  d.CtlType = ODT_LISTBOX;
  d.CtlID = 2134;
  d.itemID = 0;
  d.itemAction = ODA_DRAWENTIRE;
  d.hDC = dc;
  d.rcItem = RECT{0, 0, 200, 20};
  d.itemData = 135;
  EXPECT_EQ(FmCmmDialogHook(c, page, list, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&d), nullptr), 1);
  DeleteDC(dc);
  WCHAR name[40] = {};
  ItemGetTextN(c, ItemFind(c, 947), name, 40);
  EXPECT_EQ(std::u16string(name), u"kept");
  EXPECT_EQ(zplat_ProfileContentId(ini.c_str()), content);
  EXPECT_EQ(GetFileAttributesW(u"C:\\_zelt\\q0.rst"), INVALID_FILE_ATTRIBUTES);
}

// The profile file dialog's OK: the typed name is made a full path from
// the folder list (a drive or '\' start taken as typed); a path past 1,025
// units or a file failing the header check shows 10077 and keeps the
// dialog; a good one closes it with the sub-dialog result set.
TEST(CmmDialogs, BrowseOkChecksThePathItBuilds) {
  Side side;
  ASSERT_TRUE(side.open(true));
  DrvContext* c = side.ctx;
  CreateDirectoryW(u"C:\\profiles", nullptr);
  std::string head(128, '\0');
  for (auto [at, s] : {std::pair<size_t, const char*>{4, "TVMS"}, {12, "prtr"}, {20, "RGB "}, {36, "acsp"}, {48, "TORV"}})
    head.replace(at, 4, s);
  HANDLE f = CreateFileW(u"C:\\profiles\\good.rcm", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(f, INVALID_HANDLE_VALUE);
  DWORD put = 0;
  WriteFile(f, head.data(), static_cast<DWORD>(head.size()), &put, nullptr);
  CloseHandle(f);

  HWND dlg = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  HWND name = CreateWindowExW(0, u"Edit", u"", WS_CHILD, 0, 0, 100, 20, dlg, reinterpret_cast<HMENU>(1152), nullptr,
                              nullptr);
  HWND folders = CreateWindowExW(0, u"ListBox", u"", WS_CHILD, 0, 30, 100, 60, dlg, reinterpret_cast<HMENU>(1121),
                                 nullptr, nullptr);
  ASSERT_TRUE(dlg && name && folders);
  for (const char16_t* entry : {u"C:\\", u"profiles"})
    SendMessageW(folders, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry));
  SendMessageW(folders, LB_SETCURSEL, 1, 0);
  OPENFILENAMEW o{};
  o.lCustData = reinterpret_cast<LPARAM>(c);
  EXPECT_EQ(FmCmmBrowseHookProc(dlg, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(&o)), 1u);
  const WPARAM ok = MAKEWPARAM(IDOK, BN_CLICKED);
  const struct {
    std::u16string typed;
    UINT_PTR answer;  // 0 closes, 1 keeps the dialog (with 10077)
  } cases[] = {
      {u"good.rcm", 0},                                 // C:\ + profiles\ + the name
      {u"C:\\profiles\\good.rcm", 0},                   // as typed
      {u"missing.rcm", 1},
      {u"\\\\server\\share\\good.rcm", 1},             // taken as typed: no such share
      {std::u16string(1100, u'a'), 1},                 // past the path's room
      {u"*.rcm", 0},                                    // a pattern: the dialog applies it
  };
  for (const auto& k : cases) {
    SetWindowTextW(name, k.typed.c_str());
    c->work->lastModalResult = 0;
    zelt::test::ScriptedMessageBoxes boxes(k.answer ? std::vector<int>{IDOK} : std::vector<int>{});
    EXPECT_EQ(FmCmmBrowseHookProc(dlg, WM_COMMAND, ok, 0), k.answer) << std::string(k.typed.begin(), k.typed.end()).substr(0, 40);
    EXPECT_EQ(boxes.left(), 0u);
    const bool pattern = k.typed.find(u'*') != std::u16string::npos;
    EXPECT_EQ(c->work->lastModalResult, k.answer == 0 && !pattern ? 1 : 0);
  }
  EXPECT_EQ(FmCmmBrowseHookProc(dlg, WM_HELP, 0, 0), 1u);
  DestroyWindow(dlg);
}

// The save-set button of the quality page: the set saved is the one the
// save dialog's icon choice names (set n shows picture 6137 + n). An icon
// naming no set saves nothing: no set's file, no name in the ini.
TEST(CmmDialogs, SavingASetTakesItsNumberFromTheIcon) {
  enum : WORD { kUserSetType = 948 };
  const struct {
    uint64_t icon;  // the stored value of the icon choice
    int set;        // the set saved, -1 none
  } cases[] = {{8, -1}, {255, -1}, {3, 3}, {0, 0}, {7, 7}};
  Side side;
  ASSERT_TRUE(side.open(true));
  DrvContext* c = side.ctx;
  DlgInitPageOnce(c, nullptr);  // binds every page's controls, as a sheet opening does
  // The quality page as the hook sees it: the set list and the save
  // button, wherever the page table keeps them.
  const ControlDef* listRow = CtxFindControlByDlgId(c, nullptr, 2134);
  const ControlDef* buttonRow = CtxFindControlByDlgId(c, nullptr, 2136);
  ControlDef* icon = CtxFindControlByDlgId(c, CtxFindPage(c, 1033), 2457);
  ASSERT_TRUE(listRow && buttonRow && icon);
  std::vector<ControlDef> rows = {*listRow, *buttonRow};
  PageDef quality{};
  quality.pageId = 1006;
  quality.controls = rows.data();
  quality.controlCount = 2;
  PageDef* page = &quality;
  ControlDef* list = &rows[0];
  ControlDef* button = &rows[1];
  // The save dialog's icon choice shows the set type through its values.
  ASSERT_NE(icon->item, nullptr);
  EXPECT_EQ(icon->item->id, kUserSetType);
  list->window = CreateWindowExW(0, u"LISTBOX", u"", WS_CHILD, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(list->window, nullptr);
  for (int i = 0; i < 8; ++i) SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"set"));
  // Each set's file is named in the ini; a save writes it.
  const std::u16string ini = SfileGetPrinterIniPath(c);
  auto file = [](int n) { return u"C:\\_zelt\\q" + std::u16string(1, static_cast<char16_t>(u'0' + n)) + u".rst"; };
  WCHAR key[32] = {};
  for (int n = 0; n < 8; ++n)
    ASSERT_TRUE(ProfWriteString(UlistGetSection(c), UlistFormatQualityKey(key, n, 0), file(n).c_str(), ini.c_str()));
  auto saved = [&] {
    unsigned bits = 0;
    for (int n = 0; n < 8; ++n)
      if (GetFileAttributesW(file(n).c_str()) != INVALID_FILE_ATTRIBUTES) bits |= 1u << n;
    return bits;
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.icon);
    // The selected set (1) is loaded first and brings the icon the save
    // dialog then shows; the dialog is confirmed as it stands.
    SendMessageW(list->window, LB_SETCURSEL, 1, 0);
    ItemSetRaw(c, kUserSetType, k.icon);
    ASSERT_TRUE(UlistSaveQualityByIndex(c, 1));
    ItemSetRaw(c, kUserSetType, 0);
    const unsigned before = saved();
    const ULONGLONG content = zplat_ProfileContentId(ini.c_str());
    c->work->lastModalResult = 1;  // the save dialog was confirmed
    EXPECT_EQ(FmCmmDialogHook(c, page, button, WM_COMMAND, MAKEWPARAM(2136, BN_CLICKED),
                              reinterpret_cast<LPARAM>(button->window), nullptr),
              1);
    if (k.set < 0) {
      EXPECT_EQ(saved(), before);
      EXPECT_EQ(zplat_ProfileContentId(ini.c_str()), content);
    } else {
      EXPECT_EQ(saved(), before | 1u << k.set);
    }
  }
  DestroyWindow(list->window);
  list->window = nullptr;
}
