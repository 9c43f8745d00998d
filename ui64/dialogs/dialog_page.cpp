// The page life cycle around the dialog procedure: the sheet page wrapper,
// the once-per-context preparation, the deferred layout and the change
// marks.
#include <cstddef>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <vector>

#include "dialogs/dialog_later.h"
#include "dialogs/dialog_proc.h"
#include "dialogs/symbol_index.h"
#include "features/fm_presets.h"
#include "features/res_libraries.h"
#include "model/model_image.h"
#include "model/model_queries.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "settings/item_states.h"
#include "settings/name_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/data_folders.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemWatermarkOn = 60;          // rdmFuncSelectWaterMark
constexpr WORD kItemWatermarkKind = 117;       // rdmWmKind
constexpr WORD kItemWatermarkId = 118;         // rdmWmID
constexpr WORD kItemUseUserMacro = 176;        // rdmUseUserMacro
constexpr WORD kItemUserPrintMacro = 179;      // rdmUserPrintMacro
constexpr WORD kItemPresetName = 945;          // wdmPresetName
constexpr WORD kItemPresetComment = 946;       // wdmPresetComment
constexpr WORD kItemUiStart = 1009;            // wdmUIStart
constexpr WORD kKindSpin = 23;
constexpr UINT kStringSaveNew = 372, kStringOverwrite = 373;
constexpr DWORD kPresetTextUnits = 1025;

// The sheet's OK grows a third wider to the left, and the preset buttons go
// beside it at Cancel's spacing.
void AddPresetButtons(DrvContext* ctx, HWND page) {
  WorkRecord* w = ctx->work;
  HWND sheet = GetParent(page);
  HWND ok = sheet ? GetDlgItem(sheet, IDOK) : nullptr;
  if (!ok) return;
  RECT r{};
  GetWindowRect(ok, &r);
  MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&r), 2);
  const int width = (r.right - r.left) * 4 / 3, height = r.bottom - r.top;
  const int left = r.right - width;
  MoveWindow(ok, left, r.top, width, height, TRUE);
  RECT c{};
  if (HWND cancel = GetDlgItem(sheet, IDCANCEL)) {
    GetWindowRect(cancel, &c);
    MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&c), 2);
  } else {
    c.left = left + width;
  }
  const int x = 2 * left - c.left;
  WCHAR text[kScratchUnits];
  if ((w->changeFlags & kChangeExtraNew) && (w->changeFlags & kChangeExtraOverwrite)) {
    text[0] = 0;
    ResLoadString(ctx, kStringSaveNew, text, kScratchUnits, 1);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_STYLE)) & ~DWORD(BS_DEFPUSHBUTTON);
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(ok, GWL_EXSTYLE));
    HWND extra = CreateWindowExW(exStyle, u"BUTTON", text, style, x, r.top, width, height, sheet,
                                 reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kCmdSaveNewPreset)),
                                 ResLoadLanguageDll(ctx), nullptr);
    if (extra) {
      SetWindowLongPtrW(extra, GWLP_WNDPROC, GetWindowLongPtrW(ok, GWLP_WNDPROC));
      SetWindowLongPtrW(extra, GWLP_USERDATA, GetWindowLongPtrW(ok, GWLP_USERDATA));
      SendMessageW(extra, WM_SETFONT, static_cast<WPARAM>(SendMessageW(ok, WM_GETFONT, 0, 0)), FALSE);
    }
    w->changeFlags &= ~kChangeExtraNew;
  }
  if (w->changeFlags & kChangeExtraNew) {
    text[0] = 0;
    ResLoadString(ctx, kStringSaveNew, text, kScratchUnits, 1);
    SetWindowTextW(ok, text);
    SetWindowLongPtrW(ok, GWLP_ID, kCmdSaveNewPreset);
    w->changeFlags &= ~kChangeExtraNew;
  } else if (w->changeFlags & kChangeExtraOverwrite) {
    text[0] = 0;
    ResLoadString(ctx, kStringOverwrite, text, kScratchUnits, 1);
    SetWindowTextW(ok, text);
    SetWindowLongPtrW(ok, GWLP_ID, kCmdOverwritePreset);
    w->changeFlags &= ~kChangeExtraOverwrite;
  }
  w->changeFlags |= kChangeSavePending;
}

