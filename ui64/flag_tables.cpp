// The one-time completion of a context's page and item tables.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "control_kinds.h"
#include "dialogs/symbol_index.h"
#include "model/what_if.h"
#include "settings/context.h"
#include "settings/item.h"
#include "settings/page_lookup.h"

namespace {

constexpr uint64_t kClassesPaper = 0x10000 | 0x20000 | 0x1000000;
constexpr uint64_t kLength = 0x80000000;
constexpr uint64_t kSignedLength = 0xC0000000;

// rdmPresetNo's values: stored -1 (no preset) to 15, value ids 118 to 134.
const ItemValueEntry kPresetList[18] = {
    {-1, 118, 0}, {0, 119, 0},  {1, 120, 0},  {2, 121, 0},  {3, 122, 0},  {4, 123, 0},
    {5, 124, 0},  {6, 125, 0},  {7, 126, 0},  {8, 127, 0},  {9, 128, 0},  {10, 129, 0},
    {11, 130, 0}, {12, 131, 0}, {13, 132, 0}, {14, 133, 0}, {15, 134, 0}, {0, 0, 0},
};

// Pages by id, the first of each id as CtxFindPage answers: the
// preparation asks for some fifty controls by page and id, and a walk of the
// page table for each cost more than the rest of their lookups. Ids outside
// the two ranges the page table uses are asked of CtxFindPage.
class PagesById {
 public:
  explicit PagesById(DrvContext* ctx) : ctx_(ctx) {
    auto* pages = TableRows<PageDef>(ctx->pages);
    for (WORD i = 0; pages && i < ctx->pages->count; ++i)
      if (const int at = slotOf(pages[i].pageId); at >= 0 && !byId_[at]) byId_[at] = &pages[i];
  }
  PageDef* find(WORD pageId) const {
    const int at = slotOf(pageId);
    return at >= 0 ? byId_[at] : CtxFindPage(ctx_, pageId);
  }
  ControlDef* control(WORD pageId, WORD controlId) const {
    PageDef* page = find(pageId);
    return page ? CtxFindControlByDlgId(ctx_, page, controlId) : nullptr;
  }

