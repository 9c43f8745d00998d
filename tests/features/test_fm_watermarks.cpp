// Watermarks: command 327 in every library's rows, the list of page 1003
// (delete, new, edit) driven by a scripted user, the font choices of the
// stamp dialogs, and the layout of dialog 1024.
#include <string>
#include <vector>

#include "features/fm_codes.h"
#include "features/fm_exclusion_rows.h"
#include "features/fm_graphics_rows.h"
#include "features/fm_watermarks.h"
#include "fm_fixture.h"
#include "fm_wm_dialog.h"
#include "message_boxes.h"
#include "model/model_queries.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/user_lists.h"

namespace {

using zelt::test::ListItems;
namespace ui = zplat::ui;

const char* kFmWatermarksLibrary = R"(
STRINGTABLE
BEGIN
  10029 "M10029"
  10041 "M10041"
  10063 "M10063"
  10381 "Edit the text stamp"
END
1003 DIALOGEX 0, 0, 300, 200
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  AUTOCHECKBOX "On", 2088, 4, 4, 60, 10
  COMBOBOX 2089, 4, 20, 120, 80, CBS_DROPDOWNLIST | WS_VSCROLL
  PUSHBUTTON "Edit", 2090, 140, 20, 50, 14
  PUSHBUTTON "Text", 2091, 140, 40, 50, 14
  PUSHBUTTON "Image", 2092, 140, 60, 50, 14
  PUSHBUTTON "Overlay", 2407, 140, 80, 50, 14
  PUSHBUTTON "Delete", 2406, 140, 100, 50, 14
  DEFPUSHBUTTON "OK", 1, 180, 180, 50, 14
  PUSHBUTTON "Cancel", 2, 240, 180, 50, 14
END
1022 DIALOGEX 0, 0, 300, 200
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT
FONT 8, "ZELT Dialog"
BEGIN
  EDITTEXT 2310, 4, 4, 120, 12
  COMBOBOX 2314, 4, 20, 120, 80, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL
  PUSHBUTTON "Default", 2330, 140, 20, 50, 14
  DEFPUSHBUTTON "OK", 1, 180, 180, 50, 14
  PUSHBUTTON "Cancel", 2, 240, 180, 50, 14
END
1024 DIALOGEX 20, 20, 300, 200
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  LTEXT "Units", 2664, 4, 4, 100, 8
  PUSHBUTTON "Unit", 2505, 200, 40, 50, 14
  LTEXT "Corner", 3181, 4, 60, 100, 8
  LTEXT "Crop", 3209, 4, 72, 100, 8
  LTEXT "Anchor", 3199, 4, 100, 200, 20
  PUSHBUTTON "Default", 2357, 4, 180, 50, 14
  PUSHBUTTON "Help", 9, 60, 180, 50, 14
  DEFPUSHBUTTON "OK", 1, 180, 180, 50, 14
  PUSHBUTTON "Cancel", 2, 240, 180, 50, 14
END
4017 DIALOGEX 0, 0, 300, 200
STYLE WS_POPUP | WS_CAPTION | DS_MODALFRAME
BEGIN
  COMBOBOX 2948, 4, 20, 120, 80, CBS_DROPDOWNLIST | CBS_HASSTRINGS | WS_VSCROLL
  DEFPUSHBUTTON "OK", 1, 180, 180, 50, 14
  PUSHBUTTON "Cancel", 2, 240, 180, 50, 14
END
)";

constexpr WORD kSymWmOn = 51, kSymWmId = 105, kSymWmCharName = 945, kSymWmFont = 947, kSymCopyProtectFont = 1134;
ControlDef g_edit[7] = {{kSymWmOn, 2088, 22}, {kSymWmId, 2089, 43}, {0, 2090, 21}, {0, 2091, 21},
                        {0, 2092, 21},        {0, 2407, 21},        {0, 2406, 21}};
ControlDef g_text[3] = {{kSymWmCharName, 2310, 61}, {kSymWmFont, 2314, 43}, {0, 2330, 21}};
ControlDef g_margins[1] = {{0, 2357, 21}};
ControlDef g_copy[1] = {{kSymCopyProtectFont, 2948, 43}};
PageDef g_fmWatermarksPages[] = {
    {1003, 0, 0x4, "ZLD_IDD_EDIT", 0, g_edit, 0, 7},
    {1022, 0, 0x4, "ZLD_IDD_DIALOG_TEXT", 0, g_text, 0, 3},
    {1024, 0, 0x4, "ZLD_IDD_DIALOG_HF", 0, g_margins, 0, 1},
    {4017, 0, 0x4, "ZLD_IDD_DIALOG_COPY", 0, g_copy, 0, 1},
};