// What the binding found for a model image, so that the image's next
// context (a cold sheet builds one) finds it again without indexing the
// item table and the image's nodes. Kept by the image's generation, which
// no other image ever has, so the nodes it names are the image's own while
// a context holds the image. It is applied to a context only while every
// one of the context's item symbols is the one it was made from (the first
// item carrying a symbol is then the same row) and each control's symbol
// and node key are the ones it recorded; any other control is looked up
// again, and a context whose items differ makes a new one. Item rows are
// kept as positions, never as pointers: every context has its own rows.
struct BoundControl {
  // The control's first eight bytes as it came to its first binding (its
  // alternate id unset, as a context's copy comes) where it may be taken
  // whole: its key is its symbol, its item a row or none, and it is no spin
  // (whose key may be its partner's). Read only where `run` says so; its
  // symbol, id and kind (HeadOf) tell a control equal but for its alternate
  // id.
  uint64_t taken;
  // The node and the row's byte offset, laid out as a control's node and
  // item: a control taken whole gets both with one add of the rows' base
  // (at `base` bytes into the binding's pair of bases), or of nothing for
  // no item.
  const OptionNode* node;
  uint64_t itemBytes;
  uint64_t base;
  WORD symbol;      // the control's symbol when bound
  WORD key;         // the node's feature key
  WORD slot;        // row + 1 of the first item carrying the symbol, kNoItem, 0 look it up
  WORD row;         // slot, 0 for kNoItem: what a control taken whole gets
  WORD alternate;   // the alternate id a control equal to `taken` ends with
  // How many controls from this one on have `taken` recorded: a later
  // context's control is compared with it only within such a run, so no
  // value of its bytes can pass for an entry that has none.
  WORD run;
};
// No item carries the symbol and its symbol row names none.
constexpr WORD kNoItem = 0xFFFF;
// A control's first eight bytes: symbol, control id, kind, alternate id.
// The alternate id is the binding's own doing and is left out.
static_assert(offsetof(ControlDef, symbol) == 0 && offsetof(ControlDef, controlId) == 2 &&
              offsetof(ControlDef, kind) == 4 && offsetof(ControlDef, alternateId) == 6);
constexpr uint64_t kHeadMask = 0x0000FFFFFFFFFFFF;
uint64_t BytesOf(const ControlDef& c) {
  uint64_t bytes;
  std::memcpy(&bytes, &c, sizeof bytes);
  return bytes;
}
uint64_t HeadOf(const ControlDef& c) { return BytesOf(c) & kHeadMask; }
// A control's node and item, and the plan's node and row offset, as one
// pair: the rows' base is added to the second.
using NodeAndItem = uint64_t __attribute__((vector_size(16)));
static_assert(offsetof(ControlDef, item) == offsetof(ControlDef, node) + 8 &&
              offsetof(BoundControl, itemBytes) == offsetof(BoundControl, node) + 8 &&
              sizeof(const OptionNode*) == 8 && sizeof(ContextItem*) == 8);
struct BindPlan {
  uint64_t generation = 0;
  // Every item row's whole symbol word: one compare a row, from memory.
  std::vector<uint64_t> itemSymbols;
  std::vector<ItemsBySymbol::First> firsts;
  std::vector<BoundControl> controls;  // every page's controls, in page order
};

std::mutex g_planLock;
// A few images at a time: the sheets of a process use one or two.
std::shared_ptr<const BindPlan> g_plans[4];
size_t g_nextPlan = 0;

size_t controlTotal(DrvContext* ctx) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  size_t n = 0;
  for (WORD p = 0; pages && p < ctx->pages->count; ++p)
    if (pages[p].controls && pages[p].controlCount > 0) n += static_cast<size_t>(pages[p].controlCount);
  return n;
}

// The plan made for the context's image and item symbols, or NULL.
std::shared_ptr<const BindPlan> FindPlan(DrvContext* ctx, uint64_t generation) {
  if (!generation || !ctx->items || ctx->symbols != NameSymbolTable()) return nullptr;
  std::shared_ptr<const BindPlan> found;
  {
    std::lock_guard<std::mutex> guard(g_planLock);
    for (const auto& plan : g_plans)
      if (plan && plan->generation == generation) found = plan;
  }
  if (!found || found->itemSymbols.size() != ctx->items->count || found->controls.size() != controlTotal(ctx))
    return nullptr;
  const auto* rows = TableRows<ContextItem>(ctx->items);
  const uint64_t* symbols = found->itemSymbols.data();
  // Every symbol: one differing anywhere may move a symbol's first item.
  // Four rows a step, each into its own word: the two thousand rows are
  // compared on every cold sheet.
  const size_t n = found->itemSymbols.size();
  uint64_t d0 = 0, d1 = 0, d2 = 0, d3 = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    d0 |= rows[i].symbol ^ symbols[i];
    d1 |= rows[i + 1].symbol ^ symbols[i + 1];
    d2 |= rows[i + 2].symbol ^ symbols[i + 2];
    d3 |= rows[i + 3].symbol ^ symbols[i + 3];
  }
  for (; i < n; ++i) d0 |= rows[i].symbol ^ symbols[i];
  return (d0 | d1 | d2 | d3) ? nullptr : found;
}

