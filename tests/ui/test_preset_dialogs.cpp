// The presets module's dialog side on the full sample: the save dialog's
// answers to OK (entry 0 and read-only entries are never written over, a
// name another entry has, a full list) and event 3's enable bits for the
// maintenance dialog's buttons.
#include <gtest/gtest.h>

#include <string>

#include "control_kinds.h"
#include "dialogs/dialog_proc.h"
#include "features/fm_codes.h"
#include "features/fm_presets.h"
#include "fm_dialog_hooks.h"
#include "fm_preset_dialogs.h"
#include "message_boxes.h"
#include "model_context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/page_lookup.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

std::u16string Num(int i) {
  const std::string d = std::to_string(i);
  return std::u16string(d.begin(), d.end());
}

class PresetDialogs : public zelt::test::ModelContextTest {
 protected:
  void SetUp() override {
    ModelContextTest::SetUp();
    ctx = buildOnSample("zelt-full.zmd");
    ASSERT_NE(ctx, nullptr);
    DlgInitPageOnce(ctx, nullptr);  // binds the controls to their settings
    ctx->work->layoutPending = 0;
    ini = SfileGetPrinterIniPath(ctx);
    CreateDirectoryW(ini.substr(0, ini.rfind(u'\\')).c_str(), nullptr);
    save = CtxFindPage(ctx, 1032);
    maintenance = CtxFindPage(ctx, 1007);
    ASSERT_NE(save, nullptr);
    ASSERT_NE(maintenance, nullptr);
  }
  // `n` entries "Preset <i>", each with a file of its own.
  void MakeList(int n) {
    const WCHAR* section = UlistGetSection(ctx);
    for (int i = 0; i < n; ++i) {
      const std::u16string key = u"PresetList" + Num(i);
      ProfWriteString(section, key.c_str(), (u"C:\\p" + Num(i) + u".rst").c_str(), ini.c_str());
      ProfWriteString(section, (key + u"Name").c_str(), (u"Preset " + Num(i)).c_str(), ini.c_str());
    }
    ProfWriteString(section, u"Count", Num(n).c_str(), ini.c_str());
  }
  // OK in the save dialog with `name` typed while entry `applied` is
  // applied: the hook's answer (1 keeps the dialog open) and the boxes.
  LRESULT Ok(const std::u16string& name, int applied, std::vector<int> answers, size_t* boxes) {
    FmPresetSetNumber(ctx, applied);
    ItemSetText(ctx, ItemFind(ctx, 945), name.c_str());  // wdmPresetName
    zelt::test::ScriptedMessageBoxes scripted(std::move(answers));
    const LRESULT r = FmPresetDialogHook(ctx, save, nullptr, WM_COMMAND, IDOK, 0, nullptr);
    *boxes = scripted.shown().size();
    return r;
  }
  DrvContext* ctx = nullptr;
  PageDef* save = nullptr;
  PageDef* maintenance = nullptr;
  std::u16string ini;
};