 private:
  static int slotOf(WORD id) {
    if (id >= 1000 && id < 1100) return id - 1000;
    if (id >= 4000 && id < 4100) return id - 4000 + 100;
    return -1;
  }
  DrvContext* ctx_;
  PageDef* byId_[200] = {};
};

ContextItem* settingOf(ItemsBySymbol& bySymbol, ControlDef* c) {
  if (!c) return nullptr;
  return c->item ? c->item : bySymbol.find(c->symbol);
}

// For each of six dialog ids (0 none), the setting of the first control
// of that id, on any page, that has one, from `controls`: every control of
// those ids in table order.
void firstSettingsOfIds(ItemsBySymbol& bySymbol, const std::vector<ControlDef*>& controls, const WORD (&ids)[6],
                        ContextItem* (&found)[6]) {
  for (ControlDef* c : controls)
    for (int i = 0; i < 6; ++i)
      if (!found[i] && ids[i] && c->controlId == ids[i]) found[i] = settingOf(bySymbol, c);
}

// Storage shared by two settings: the second reads and writes the first's.
void shareStorage(ContextItem* from, ContextItem* to, bool descriptor) {
  if (!from || !to) return;
  if (descriptor) to->descriptor = from->descriptor;
  to->offset = from->offset;
}

// Control flags by control id on every page: `replace` sets the word,
// otherwise the bits are added. No id is in two rows that replace, and no
// id that a row replaces is in another row, so the rows' order is free.
struct FlagRow {
  WORD controlId;
  DWORD bits;
  bool replace;
};
// clang-format off
constexpr FlagRow kFlagRows[] = {
    {2032, 0x100000, true}, {2041, 0x100000, true}, {2100, 0x10000, true}, {2102, 0x20000, true},
    {2895, 0x1000000, true},
    {2038, kCtlPresetSave, false}, {2080, kCtlPresetSave, false}, {2097, kCtlPresetSave, false},
    {2115, kCtlPresetSave, false}, {2715, kCtlPresetSave, false}, {2923, kCtlPresetSave, false},
    {3115, kCtlPresetSave, false},
    {2263, kCtlNoArrowStep, false}, {2266, kCtlNoArrowStep, false}, {2269, kCtlNoArrowStep, false},
    {2272, kCtlNoArrowStep, false}, {2274, kCtlNoArrowStep, false}, {2276, kCtlNoArrowStep, false},
    {2322, kCtlNoArrowStep, false}, {2325, kCtlNoArrowStep, false}, {2328, kCtlNoArrowStep, false},
    {2344, kCtlNoArrowStep, false}, {2419, kCtlNoArrowStep, false}, {2421, kCtlNoArrowStep, false},
    {2470, kCtlNoArrowStep, false}, {2602, kCtlNoArrowStep, false}, {2649, kCtlNoArrowStep, false},
    {2935, kCtlNoArrowStep, false}, {2953, kCtlNoArrowStep, false}, {2956, kCtlNoArrowStep, false},
    {2965, kCtlNoArrowStep, false}, {3031, kCtlNoArrowStep, false}, {3034, kCtlNoArrowStep, false},
    {3037, kCtlNoArrowStep, false},
    {2341, kCtlFileNameEdit, false}, {2586, kCtlFileNameEdit, false},
    {2243, kCtlKeepBlanks, false}, {2423, kCtlKeepBlanks, false}, {2532, kCtlKeepBlanks, false},
    {2988, kCtlKeepBlanks, false}, {2996, kCtlKeepBlanks, false}, {2999, kCtlKeepBlanks, false},
    {3003, kCtlKeepBlanks, false}, {3006, kCtlKeepBlanks, false}, {3058, kCtlKeepBlanks, false},
    {3059, kCtlKeepBlanks, false}, {3107, kCtlKeepBlanks, false},
};
// clang-format on
// The ids the kind marks name: a list of a kind (47) that shows value
// pictures, and lists and choices (kinds 42-49) that a rule does not
// re-initialise.
constexpr WORD kValuePictureIds[] = {2085, 2087, 2100, 2102, 2895, 2941, 2457};
constexpr WORD kNoRuleReinitIds[] = {2164, 2036, 2078, 2095, 2921, 3112, 2109, 2713, 2134, 2384};
// The page preview, whose every copy reads the converted preview record.
constexpr WORD kPreviewId = 2039;

// The lowest and highest id the walk asks about: most controls fall outside
// and are passed over without a look at the index.
constexpr WORD kIndexLow = 2032, kIndexHigh = 3115;

// What the walk does to a control, by its id, made once at compile time:
// over a thousand controls fall between the lowest and highest id, and a
// look at each list for each control cost more than the rest of the
// preparation's flag work.
struct FlagById {
  DWORD bits = 0;
  bool replace = false;
  bool row = false;            // a row of kFlagRows names the id
  bool valuePictures = false;  // when the control is of kind 47
  bool noRuleReinit = false;   // when the control is of kinds 42-49
  bool preview = false;
  bool any = false;
};
struct FlagIndex {
  FlagById at[kIndexHigh - kIndexLow + 1];
};
constexpr FlagIndex makeFlagIndex() {
  FlagIndex index{};
  for (const FlagRow& row : kFlagRows) {
    FlagById& e = index.at[row.controlId - kIndexLow];
    // As the rows apply in order: a replacement sets the word, an addition
    // joins what came before.
    e.bits = row.replace ? row.bits : (e.bits | row.bits);
    e.replace = e.replace || row.replace;
    e.row = e.any = true;
  }
  for (WORD id : kValuePictureIds) index.at[id - kIndexLow].valuePictures = index.at[id - kIndexLow].any = true;
  for (WORD id : kNoRuleReinitIds) index.at[id - kIndexLow].noRuleReinit = index.at[id - kIndexLow].any = true;
  index.at[kPreviewId - kIndexLow].preview = index.at[kPreviewId - kIndexLow].any = true;
  return index;
}
constexpr FlagIndex kFlagIndex = makeFlagIndex();
// The ids of the index that ask for anything, one bit each: the walk tests
// a bit, and looks at the index only for the few dozen ids set.
constexpr size_t kAskedWords = (kIndexHigh - kIndexLow) / 64 + 1;
struct AskedBits {
  uint64_t words[kAskedWords];
};
constexpr AskedBits makeAskedBits() {
  AskedBits bits{};
  for (size_t at = 0; at <= size_t(kIndexHigh - kIndexLow); ++at)
    if (kFlagIndex.at[at].any) bits.words[at / 64] |= uint64_t{1} << (at % 64);
  return bits;
}
constexpr AskedBits kAskedBits = makeAskedBits();

// The flags of every control in one walk: the rows above, then the marks
// that depend on a control's kind and page. The same walk keeps what the
// later steps look for among all controls, each a walk of its own before:
// the page previews and the controls of the colour sample's ids
// (`sampleIds`, 0 none), in table order.
struct Walked {
  std::vector<ControlDef*> previews;
  std::vector<ControlDef*> sampleControls;
};
void setControlFlags(DrvContext* ctx, const WORD (&sampleIds)[6], Walked& walked) {
  // The sample's ids join the asked bits and have bits of their own; one
  // outside the index's range (none on our pages) is looked for among the
  // other controls, in a walk of its own.
  AskedBits asked = kAskedBits;
  AskedBits sampled{};
  bool sampleOutside = false;
  for (WORD id : sampleIds) {
    if (!id) continue;
    if (const unsigned at = unsigned(id) - kIndexLow; at <= unsigned(kIndexHigh - kIndexLow)) {
      asked.words[at / 64] |= uint64_t{1} << (at % 64);
      sampled.words[at / 64] |= uint64_t{1} << (at % 64);
    } else {
      sampleOutside = true;
    }
  }
  auto isSampleOutside = [&](WORD id) {
    for (WORD s : sampleIds)
      if (s && s == id) return true;
    return false;
  };
  // An asked control: its flags, marks and the lists it joins.
  auto take = [&](ControlDef* c, unsigned at) {
    if (const FlagById& e = kFlagIndex.at[at]; e.any) {
      if (e.row) c->flags = e.replace ? e.bits : (c->flags | e.bits);
      if (e.valuePictures && c->kind == 47) c->flags |= kCtlValuePictures;
      if (e.noRuleReinit && c->kind >= 42 && c->kind <= 49) c->flags |= kCtlNoRuleReinit;
      if (e.preview) walked.previews.push_back(c);
    }
    if ((sampled.words[at / 64] >> (at % 64)) & 1) walked.sampleControls.push_back(c);
  };
  auto* pages = TableRows<PageDef>(ctx->pages);
  const WORD pageCount = pages ? ctx->pages->count : 0;
  for (WORD p = 0; p < pageCount; ++p) {
    ControlDef* const controls = pages[p].controls;
    const int n = controls ? pages[p].controlCount : 0;
    // Most controls fall outside the index or have no bit: a pointer walk
    // passes each with a load, a compare and at most a bit test.
    ControlDef* const end = controls + n;
    if (!sampleOutside) {
      for (ControlDef* c = controls; c != end; ++c) {
        const unsigned at = unsigned(c->controlId) - kIndexLow;
        if (at <= unsigned(kIndexHigh - kIndexLow) && ((asked.words[at / 64] >> (at % 64)) & 1)) take(c, at);
      }
    } else {
      for (ControlDef* c = controls; c != end; ++c) {
        const WORD id = c->controlId;
        const unsigned at = unsigned(id) - kIndexLow;
        if (at > unsigned(kIndexHigh - kIndexLow)) {
          if (isSampleOutside(id)) walked.sampleControls.push_back(c);
          continue;
        }
        if ((asked.words[at / 64] >> (at % 64)) & 1) take(c, at);
      }
    }
    if (pages[p].pageId == 4031)
      for (int j = 0; j < n; ++j)
        if (controls[j].lockStringId) controls[j].marks |= kCtlMarkLockIcon;
  }
}

// The static record of a control's kind data (the context's copy may
// already point at a converted one).
const void* staticKindData(DrvContext*, WORD pageId, WORD controlId) {
  WORD count = 0;
  const PageDef* pages = PageStaticTable(&count);
  for (WORD i = 0; pages && i < count; ++i) {
    if (pages[i].pageId != pageId) continue;
    for (SHORT j = 0; pages[i].controls && j < pages[i].controlCount; ++j)
      if (pages[i].controls[j].controlId == controlId) return pages[i].controls[j].kindData;
  }
  return nullptr;
}

}  // namespace