void KeepPlan(std::shared_ptr<const BindPlan> plan) {
  std::lock_guard<std::mutex> guard(g_planLock);
  for (auto& kept : g_plans)
    if (kept && kept->generation == plan->generation) {
      kept = std::move(plan);
      return;
    }
  g_plans[g_nextPlan] = std::move(plan);
  g_nextPlan = (g_nextPlan + 1) % std::size(g_plans);
}

// Binds every control of every page to its setting and option node. The
// setting is the one ItemFindByControl gives (the first item carrying the
// symbol, else the item the first symbol row names) and the node the one
// ItemGetOptionNode gives (the first node of the feature key): both come
// from an index made once, first match kept, for the page table's 1,449
// controls, or from the plan of the image where it holds.
void BindControls(DrvContext* ctx, ItemsBySymbol& items, const BindPlan* plan, BindPlan* made) {
  auto* pages = TableRows<PageDef>(ctx->pages);
  const WORD count = ctx->pages ? ctx->pages->count : 0;
  auto* rows = TableRows<ContextItem>(ctx->items);
  const bool image = ctx->image != nullptr;
  std::unique_ptr<FirstByKey<const OptionNode>> nodes;
  auto nodeOf = [&](WORD key) -> OptionNode* {
    if (!nodes) {
      nodes = std::make_unique<FirstByKey<const OptionNode>>(256);
      for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n)) nodes->addFirst(MdlNodeFeatureKey(n), n);
    }
    return const_cast<OptionNode*>(nodes->find(key));
  };
  // A control the plan does not answer for (or every control, without one).
  auto bindOne = [&](PageDef* page, ControlDef* c, const BoundControl* was) {
    if (was && was->symbol != c->symbol) was = nullptr;
    c->item = was && was->slot == kNoItem ? nullptr : was && was->slot ? &rows[was->slot - 1] : items.find(c->symbol);
    c->node = nullptr;
    WORD key = c->symbol;
    if (image) {
      if (c->kind == kKindSpin && c->linkedId) {
        const ControlDef* linked = CtxFindControlByDlgId(ctx, page, c->linkedId);
        if (linked) key = linked->symbol;
      }
      c->node = was && was->key == key ? const_cast<OptionNode*>(was->node) : nodeOf(key);
    }
    if (made) {
      // Only a first carrier is kept as a row, and no item only where the
      // symbol rows alone say so: the others come from the item
      // identifiers, which the plan does not check.
      WORD slot = 0;
      if (c->item && c->symbol && static_cast<WORD>(c->item->symbol) == c->symbol)
        slot = static_cast<WORD>(c->item - rows + 1);
      else if (!c->item && items.answersNoneByTheRows(c->symbol))
        slot = kNoItem;
      const bool whole = slot != 0 && key == c->symbol && c->kind != kKindSpin;
      const bool row = whole && slot != kNoItem;
      BoundControl b{};
      b.taken = whole ? BytesOf(*c) : 0;
      b.node = c->node;
      b.itemBytes = row ? uint64_t{slot - 1u} * sizeof(ContextItem) : 0;
      b.base = row ? sizeof(NodeAndItem) : 0;
      b.symbol = c->symbol;
      b.key = key;
      b.slot = slot;
      b.row = WORD(slot == kNoItem ? 0 : slot);
      b.alternate = c->alternateId ? c->alternateId : c->controlId;
      b.run = whole ? 1 : 0;
      made->controls.push_back(b);
    }
    if (c->alternateId == 0) c->alternateId = c->controlId;
  };
  // What a taken control's recorded node and row offset are added to: for
  // no item, and for a row.
  const NodeAndItem bases[2] = {{0, 0}, {0, reinterpret_cast<uintptr_t>(rows)}};
  size_t at = 0;
  for (WORD p = 0; p < count; ++p) {
    PageDef* page = &pages[p];
    ControlDef* const controls = page->controls;
    const int n = controls ? page->controlCount : 0;
    if (n <= 0) continue;
    if (!plan) {
      for (int i = 0; i < n; ++i) bindOne(page, &controls[i], nullptr);
      continue;
    }
    const BoundControl* was = plan->controls.data() + at;
    at += static_cast<size_t>(n);
    // A plan is made and found only for a context with a model image, so a
    // control taken whole gets the node the plan names. A control equal in
    // its first eight bytes to the one the plan was made from gets the row,
    // node and alternate id recorded; one equal but for its alternate id
    // gets the row and node and keeps its alternate id; any other goes the
    // long way with what the plan knows.
    auto other = [&](ControlDef* c, const BoundControl* w) {
      if (!w->run || HeadOf(*c) != (w->taken & kHeadMask)) {
        bindOne(page, c, w);
        return;
      }
      c->item = w->row ? rows + (w->row - 1) : nullptr;
      c->node = const_cast<OptionNode*>(w->node);
      if (c->alternateId == 0) c->alternateId = c->controlId;
    };
    ControlDef *c = controls, *const end = controls + n;
    while (c != end) {
      // The runs are counted over the plan's controls: one never reaches
      // past this page's end, whatever the pages' lengths.
      const size_t left = static_cast<size_t>(end - c);
      ControlDef* const stop = c + (was->run < left ? was->run : left);
      for (; c != stop; ++c, ++was) {
        if (BytesOf(*c) != was->taken) {
          other(c, was);
          continue;
        }
        NodeAndItem pair;
        std::memcpy(&pair, &was->node, sizeof pair);
        pair += *reinterpret_cast<const NodeAndItem*>(reinterpret_cast<const char*>(bases) + was->base);
        std::memcpy(&c->node, &pair, sizeof pair);
        c->alternateId = was->alternate;
      }
      if (c == end) break;
      other(c, was);
      ++c;
      ++was;
    }
  }
}