TEST_F(PresetDialogs, TheSaveDialogNeverWritesOverEntryZeroOrAReadOnlyEntry) {
  MakeList(4);
  ProfWriteString(UlistGetSection(ctx), u"Readonly", u"1", u"C:\\p3.rst");
  struct {
    const char* what;
    const char16_t* name;
    int applied;
    std::vector<int> answers;
    LRESULT kept;
    int number;  // rdmPresetNo's entry afterwards
  } cases[] = {
      {"entry 0 applied, its own name (10024)", u"Preset 0", 0, {IDOK}, 1, 0},
      {"entry 0 applied, a new name (10024)", u"Fresh", 0, {IDOK}, 1, 0},
      {"entry 0's name, none applied (10024)", u"Preset 0", -1, {IDOK}, 1, -1},
      {"a read-only entry applied (10024)", u"Preset 3", 3, {IDOK}, 1, 3},
      {"another entry's name while one is applied (10052)", u"Preset 2", 1, {IDOK}, 1, 1},
      {"the applied entry under a new name", u"Renamed", 2, {}, 0, 2},
      {"another entry's name, none applied, No (10032)", u"Preset 2", -1, {IDNO}, 1, -1},
      {"another entry's name, none applied, Yes (10032)", u"Preset 2", -1, {IDYES}, 0, 2},
      {"a new name, none applied", u"Fresh", -1, {}, 0, -1},
  };
  for (const auto& c : cases) {
    size_t boxes = 0;
    EXPECT_EQ(Ok(c.name, c.applied, c.answers, &boxes), c.kept) << c.what;
    EXPECT_EQ(boxes, c.answers.size()) << c.what;
    EXPECT_EQ(FmPresetGetNumber(ctx), c.number) << c.what;
  }
  // A full list takes no new name (10049).
  MakeList(16);
  size_t boxes = 0;
  EXPECT_EQ(Ok(u"Fresh", -1, {IDOK}, &boxes), 1);
  EXPECT_EQ(boxes, 1u);
}

TEST_F(PresetDialogs, MaintenanceButtonsAreEnabledOnlyWhereTheyAct) {
  MakeList(4);
  ControlDef* list = CtxFindControlByDlgId(ctx, maintenance, 2139);
  ASSERT_NE(list, nullptr);
  // The sample describes no working setting of the list; the applied
  // preset's (raw n, or -1 for none, as the list's is) stands in for it.
  ContextItem* setting = ItemFindByControl(ctx, list->symbol);
  if (!setting) list->item = setting = ItemFind(ctx, 37);
  ASSERT_NE(setting, nullptr);
  auto disabled = [&](WORD id, int selected) {
    ItemSetMappedValue(ctx, setting, static_cast<uint64_t>(selected < 0 ? kFmPresetNone : kFmPresetFirst + selected));
    ControlDef* c = CtxFindControlByDlgId(ctx, maintenance, id);
    EXPECT_NE(c, nullptr) << id;
    if (!c) return -1;
    ControlStateQuery q{c, maintenance, 0};
    EXPECT_EQ(FmPresetEvent(ctx, kFmEventControlState, &q, nullptr), 1) << id;
    EXPECT_EQ(q.handled, 1u) << id;
    return (c->state >> 2) & 3;
  };
  struct {
    WORD control;
    int selected;
    int disabled;
  } cases[] = {
      {2143, 1, 1}, {2143, 2, 0}, {2143, 3, 0},   // up: not the first movable entry
      {2144, 0, 1}, {2144, 2, 0}, {2144, 3, 1},   // down: not entry 0, not the last
      {2140, 0, 1}, {2140, 1, 0}, {2140, 3, 0},   // delete: never entry 0
      {2705, -1, 1}, {2705, 0, 0},                // save: something selected
      {2142, 1, 0},                               // add: room in the list
  };
  for (const auto& c : cases) EXPECT_EQ(disabled(c.control, c.selected), c.disabled) << c.control << " " << c.selected;
  MakeList(16);
  EXPECT_EQ(disabled(2142, 1), 1);
  // Another control is left to the others.
  ControlStateQuery other{list, maintenance, 0};
  EXPECT_EQ(FmPresetEvent(ctx, kFmEventControlState, &other, nullptr), 0);
  EXPECT_EQ(other.handled, 0u);
}

}  // namespace