void DlgInitFlagTables(DrvContext* ctx) {
  if (!ctx || !ctx->items || !ctx->pages) return;
  ItemsBySymbol bySymbol(ctx);
  DlgInitFlagTables(ctx, bySymbol);
}

void DlgInitFlagTables(DrvContext* ctx, ItemsBySymbol& bySymbol) {
  if (!ctx || !ctx->items || !ctx->pages) return;
  // The tables below share settings' storage and value lists: an answer
  // kept on the old layout no longer holds.
  RuleForgetWhatIfKept(ctx);
  // 1. Attribute words: change classes and length marks.
  auto* items = TableRows<ContextItem>(ctx->items);
  // The count is read once: the writes could otherwise be taken to move it.
  // Four rows a step: the stores are two thousand, one word each.
  ContextItem* const itemsEnd = items ? items + ctx->items->count : nullptr;
  ContextItem* row = items;
  for (; itemsEnd - row >= 4; row += 4) {
    row[0].attributes = 0;
    row[1].attributes = 0;
    row[2].attributes = 0;
    row[3].attributes = 0;
  }
  for (; row != itemsEnd; ++row) row->attributes = 0;
  auto mark = [&](WORD id, uint64_t bits) {
    if (ContextItem* item = ItemFind(ctx, id)) item->attributes |= bits;
  };
  for (WORD id : {7, 8, 13, 46, 54, 55, 56, 58, 78, 91, 94, 209, 511, 10013, 10014, 10018, 10020, 10021, 10023, 10047,
                  10048, 10049, 10056, 10057, 10058, 10059, 10062, 10066, 10067, 10068, 10069, 10070, 10290})
    mark(id, kClassesPaper);
  for (WORD id = 10143; id <= 10206; ++id) mark(id, kClassesPaper);
  mark(10062, 0x100000);
  mark(10070, 0x100000);
  for (WORD id : {96, 97, 98, 99, 691, 692, 703, 704, 705, 706}) mark(id, kLength);
  for (WORD id : {701, 702, 708}) mark(id, kSignedLength);

  // 2. Control flags by control id on every page; then single controls.
  const PagesById byId(ctx);
  // The colour sample's record names the controls whose settings 3.6 looks
  // for: the walk keeps them.
  const void* sampleData = nullptr;
  WORD sampleIds[6] = {};
  ControlDef* sample = ctx->work ? byId.control(1038, 2249) : nullptr;
  if (const void* kd = sample ? staticKindData(ctx, 1038, 2249) : nullptr; kd && KindDataType(kd) == 1) {
    KindDataSample record;
    std::memcpy(&record, kd, sizeof record);
    std::copy(std::begin(record.entries), std::end(record.entries), sampleIds);
    sampleData = kd;
  }
  Walked walked;
  setControlFlags(ctx, sampleIds, walked);
  if (ControlDef* c = byId.control(1039, 2667)) c->flags |= kCtlKeepBlanks;
  if (ItemGetRaw(ctx, 738, nullptr) == 0) {  // rdmPropertyType: a document context
    if (ControlDef* c = byId.control(1025, 2361)) c->flags |= kCtlHiddenFunctionTarget;
    if (ControlDef* c = byId.control(4027, 3085)) c->flags |= kCtlHiddenFunctionTarget;
  }

  // 3.1 The preset list, on rdmPresetNo and on the maintenance dialog's list.
  for (ContextItem* item : {ItemFind(ctx, 37), settingOf(bySymbol, byId.control(1007, 2139))})
    if (item && item->valueInfo) item->valueInfo->valueList = kPresetList;
  // 3.2 The preset choices of the other pages show the basic page's.
  if (ControlDef* basic = byId.control(1002, 2036)) {
    const std::pair<WORD, WORD> choices[] = {{1003, 2078}, {1004, 2095}, {4016, 2921},
                                             {4030, 3112}, {1005, 2109}, {1042, 2713}};
    for (auto [p, id] : choices)
      if (ControlDef* c = byId.control(p, id)) c->symbol = basic->symbol;
  }
  // 3.3 The maintenance dialog's name and comment carry the preset mark.
  for (WORD id : {2145, 2146})
    if (ContextItem* item = settingOf(bySymbol, byId.control(1007, id))) item->state = (item->state & ~uint64_t{0xC}) | 0x4;
  // 3.4 The name edits of the pages store where the maintenance name does.
  ContextItem* name = settingOf(bySymbol, byId.control(1007, 2145));
  const std::pair<WORD, WORD> nameEdits[] = {{1002, 2388}, {1003, 2389}, {1004, 2390}, {4016, 2924},
                                             {4030, 3113}, {1005, 2391}, {1042, 2733}};
  for (auto [p, id] : nameEdits) shareStorage(name, settingOf(bySymbol, byId.control(p, id)), false);
  // 3.5 The preset page's name edit and the save dialog's edits show the
  // maintenance dialog's name and comment, the user save dialog the quality
  // name.
  const struct {
    WORD page, id, fromPage, fromId;
  } symbols[] = {{1001, 2408, 1007, 2145}, {1032, 2452, 1007, 2145}, {1032, 2453, 1007, 2146},
                 {1033, 2455, 1021, 2281}, {4004, 2385, 4004, 2289}, {1009, 2385, 1009, 2380},
                 {4004, 2384, 4004, 2290}, {1009, 2384, 1009, 2382}};
  // (3.8 is the last four: the TrueType lists take the font choices' symbols.)
  for (const auto& s : symbols) {
    ControlDef* to = byId.control(s.page, s.id);
    ControlDef* from = byId.control(s.fromPage, s.fromId);
    if (to && from) to->symbol = from->symbol;
  }
  // 3.6 The colour sample's kind data, converted into the context's own
  // record: control ids become their settings' ids, empty entries the
  // balance settings 138-143 in turn.
  if (PictureWork* pic = ctx->work ? &ctx->work->pictures : nullptr) {
    pic->background = GetSysColor(COLOR_BTNFACE);
    for (int32_t& v : pic->balance) v = 50;
    if (sampleData) {
      KindDataSample converted;
      std::memcpy(&converted, sampleData, sizeof converted);
      ContextItem* found[6] = {};
      firstSettingsOfIds(bySymbol, walked.sampleControls, converted.entries, found);
      for (int i = 0; i < 6; ++i) {
        const WORD id = converted.entries[i];
        converted.entries[i] = id ? (found[i] ? static_cast<WORD>(found[i]->id) : 0) : static_cast<WORD>(138 + i);
      }
      std::memcpy(pic->sampleKindData, &converted, sizeof converted);
      sample->kindData = pic->sampleKindData;
    }
    // 3.7 The previews' kind data: symbol numbers become setting ids, the
    // second entry the font name 965; the preset lists 2001 and 2139 and
    // every preview 2039 read it.
    if (const void* kd = staticKindData(ctx, 1002, 2039); kd && KindDataType(kd) == 8) {
      KindDataPreview converted;
      std::memcpy(&converted, kd, sizeof converted);
      for (int i = 0; i < 14; ++i) {
        if (i == 1) {
          converted.entries[i] = 965;
          continue;
        }
        ContextItem* item = bySymbol.find(converted.entries[i]);
        converted.entries[i] = item ? static_cast<WORD>(item->id) : 0;
      }
      std::memcpy(pic->previewKindData, &converted, sizeof converted);
      if (ControlDef* c = byId.control(1001, 2001)) c->kindData = pic->previewKindData;
      if (ControlDef* c = byId.control(1007, 2139)) c->kindData = pic->previewKindData;
      for (ControlDef* c : walked.previews) c->kindData = pic->previewKindData;
    }
  }
  // 3.9 The custom-size dialog's spare fields share the sizes' storage.
  const std::pair<WORD, WORD> sizes[] = {{2220, 2392}, {2221, 2393}, {2224, 2394}, {2225, 2395}};
  for (auto [from, to] : sizes)
    shareStorage(settingOf(bySymbol, byId.control(1017, from)), settingOf(bySymbol, byId.control(1017, to)), true);
  // 3.10 Settings that share storage.
  const std::pair<WORD, WORD> shared[] = {{92, 974},   {94, 975},   {120, 976},  {121, 977},  {511, 1126},
                                          {522, 1139}, {343, 1194}, {343, 1195}, {347, 1196}, {347, 1197},
                                          {939, 1198}, {939, 1199}};
  for (auto [from, to] : shared) shareStorage(ItemFind(ctx, from), ItemFind(ctx, to), true);
}