// The applied preset's name and comment from the per-printer ini, each cut
// to its setting's size: the ini is written by others and may hold more.
void LoadPresetTexts(DrvContext* ctx) {
  const int idx = FmPresetGetNumber(ctx);
  if (idx < 0) return;
  // On the stack: a zeroed block from the heap cost more than the two reads.
  WCHAR text[kPresetTextUnits + 1];
  text[kPresetTextUnits] = 0;
  const WCHAR* section = UlistGetSection(ctx);
  const struct {
    const char16_t* suffix;
    WORD item;
  } keys[2] = {{u"Name", kItemPresetName}, {u"Comment", kItemPresetComment}};
  for (const auto& k : keys) {
    // "PresetList" idx suffix; idx is 0 to 15.
    WCHAR key[40] = u"PresetList";
    int n = 10;
    if (idx >= 10) key[n++] = u'1';
    key[n++] = static_cast<WCHAR>(u'0' + idx % 10);
    for (const char16_t* c = k.suffix; *c;) key[n++] = *c++;
    key[n] = 0;
    text[0] = 0;
    ProfGetString(section, key, u"", text, kPresetTextUnits, ctx->work->iniPath);
    ItemSetText(ctx, ItemFind(ctx, k.item), text);
  }
}

}  // namespace

int DlgNextMarkedRow(DrvContext* ctx, int from) {
  if (!ctx || !ctx->items || from < 0) return -1;
  const auto* rows = TableRows<ContextItem>(ctx->items);
  const int count = ctx->items->count;
  int i = from;
  // Marks are few among the 2,034 rows and every refresh looks for them
  // several times: eight rows are tested at once until one of them has one.
  for (; i + 8 <= count; i += 8) {
    const ContextItem* r = rows + i;
    if ((r[0].state | r[1].state | r[2].state | r[3].state | r[4].state | r[5].state | r[6].state | r[7].state) &
        kItemStateChangeMask)
      break;
  }
  for (; i < count; ++i)
    if (rows[i].state & kItemStateChangeMask) return i;
  return -1;
}

int DlgAnyItemMarked(DrvContext* ctx) { return DlgNextMarkedRow(ctx, 0) >= 0 ? 1 : 0; }

// Every row is cleared: one read-modify-write a row costs less than looking
// for the few that have a mark first.
void DlgClearItemMarks(DrvContext* ctx) { CtxClearItemChangeStates(ctx); }