namespace {

// Dialog 1007 through its hook, with a list window of the entries' keys: a
// rename of an entry that may not be written writes nothing and says
// 10024; move and delete work on the positions, never on entry 0.
class MaintenanceDialog : public PresetDialogs {
 protected:
  void SetUp() override {
    PresetDialogs::SetUp();
    if (HasFatalFailure()) return;
    maintenance->window =
        CreateWindowExW(0, u"#32770", u"", WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    list = CtxFindControlByDlgId(ctx, maintenance, 2139);
    ASSERT_NE(list, nullptr);
    if (!list->item) list->item = ItemFind(ctx, 37);
    list->window = CreateWindowExW(0, u"ListBox", u"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, maintenance->window,
                                   reinterpret_cast<HMENU>(UINT_PTR{2139}), nullptr, nullptr);
    name = CtxFindControlByDlgId(ctx, maintenance, 2145);
    ASSERT_NE(name, nullptr);
    if (!name->item) name->item = ItemFind(ctx, 945);  // wdmPresetName, as the dialog binds it
    name->window = CreateWindowExW(0, u"Edit", u"", WS_CHILD | WS_VISIBLE, 0, 120, 100, 20, maintenance->window,
                                   reinterpret_cast<HMENU>(UINT_PTR{2145}), nullptr, nullptr);
  }
  void TearDown() override {
    if (list) list->window = nullptr;
    if (name) name->window = nullptr;
    if (maintenance && maintenance->window) DestroyWindow(maintenance->window), maintenance->window = nullptr;
    PresetDialogs::TearDown();
  }
  void Fill(int n) {
    MakeList(n);
    SendMessageW(list->window, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < n; ++i)
      SendMessageW(list->window, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>((u"PresetList" + Num(i)).c_str()));
  }
  LRESULT Command(WORD id, WORD code) {
    ControlDef* c = CtxFindControlByDlgId(ctx, maintenance, id);
    EXPECT_NE(c, nullptr) << id;
    ctx->work->lastCommandId = id;
    return c ? FmPresetMaintenanceHook(ctx, maintenance, c, WM_COMMAND, MAKEWPARAM(id, code), 0) : 0;
  }
  std::u16string Name(int i) {
    WCHAR text[64] = {};
    FmPresetReadEntryText(ctx, i, kFmPresetNamePart, text, 64);
    return text;
  }
  ControlDef* list = nullptr;
  ControlDef* name = nullptr;
};

TEST_F(MaintenanceDialog, ARenameOfAnEntryThatMayNotBeWrittenWritesNothing) {
  Fill(4);
  ProfWriteString(UlistGetSection(ctx), u"Readonly", u"1", u"C:\\p2.rst");
  SendMessageW(list->window, LB_SETCURSEL, 2, 0);
  SetWindowTextW(name->window, u"New name");
  {
    zelt::test::ScriptedMessageBoxes boxes({IDOK});
    EXPECT_EQ(Command(2145, EN_CHANGE), 1);
    EXPECT_EQ(Command(2145, EN_KILLFOCUS), 1);
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, u"The file name is not valid.");  // string 10024 of the sample's library
  }
  EXPECT_EQ(Name(2), u"Preset 2");
  // The text it already has asks nothing.
  SetWindowTextW(name->window, u"Preset 2");
  zelt::test::ScriptedMessageBoxes none({});
  EXPECT_EQ(Command(2145, EN_CHANGE), 1);
  EXPECT_EQ(Command(2145, EN_KILLFOCUS), 1);
  EXPECT_EQ(Name(2), u"Preset 2");
}

TEST_F(MaintenanceDialog, MovesWorkOnPositionsAndLeaveEntryZeroAlone) {
  Fill(4);
  zelt::test::ScriptedMessageBoxes none({});
  SendMessageW(list->window, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(Command(2143, BN_CLICKED), 1);  // up from 1: nothing
  EXPECT_EQ(Name(0), u"Preset 0");
  EXPECT_EQ(Name(1), u"Preset 1");
  SendMessageW(list->window, LB_SETCURSEL, 3, 0);
  EXPECT_EQ(Command(2143, BN_CLICKED), 1);  // up from 3
  EXPECT_EQ(Name(2), u"Preset 3");
  EXPECT_EQ(Name(3), u"Preset 2");
  SendMessageW(list->window, LB_SETCURSEL, 0, 0);
  EXPECT_EQ(Command(2140, BN_CLICKED), 1);  // delete with entry 0 selected: nothing
  EXPECT_EQ(FmPresetCount(ctx), 4);
}

}  // namespace