HWND Dialog() { return GetActiveWindow(); }

struct Seen {
  std::vector<std::u16string> items;
  LRESULT selection = -2;
  bool newEnabled = true, deleteEnabled = true;
};

void Look(void* arg) {
  auto* s = static_cast<Seen*>(arg);
  HWND dlg = Dialog();
  HWND choice = GetDlgItem(dlg, 2089) ? GetDlgItem(dlg, 2089) : GetDlgItem(dlg, 2314);
  if (!choice) choice = GetDlgItem(dlg, 2948);
  s->items = ListItems(choice, true);
  s->selection = SendMessageW(choice, CB_GETCURSEL, 0, 0);
  if (HWND b = GetDlgItem(dlg, 2091)) s->newEnabled = IsWindowEnabled(b) != FALSE;
  if (HWND b = GetDlgItem(dlg, 2406)) s->deleteEnabled = IsWindowEnabled(b) != FALSE;
}

// Presses a button by its command, as a click would, enabled or not.
struct Press {
  WORD id;
  LRESULT select = -2;  // first selects this entry of 2089 (-2: leaves it)
};
void PressButton(void* arg) {
  auto* p = static_cast<Press*>(arg);
  HWND dlg = Dialog();
  HWND choice = GetDlgItem(dlg, 2089);
  if (p->select != -2) {
    SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(p->select), 0);
    if (p->select >= 0)
      SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(2089, CBN_SELCHANGE), reinterpret_cast<LPARAM>(choice));
  }
  SendMessageW(dlg, WM_COMMAND, MAKEWPARAM(p->id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, p->id)));
}

class Watermarks : public zelt::test::FeatureFixture {
 protected:
  const char* library() const override { return kFmWatermarksLibrary; }
  PageDef* pages(WORD* count) const override {
    *count = static_cast<WORD>(std::size(g_fmWatermarksPages));
    return g_fmWatermarksPages;
  }
  // Entries "WM0" ... of kind 1.
  void seed(int count) {
    for (int i = 0; i < count; ++i) {
      ItemSet(ctx, kFmItemWmKind, 1);
      ItemSetText(ctx, ItemFind(ctx, 951), (u"WM" + std::u16string(1, static_cast<char16_t>(u'A' + i))).c_str());
      UlistSaveWatermarkByIndex(ctx, i);
    }
    ASSERT_EQ(UlistGetWatermarkCount(ctx), count);
  }
  std::u16string nameOfSlot(int n) {
    UlistLoadWatermarkByIndex(ctx, n);
    WCHAR text[64] = {};
    ItemGetTextN(ctx, ItemFind(ctx, 951), text, 64);
    return text;
  }
  INT_PTR run(WORD dialog, std::vector<ui::Action> script) {
    ui::setScript(std::move(script));
    return DlgRunSubDialog(ctx, 4, dialog, nullptr);
  }
  static std::u16string name(int i) { return u"WM" + std::u16string(1, static_cast<char16_t>(u'A' + i)); }
};