int DlgInitPageOnce(DrvContext* ctx, PageDef* page) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* w = ctx->work;
  ContextItem* uiStart = nullptr;
  if (ItemGetRaw(ctx, kItemUiStart, &uiStart) == 0 && uiStart) {
    ItemSetRaw(ctx, kItemUiStart, 1);
    uiStart->state &= ~kItemStateChangeMask;
  }
  if (!w->chapterTable || !w->chapterLoaded) {
    // One fixed capacity whatever wdmChapterMax says: the walks stop at it.
    // A table another caller made first still needs the settings loaded.
    if (!w->chapterTable) {
      w->chapterTable = FmChapAllocTable(kChapterEntries);
      w->chapterCapacity = w->chapterTable ? kChapterEntries : 0;
    }
    UlistLoadModuleIniSettings(ctx);
  }
  if (!page) page = ctx->pages && ctx->pages->count ? TableRows<PageDef>(ctx->pages) : nullptr;
  if (page && page->controls) {
    for (int i = 0; i < page->controlCount; ++i)
      if (page->controls[i].node) return page->controlCount;
  }
  {
    // The flag tables and the binding ask for the settings of the same
    // controls: one index serves both (the tables change symbols of
    // controls, never of settings).
    const uint64_t generation = ctx->image ? MdlImageGeneration(ctx->image) : 0;
    const std::shared_ptr<const BindPlan> plan = FindPlan(ctx, generation);
    ItemsBySymbol items(ctx, plan ? plan->firsts.data() : nullptr, plan ? plan->firsts.size() : 0);
    DlgInitFlagTables(ctx, items);
    std::shared_ptr<BindPlan> made;
    if (!plan && generation && ctx->items && ctx->symbols == NameSymbolTable() && !items.asksTheItems()) {
      made = std::make_shared<BindPlan>();
      made->generation = generation;
      const auto* rows = TableRows<ContextItem>(ctx->items);
      made->itemSymbols.reserve(ctx->items->count);
      for (WORD i = 0; i < ctx->items->count; ++i) made->itemSymbols.push_back(rows[i].symbol);
      made->firsts = items.firsts();
      made->controls.reserve(controlTotal(ctx));
    }
    BindControls(ctx, items, plan.get(), made.get());
    if (made) {
      // Each entry with `taken` counts how many in a row, itself first, have
      // one, across page ends: the binding cuts a run at its page's end.
      auto& kept = made->controls;
      for (size_t i = kept.size(); i-- > 1;)
        if (kept[i - 1].run && kept[i].run && kept[i].run < 0xFFFF) kept[i - 1].run = WORD(kept[i].run + 1);
      KeepPlan(std::move(made));
    }
  }
  CtxAddChangeFlags(ctx, 0);
  {
    // Each custom size is a section of the per-printer ini, loaded under
    // the settings mutex: one take for all of them (the loads' own takes
    // nest inside it) and one read pass, so the folders and the file are
    // found once rather than once per size.
    SysReadPass pass;
    SysAcquireSettingsMutex(ctx);
    UlistLoadCustomSizes(ctx);
    SysReleaseSettingsMutex(ctx);
    // The preset texts come from the same ini: in the same pass the file is
    // found and its status taken once for both. The cursors and brushes,
    // made after them before, read no setting. A save that died after its
    // rename is finished first, so the sheet's names and files agree.
    UlistRepairPendingPresetSave(ctx);
    LoadPresetTexts(ctx);
  }

  HMODULE library = ResLoadLanguageDll(ctx);
  if (!w->cursors[0] && library) w->cursors[0] = LoadCursorW(library, MAKEINTRESOURCEW(8000));
  if (!w->cursors[1] && library) w->cursors[1] = LoadCursorW(library, MAKEINTRESOURCEW(8001));
  w->cursorSlot = nullptr;
  w->buttonFace = GetSysColor(COLOR_BTNFACE);
  // A context without a model image binds no node and comes here again:
  // the brushes are made once and deleted with the context.
  if (!w->gdiObjects[0]) w->gdiObjects[0] = CreateSolidBrush(w->buttonFace);
  if (!w->gdiObjects[1]) w->gdiObjects[1] = CreateSolidBrush(0x00FFFFFF);

  const uint64_t wmId = ItemGetRaw(ctx, kItemWatermarkId, nullptr);
  if (ItemGetRaw(ctx, kItemWatermarkOn, nullptr) && wmId < static_cast<uint64_t>(UlistGetWatermarkCount(ctx))) {
    const uint64_t kind = ItemGetRaw(ctx, kItemWatermarkKind, nullptr);
    if (kind >= 1 && kind <= 3) {
      UlistLoadWatermarkByIndex(ctx, static_cast<int>(wmId));
      ItemSetRaw(ctx, kItemWatermarkId, wmId);
    }
  } else {
    ItemSetRaw(ctx, kItemWatermarkOn, 0);
    ItemSetRaw(ctx, kItemWatermarkId, 0);
  }
  if (ItemGetRaw(ctx, kItemUseUserMacro, nullptr) == 1)
    UlistLoadQualityByIndex(ctx, static_cast<int>(ItemGetRaw(ctx, kItemUserPrintMacro, nullptr)) - 32);

  w->dirty = 0;
  DlgClearItemMarks(ctx);
  return CtxPushSnapshot(ctx);
}