// Command 327 writes the current watermark into slot rdmWmID, in every
// library, only when printing is on and the slot is listed; it is the
// module's command whether or not it wrote.
TEST_F(Watermarks, CommandStampWriteFileInEveryLibrary) {
  struct Case {
    const FeatureModule* rows;
    int on;
    int id;
    bool written;
  };
  const Case cases[] = {
      {kFmUiRows, 1, 1, true},        {kFmExclusionRows, 1, 1, true}, {kFmGraphicsRows, 1, 1, true},
      {kFmUiRows, 0, 1, false},       {kFmUiRows, 1, -1, false},      {kFmUiRows, 1, 300, false},
      {kFmExclusionRows, 1, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    seed(3);
    zelt::test::setModuleTable(c.rows, 10);
    DrvContext* other = CtxBuild(printer, printer, nullptr, 0x0300, kKindGeneral, 0, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    ItemSet(other, kFmItemWmKind, 1);
    ItemSetText(other, ItemFind(other, 951), u"Changed");
    ItemSetRaw(other, kFmItemWmOn, static_cast<uint64_t>(c.on));
    ItemSetRaw(other, kFmItemWmId, static_cast<uint64_t>(static_cast<WORD>(static_cast<int16_t>(c.id))));
    CtxDispatchCommand(other, BUILT_IN_FUNC_STAMP_WRITE_FILE);
    EXPECT_EQ(FmWmCommand(other, BUILT_IN_FUNC_STAMP_WRITE_FILE, nullptr), 1);
    EXPECT_EQ(FmWmCommand(other, BUILT_IN_FUNC_STAMP_WRITE_FILE + 1, nullptr), 0);
    CtxFree(other, 5);
    zelt::test::setModuleTable(kFmUiRows, 10);
    EXPECT_EQ(UlistGetWatermarkCount(ctx), 3);
    EXPECT_EQ(nameOfSlot(1), c.written ? u"Changed" : name(1));
  }
}

// The fixed entries 0-4 are never deleted, even by a click the disabled
// button cannot have made; a deleted entry takes the later ones down and
// switches watermark printing off.
TEST_F(Watermarks, DeleteKeepsTheFixedEntriesAndMovesTheRestDown) {
  struct Case {
    LRESULT select;
    int answer;  // 0: the refusal; else the confirmation's answer
    int countAfter;
    LRESULT selectedAfter;
    const char16_t* shownAfter;
  };
  const Case cases[] = {
      {2, 0, 8, 2, u"WMC"}, {-1, 0, 8, -1, nullptr}, {7, IDOK, 7, 0, u"WMA"},
      {5, IDOK, 7, 5, u"WMG"}, {5, IDCANCEL, 8, 5, u"WMF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    seed(8);
    ItemSetRaw(ctx, kFmItemWmOn, 1);
    ItemSet(ctx, kFmItemWmId, 0);
    Seen before, after;
    Press press{kFmCtlWmDelete, c.select};
    {
      zelt::test::ScriptedMessageBoxes boxes(std::vector<int>{c.answer ? c.answer : IDOK});
      run(1003, {ui::call(Look, &before), ui::call(PressButton, &press), ui::call(Look, &after), ui::click(IDCANCEL)});
      ASSERT_EQ(boxes.shown().size(), 1u);
      // The overlay button is shown: the confirmation names overlays too.
      EXPECT_EQ(boxes.shown()[0].text, c.answer ? u"M10029" : u"M10041");
      EXPECT_EQ(boxes.left(), 0u);
    }
    EXPECT_EQ(before.items.size(), 8u);
    EXPECT_EQ(UlistGetWatermarkCount(ctx), c.countAfter);
    EXPECT_EQ(static_cast<int>(after.items.size()), c.countAfter);
    EXPECT_EQ(after.selection, c.selectedAfter);
    if (c.shownAfter) {
      EXPECT_EQ(after.items[static_cast<size_t>(after.selection)], c.shownAfter);
    }
    if (c.countAfter == 7) {
      EXPECT_EQ(nameOfSlot(5), c.select == 5 ? u"WMG" : u"WMF");
    }
  }
}

// With 32 entries the new buttons are disabled and a new entry is refused
// by the handler itself; with 31 one more can be added; a cancelled new
// stamp changes nothing; an edit without a selection opens nothing.
TEST_F(Watermarks, NewEntriesStopAtThirtyTwo) {
  seed(31);
  Seen atStart, afterNew, afterForced;
  Press text{kFmCtlWmNewText};
  Press forced{kFmCtlWmNewImage};
  Press cancelled{kFmCtlWmNewText};
  Press edit{kFmCtlWmEdit, -1};
  run(1003, {ui::call(Look, &atStart),
             // A new text stamp, cancelled: nothing changes.
             ui::call(PressButton, &cancelled), ui::click(IDCANCEL),
             ui::call(PressButton, &text), ui::type(2310, u"Fresh"), ui::click(IDOK), ui::call(Look, &afterNew),
             ui::call(PressButton, &forced), ui::call(PressButton, &edit), ui::call(Look, &afterForced),
             ui::click(IDCANCEL)});
  EXPECT_TRUE(atStart.newEnabled);
  EXPECT_EQ(afterNew.items.size(), 32u);
  EXPECT_EQ(afterNew.items.back(), u"Fresh");
  EXPECT_EQ(afterNew.selection, 31);
  EXPECT_FALSE(afterNew.newEnabled);
  EXPECT_EQ(afterForced.items.size(), 32u);
  EXPECT_EQ(UlistGetWatermarkCount(ctx), 32);
  EXPECT_EQ(nameOfSlot(31), u"Fresh");
}

// The face setting picks the choice's entry; a face no longer installed
// falls back to the default face, then to the first listed; no TrueType
// face at all keeps the face setting and selects nothing.
TEST_F(Watermarks, TheFontChoiceFallsBackStepByStep) {
  struct Case {
    std::vector<zplat::InstalledFont> fonts;
    const char16_t* face;
    std::vector<std::u16string> listed;
    LRESULT selected;
    const char16_t* faceAfter;
  };
  const Case cases[] = {
      {{{u"Arial", 4}, {u"@ZELT Sans", 4}, {u"ZELT Sans", 4}, {u"System", 1}}, u"ZELT Sans", {u"Arial", u"ZELT Sans"}, 1, u"ZELT Sans"},
      {{{u"ZELT Sans", 4}, {u"Arial", 4}}, u"Gone", {u"ZELT Sans", u"Arial"}, 1, u"Arial"},
      {{{u"ZELT Sans", 4}, {u"ZELT Serif", 4}}, u"Gone", {u"ZELT Sans", u"ZELT Serif"}, 0, u"ZELT Sans"},
      {{{u"@ZELT Sans", 4}, {u"System", 1}}, u"Gone", {}, -1, u"Gone"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.listed.size());
    setFonts(c.fonts);
    ItemSetText(ctx, ItemFind(ctx, kFmItemWmFontName), c.face);
    Seen seen;
    run(1022, {ui::call(Look, &seen), ui::click(IDCANCEL)});
    EXPECT_EQ(seen.items, c.listed);
    EXPECT_EQ(seen.selection, c.selected);
    // The dialog was cancelled and set nothing; confirmed, it keeps what the
    // fill chose.
    WCHAR face[64] = {};
    ItemGetTextN(ctx, ItemFind(ctx, kFmItemWmFontName), face, 64);
    EXPECT_EQ(std::u16string(face), c.face);
    run(1022, {ui::click(IDOK)});
    ItemGetTextN(ctx, ItemFind(ctx, kFmItemWmFontName), face, 64);
    EXPECT_EQ(std::u16string(face), c.faceAfter);
  }
}

// The requests the edit page leaves in the change-flag word are consumed by
// the stamp dialog's opening: a new stamp starts with empty texts and the
// dialog's own font; an edited one gets its title.
TEST_F(Watermarks, StampDialogsTakeThePagesRequests) {
  struct Opened {
    WCHAR title[64];
  } opened{};
  // The context's first page binds the controls to their settings: the
  // page opens before its stamp dialogs.
  run(1003, {ui::click(IDCANCEL)});
  ItemSetText(ctx, ItemFind(ctx, 951), u"Old name");
  ItemSetText(ctx, ItemFind(ctx, kFmItemWmFontName), u"Arial");
  CtxAddChangeFlags(ctx, 0x20000000 + 2330);
  run(1022, {ui::call([](void* p) { GetWindowTextW(Dialog(), static_cast<Opened*>(p)->title, 64); }, &opened),
             ui::click(IDOK)});
  EXPECT_EQ(CtxGetChangeFlags(ctx) & 0x20000000, 0u);
  WCHAR text[64] = {};
  ItemGetTextN(ctx, ItemFind(ctx, 951), text, 64);
  EXPECT_EQ(std::u16string(text), u"");
  ItemGetTextN(ctx, ItemFind(ctx, kFmItemWmFontName), text, 64);
  // The dialog's font face is not installed: the choice's fill then falls
  // back to the default face (Arial).
  EXPECT_EQ(std::u16string(text), u"Arial");
  EXPECT_EQ(ItemGet(ctx, kFmItemWmKind, nullptr), 1u);
  CtxAddChangeFlags(ctx, 0x2000000 + 10381);
  run(1022, {ui::call([](void* p) { GetWindowTextW(Dialog(), static_cast<Opened*>(p)->title, 64); }, &opened),
             ui::click(IDCANCEL)});
  EXPECT_EQ(std::u16string(opened.title), u"Edit the text stamp");
  EXPECT_EQ(CtxGetChangeFlags(ctx) & 0x2000000, 0u);
}

// Dialog 1024 without feature bit 6: the corner and crop controls fold to a
// point at 3199, the buttons rise to its top, the unit button to 2664's, and
// the dialog loses the height between 3199 and the old button row.
TEST_F(Watermarks, TheHeaderFooterDialogFoldsItsHiddenRows) {
  struct Rects {
    RECT dialog, anchor, corner, crop, ok, help, unit, units, before;
  } r{};
  auto client = [](HWND dlg, int id) {
    RECT rc{};
    GetWindowRect(GetDlgItem(dlg, id), &rc);
    FmWmScreenToClientRect(dlg, &rc);
    return rc;
  };
  struct Probe {
    Rects* r;
    decltype(client)* f;
  } probe{&r, &client};
  run(1024, {ui::call([](void* p) {
               auto* pr = static_cast<Probe*>(p);
               HWND dlg = Dialog();
               GetWindowRect(dlg, &pr->r->dialog);
               pr->r->anchor = (*pr->f)(dlg, 3199);
               pr->r->corner = (*pr->f)(dlg, 3181);
               pr->r->crop = (*pr->f)(dlg, 3209);
               pr->r->ok = (*pr->f)(dlg, IDOK);
               pr->r->help = (*pr->f)(dlg, 9);
               pr->r->unit = (*pr->f)(dlg, 2505);
               pr->r->units = (*pr->f)(dlg, 2664);
               // The template's OK top and the dialog's height, in pixels.
               pr->r->before = RECT{0, 180, 300, 200};
               MapDialogRect(dlg, &pr->r->before);
             }, &probe),
             ui::click(IDCANCEL)});
  EXPECT_EQ(r.corner.left, r.anchor.left);
  EXPECT_EQ(r.corner.top, r.anchor.top);
  EXPECT_EQ(r.corner.right - r.corner.left, 1);
  EXPECT_EQ(r.crop.bottom - r.crop.top, 1);
  EXPECT_EQ(r.ok.top, r.anchor.top);
  EXPECT_EQ(r.help.top, r.anchor.top);
  EXPECT_EQ(r.ok.left, MulDiv(180, 6, 4));
  EXPECT_EQ(r.unit.top, r.units.top);
  EXPECT_EQ(r.dialog.bottom - r.dialog.top, r.before.bottom - (r.before.top - r.anchor.bottom));
}

// Event 3 for the list's buttons: delete below entry 5 (or without a
// selection) and new with 32 entries are disabled; the rules decide the
// rest, and the module still answers for its buttons.
TEST_F(Watermarks, EventThreeForTheListButtons) {
  HWND choice = CreateWindowExW(0, u"ComboBox", u"", CBS_DROPDOWNLIST, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
  ControlDef controls[2] = {{kSymWmId, 2089, 43}, {0, 2406, 21}};
  controls[0].window = choice;
  PageDef page{1003, 0, 0x4, "P", 0, controls, 0, 2};
  // A button with rules of its own (a feature node) leaves an allowed state
  // to them; one without is answered enabled, else it would keep the code
  // of the last refresh (a delete disabled at entry 2 would stay disabled
  // at entry 5).
  const OptionNode* someNode = MdlFirstNode(ctx);
  ASSERT_NE(someNode, nullptr);
  struct Case {
    int entries;
    LRESULT selection;
    WORD button;
    bool rules;
    uint64_t handled;
    WORD disabledBits;
  };
  const Case cases[] = {
      {8, -1, 2406, false, 1, 4},  {8, 4, 2406, false, 1, 4},  {8, 5, 2406, false, 1, 0},
      {8, 5, 2406, true, 0, 0},    {31, 0, 2091, false, 1, 0}, {31, 0, 2091, true, 0, 0},
      {32, 0, 2092, false, 1, 4},  {32, 0, 2407, true, 1, 4},
  };
  for (const Case& c : cases) {
    SendMessageW(choice, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < c.entries; ++i) SendMessageW(choice, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u"x"));
    SendMessageW(choice, CB_SETCURSEL, static_cast<WPARAM>(c.selection), 0);
    controls[1].controlId = c.button;
    controls[1].node = c.rules ? const_cast<OptionNode*>(someNode) : nullptr;
    // What the last refresh left: disabled.
    controls[1].state = 4;
    ControlStateQuery q{&controls[1], &page, 0};
    EXPECT_EQ(FmWmEvent(ctx, kFmEventControlState, &q, nullptr), 1);
    EXPECT_EQ(q.handled, c.handled) << c.entries << " " << c.selection << " " << c.button;
    if (c.handled) { EXPECT_EQ(controls[1].state & 0xC, c.disabledBits) << c.entries << " " << c.selection << " " << c.button; }
  }
  controls[1].node = nullptr;
  ControlStateQuery other{&controls[0], &page, 0};
  EXPECT_EQ(FmWmEvent(ctx, kFmEventControlState, &other, nullptr), 0);
  DestroyWindow(choice);
}

}  // namespace