void DlgLayoutPage(DrvContext* ctx, HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  const int w = client.right - 3, h = client.bottom - 3;
  int maxX = w, maxY = h;
  // The children as the first walk meets them. Until a window moves or
  // shows, nothing can add, remove or reorder them, so the later walks read
  // this list in place of asking the window system again. The walk sends
  // nothing, so the page stays where it is: their rectangles are taken to
  // its client area by one mapping of them all, not one per child.
  constexpr size_t kUsualChildren = 64;
  std::vector<HWND> children;
  std::vector<RECT> rects;
  children.reserve(kUsualChildren);
  rects.reserve(kUsualChildren);
  for (HWND c = GetTopWindow(window); c; c = GetWindow(c, GW_HWNDNEXT)) {
    children.push_back(c);
    RECT r{};
    GetWindowRect(c, &r);
    rects.push_back(r);
  }
  if (!rects.empty())
    MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(rects.data()), static_cast<UINT>(rects.size() * 2));
  for (const RECT& r : rects) {
    if (r.right > maxX) maxX = r.right;
    if (r.bottom > maxY) maxY = r.bottom;
  }
  bool listed = true;
  if (maxX > w || maxY > h) {
    // Shrink only: a page never grows past its template.
    for (HWND c = GetTopWindow(window); c; c = GetWindow(c, GW_HWNDNEXT)) {
      RECT r{};
      GetWindowRect(c, &r);
      MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
      const int left = MulDiv(r.left, w, maxX), right = MulDiv(r.right, w, maxX);
      const int top = MulDiv(r.top, h, maxY), bottom = MulDiv(r.bottom, h, maxY);
      MoveWindow(c, left, top, right - left, bottom - top, TRUE);
    }
    listed = false;
  }
  // The page's controls come in the order of its children, so each child is
  // first compared with the control after the last one matched; any other
  // child is looked for among the controls of every page, as before.
  PageDef* page = ctx ? CtxFindPageByWindow(ctx, window) : nullptr;
  const int controlCount = page && page->controls ? page->controlCount : 0;
  int next = 0;
  size_t k = 0;
  for (HWND c = listed ? (children.empty() ? nullptr : children[0]) : GetTopWindow(window); c;) {
    bool control = false;
    if (next < controlCount && page->controls[next].window == c) {
      control = true;
      ++next;
    } else {
      control = CtxFindControlByHwnd(ctx, nullptr, c) != nullptr;
    }
    if (!control) {
      ShowWindow(c, SW_SHOW);
      listed = false;
    }
    if (listed) {
      c = ++k < children.size() ? children[k] : nullptr;
    } else {
      c = GetWindow(c, GW_HWNDNEXT);
    }
  }
  EnableWindow(window, TRUE);
  if (!ctx || !ctx->work) return;
  ctx->work->layoutPending = 0;
  DlgClearMarksAndRefreshPage(ctx, CtxFindPageByWindow(ctx, window), 1);
}

INT_PTR CALLBACK DlgSheetPageProc(HWND window, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_INITDIALOG) return DlgProc(window, msg, wParam, lParam);
  const auto* record = reinterpret_cast<const PROPSHEETPAGEW*>(lParam);
  auto* ctx = record ? reinterpret_cast<DrvContext*>(record->lParam) : nullptr;
  if (ctx && ctx->work) {
    ctx->currentPage = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(record->pszTemplate));
    if (ctx->work->changeFlags > 0x3FFFFFFF) AddPresetButtons(ctx, window);
  }
  // Hidden until the deferred layout has placed them.
  for (HWND c = GetWindow(window, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) ShowWindow(c, SW_HIDE);
  return DlgProc(window, WM_INITDIALOG, wParam, reinterpret_cast<LPARAM>(ctx));
}
