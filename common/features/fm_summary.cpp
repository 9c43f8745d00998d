// The settings summary's text: the visibility checks of each row, the
// special rows (installed options, trays, the paper label) and the one
// window write made only when the text changed.
#include "features/fm_summary.h"

#include <cstring>
#include <iterator>
#include <vector>

#include "features/fm_summary_trays.h"
#include "model/judge_data.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/fit_paper.h"
#include "settings/item.h"
#include "settings/item_states.h"
#include "settings/key_index.h"
#include "settings/lookup_tables.h"
#include "settings/page_lookup.h"
#include "settings/res_string_lists.h"
#include "settings/res_strings.h"
#include "settings/sys_env.h"
#include "storage/devmode_storage.h"

namespace {

// Settings the checks read, by item id.
enum : WORD {
  kDmPaperSize = 8,
  kFuncSelectNup = 56,
  kFuncSelectWaterMark = 60,
  kFuncSelectMark = 64,
  kFuncSelectCover = 65,
  kFuncSelectBack = 66,
  kFuncSelectMargin = 67,
  kFuncSelectTonerSave = 68,
  kFuncSelectReverseCover = 70,
  kFuncSelectPanelPriority = 72,
  kFuncSelectCopyProtect = 79,
  kScaleType = 87,
  kShiftDir = 95,
  kHFFuncSelectDate = 100,
  kHFFuncSelectPage = 101,
  kHFFuncSelectString = 102,
  kOutPaperSize = 46,
  kWmKind = 117,
  kColorMatching = 130,
  kICMType = 131,
  kBalanceMacro = 178,
  kEmulation = 201,
  kUserCode = 203,
  kPrnMethod = 209,
  kActionSecurity = 211,
  kActionProof = 212,
  kActionStored = 213,
  kActionMarge = 215,
  kActionOverlay = 217,
  kActionPause = 218,
  kActionSave = 219,
  kActionPrintAndSave = 220,
  kExtOutput2SeparationSheet = 388,
  kFunc2SelectTintBlockUI = 540,
  kFunc2SelectFolding = 543,
  kFunc2SelectPerfectBind = 547,
  kTonerSaveDensityType = 603,
  kFoldingType = 693,
  kOSKind = 727,
  kImageFormJob = 1190,
  kTray1Paper = 10175,
  kTray1Media = 10207,
  kTrayLock0 = 10239,
  kSystemVersion = 10271,
  kEmulationVersion = 10272,
};

// Labels with a role of their own.
enum : WORD {
  kLabelMediaType = 1145,
  kLabelOptions = 13442,
  kLabelTrays = 13444,
  kLabelTrayPaper = 13446,
  kLabelTrayMedia = 13447,
  kLabelTrayLock = 13448,
  kLabelPaper = 13440,
  kLabelPaperLetter = 13628,
  kLabelCompanion = 13420,
  kStringLocked = 370,
  kStringUnlocked = 371,
};

struct LabelRange {
  WORD first, last;
};

// a. One setting's raw value keeps its labels; only the first row of this
// table that names a label is asked for it.
struct ValueCondition {
  WORD item;
  uint64_t value;
  LabelRange labels[8];
};
constexpr ValueCondition kValueConditions[] = {
    {kScaleType, 3, {{1006, 1007}}},
    {kScaleType, 1, {{1008, 1008}}},
    {kFuncSelectCover, 1, {{1010, 1011}}},
    {kFuncSelectBack, 1, {{1127, 1128}, {13097, 13097}}},
    {kFuncSelectMark, 1, {{1016, 1017}}},
    {kFuncSelectReverseCover, 1, {{1140, 1142}}},
    {kFuncSelectNup, 1, {{1020, 1020}}},
    {kFuncSelectMargin, 1, {{1037, 1042}, {1045, 1046}, {1051, 1053}, {13077, 13077}}},
    {kExtOutput2SeparationSheet, 1, {{1147, 1147}}},
    {kFuncSelectPanelPriority, 0, {{13123, 13128}, {13363, 13363}, {13567, 13567}}},
    {kFuncSelectCopyProtect, 1, {{13164, 13179}}},
    {kDmPaperSize, 256, {{13379, 13381}}},
    {kOutPaperSize, 448, {{13383, 13385}}},
    {kPrnMethod, 5, {{13400, 13400}}},
    {kPrnMethod, 2, {{13386, 13386}}},
    {kPrnMethod, 1, {{13387, 13387}, {13396, 13396}}},
    {kPrnMethod, 3, {{13391, 13392}, {13397, 13397}}},
    {kPrnMethod, 8, {{13388, 13388}, {13393, 13393}}},
    {kPrnMethod, 9, {{13389, 13389}, {13394, 13394}, {13398, 13398}, {13401, 13401}}},
    {kPrnMethod, 10, {{13390, 13390}, {13395, 13395}, {13399, 13399}, {13402, 13402}}},
    {kImageFormJob, 1, {{13452, 13454}}},
    {kFunc2SelectFolding, 1, {{13657, 13658}}},
    {kFunc2SelectPerfectBind,
     1,
     {{13862, 13864}, {13866, 13866}, {13870, 13870}, {13877, 13886}, {13888, 13888}, {13896, 13896}}},
};

// b. Two raw values must both match.
struct PairCondition {
  WORD first;
  uint64_t firstValue;
  WORD second;
  uint64_t secondValue;
  LabelRange labels[3];
};
constexpr PairCondition kPairConditions[] = {
    {kColorMatching, 1, kICMType, 0, {{1104, 1104}}},
    {kFuncSelectWaterMark, 1, kWmKind, 1, {{1022, 1029}, {13075, 13075}}},
    {kFuncSelectWaterMark, 1, kWmKind, 2, {{1034, 1034}, {13076, 13076}}},
    {kFuncSelectWaterMark, 1, kWmKind, 3, {{1035, 1036}}},
    {kFuncSelectTonerSave, 1, kTonerSaveDensityType, 256, {{13287, 13289}}},
    {kFunc2SelectFolding, 1, kFoldingType, 5, {{13654, 13654}}},
    {kFunc2SelectFolding, 1, kFoldingType, 6, {{13655, 13655}}},
    {kFunc2SelectFolding, 1, kFoldingType, 7, {{13656, 13656}}},
};

bool inRanges(const LabelRange* ranges, size_t count, WORD label) {
  for (size_t i = 0; i < count; ++i)
    if (ranges[i].first && label >= ranges[i].first && label <= ranges[i].last) return true;
  return false;
}

uint64_t raw(DrvContext* ctx, WORD item) { return ItemGetRaw(ctx, item, nullptr); }

bool watermarkKind(DrvContext* ctx, uint64_t kind) {
  return raw(ctx, kFuncSelectWaterMark) == 1 && raw(ctx, kWmKind) == kind;
}

// c. Labels a list uses for several groups: the k-th row with the label that
// reaches this check meets the k-th condition. The counters live in one
// build.
enum OccurrenceGroup { kOccIcm, kOccWm2, kOccWm3, kOccWm1, kOccMono, kOccColour, kOccHeader, kOccNup, kOccNone };
struct OccurrenceLabel {
  WORD label;
  OccurrenceGroup group;
};
constexpr OccurrenceLabel kOccurrenceLabels[] = {
    {1125, kOccIcm},  {1021, kOccWm2},   {1030, kOccWm2},   {1031, kOccWm2},    {1032, kOccWm2},    {1033, kOccWm3},
    {1203, kOccWm1},  {243, kOccMono},   {1113, kOccColour}, {1043, kOccHeader}, {1044, kOccHeader}, {1201, kOccNup},
};
constexpr size_t kOccurrenceCount = std::size(kOccurrenceLabels);

// Whether the k-th row (from 1) of an occurrence group's label stays.
bool occurrenceHolds(DrvContext* ctx, OccurrenceGroup group, int k) {
  switch (group) {
    case kOccIcm:
      return k > 4 || (raw(ctx, kColorMatching) == 1 && raw(ctx, kICMType) == 1);
    case kOccWm2:
      return k > 2 || watermarkKind(ctx, static_cast<uint64_t>(k));
    case kOccWm3:
      return k > 3 || watermarkKind(ctx, static_cast<uint64_t>(k));
    case kOccWm1:
      return k > 1 || watermarkKind(ctx, 1);
    case kOccMono:
      return k > 4 || raw(ctx, kColorMatching) == 0;
    case kOccColour:
      return k > 4 || raw(ctx, kColorMatching) == 1;
    case kOccHeader: {
      if (k > 3) return true;
      static constexpr WORD kSwitch[3] = {kHFFuncSelectDate, kHFFuncSelectPage, kHFFuncSelectString};
      return raw(ctx, kFuncSelectMargin) == 1 && raw(ctx, kSwitch[k - 1]) == 1;
    }
    case kOccNup:
      return k > 2 || raw(ctx, kFuncSelectNup) == 1;
    case kOccNone:
      break;
  }
  return true;
}

// e. A media-type row belongs to the first special-page dialog whose choice
// shows the row's setting; the row stays while that page's switch is on.
struct MediaCandidate {
  WORD page, control, item;
};
constexpr MediaCandidate kMediaCandidates[] = {
    {1030, 2861, kFuncSelectCover},
    {1031, 2863, kFuncSelectMark},
    {1043, 2865, kFuncSelectBack},
    {4014, 2855, kFuncSelectReverseCover},
};

bool checkMedia(DrvContext* ctx, const SummaryRow& row) {
  for (const MediaCandidate& m : kMediaCandidates) {
    PageDef* page = CtxFindPage(ctx, m.page);
    const ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, m.control) : nullptr;
    if (control && control->symbol == row.valueSymbol) return raw(ctx, m.item) == 1;
  }
  return true;
}

// k-m. The job actions the companion program, the tint-block switch and the
// rules decide.
struct RuleLabel {
  WORD label, item;
};
constexpr RuleLabel kRuleLabels[] = {
    {1058, kEmulation},      {13422, kActionSecurity}, {13421, kActionProof},       {13423, kActionStored},
    {13420, kActionMarge},   {13424, kActionOverlay},  {13425, kActionPause},       {13426, kActionSave},
    {13427, kActionPrintAndSave}, {13451, kImageFormJob}, {13460, kBalanceMacro},
};

// What the checks ask of one label, worked out from the tables once per
// process: a row's label picks its plan, and only the checks it names run.
enum RowKind : uint8_t { kRowPlain, kRowOptions, kRowTrays, kRowPaper };
enum SystemSet : uint8_t { kAnySystem, kNt40, kNt40Or2000, kNewSystems };
struct LabelPlan {
  int8_t value = -1;       // a: row of kValueConditions
  int8_t pair = -1;        // b: row of kPairConditions
  int8_t occurrence = -1;  // c: slot of kOccurrenceLabels
  uint8_t shiftA = 0, shiftB = 0;  // d: the two binding edges; 0 no check
  bool media = false;      // e
  SystemSet system = kAnySystem;  // f
  WORD emptyItem = 0;      // g: the text setting
  RowKind kind = kRowPlain;  // h, i, j
  bool companion = false;  // k
  bool tint = false;       // l
  int8_t rule = -1;        // m: row of kRuleLabels
};

LabelPlan planOf(WORD label) {
  LabelPlan p;
  for (size_t i = 0; i < std::size(kValueConditions) && p.value < 0; ++i)
    if (inRanges(kValueConditions[i].labels, std::size(kValueConditions[i].labels), label)) p.value = int8_t(i);
  for (size_t i = 0; i < std::size(kPairConditions) && p.pair < 0; ++i)
    if (inRanges(kPairConditions[i].labels, std::size(kPairConditions[i].labels), label)) p.pair = int8_t(i);
  for (size_t i = 0; i < kOccurrenceCount; ++i)
    if (kOccurrenceLabels[i].label == label) p.occurrence = int8_t(i);
  switch (label) {
    case 1047: p.shiftA = 1, p.shiftB = 3; break;
    case 1048: p.shiftA = 2, p.shiftB = 4; break;
    case 1049: p.shiftA = 1, p.shiftB = 2; break;
    case 1050: p.shiftA = 3, p.shiftB = 4; break;
    default: break;
  }
  p.media = label == kLabelMediaType;
  switch (label) {
    case 1057: p.system = kNt40; break;
    case 1148: case 13182: p.system = kNt40Or2000; break;
    case 1103: case 1104: case 1113: case 1125: case 13455: p.system = kNewSystems; break;
    default: break;
  }
  switch (label) {
    case 13333: p.emptyItem = kSystemVersion; break;
    case 13334: p.emptyItem = kEmulationVersion; break;
    case 13335: p.emptyItem = kUserCode; break;
    default: break;
  }
  if (label == kLabelOptions) p.kind = kRowOptions;
  if (label == kLabelTrays) p.kind = kRowTrays;
  if (label == kLabelPaper || label == kLabelPaperLetter) p.kind = kRowPaper;
  p.companion = label == kLabelCompanion;
  p.tint = label == 13420 || label == 13423 || label == 13424;
  for (size_t i = 0; i < std::size(kRuleLabels) && p.rule < 0; ++i)
    if (kRuleLabels[i].label == label) p.rule = int8_t(i);
  return p;
}

// Every label some check names, to its plan; any other label is plain.
struct LabelPlans {
  std::vector<LabelPlan> plans{LabelPlan{}};
  KeyIndex<WORD> byLabel{256};
  LabelPlans() {
    std::vector<WORD> labels;
    for (const ValueCondition& c : kValueConditions)
      for (const LabelRange& r : c.labels)
        for (unsigned l = r.first; r.first && l <= r.last; ++l) labels.push_back(WORD(l));
    for (const PairCondition& c : kPairConditions)
      for (const LabelRange& r : c.labels)
        for (unsigned l = r.first; r.first && l <= r.last; ++l) labels.push_back(WORD(l));
    for (const OccurrenceLabel& o : kOccurrenceLabels) labels.push_back(o.label);
    for (const RuleLabel& r : kRuleLabels) labels.push_back(r.label);
    for (WORD l : {1047, 1048, 1049, 1050, 1057, 1148, 13182, 1103, 1104, 1113, 1125, 13455, 13333, 13334, 13335, 13423,
                   13424})
      labels.push_back(l);
    for (WORD l : {kLabelMediaType, kLabelOptions, kLabelTrays, kLabelPaper, kLabelPaperLetter, kLabelCompanion})
      labels.push_back(l);
    for (WORD label : labels) {
      WORD at = 0;
      if (byLabel.find(label, &at)) continue;
      plans.push_back(planOf(label));
      byLabel.addFirst(label, static_cast<WORD>(plans.size() - 1));
    }
  }
  const LabelPlan& of(WORD label) const {
    WORD at = 0;
    return byLabel.find(label, &at) ? plans[at] : plans[0];
  }
};

const LabelPlans& labelPlans() {
  static const LabelPlans plans;
  return plans;
}

// Checks a-f in their order; the occurrence counters count the rows that
// reach check c.
bool visible(DrvContext* ctx, const LabelPlan& p, const SummaryRow& row, int* counters) {
  if (p.value >= 0) {
    const ValueCondition& c = kValueConditions[p.value];
    if (raw(ctx, c.item) != c.value) return false;
  }
  if (p.pair >= 0) {
    const PairCondition& c = kPairConditions[p.pair];
    if (raw(ctx, c.first) != c.firstValue || raw(ctx, c.second) != c.secondValue) return false;
  }
  if (p.occurrence >= 0 &&
      !occurrenceHolds(ctx, kOccurrenceLabels[p.occurrence].group, ++counters[p.occurrence]))
    return false;
  if (p.shiftA) {
    // d. The shift rows follow the binding edge.
    if (raw(ctx, kFuncSelectMargin) != 1) return false;
    const uint64_t dir = raw(ctx, kShiftDir);
    if (dir != p.shiftA && dir != p.shiftB) return false;
  }
  if (p.media && !checkMedia(ctx, row)) return false;
  if (p.system != kAnySystem) {
    // f. Rows that only some systems show.
    const uint64_t os = raw(ctx, kOSKind);
    switch (p.system) {
      case kNt40: return os == 1;
      case kNt40Or2000: return os == 1 || os == 2;
      case kNewSystems: return os == 2 || os == 3;
      case kAnySystem: break;
    }
  }
  return true;
}

// Checks k-m.
bool lateVisible(DrvContext* ctx, const LabelPlan& p) {
  if (p.companion && PdataIsCompanionInstalled(2, ctx) != 1) return false;
  if (p.tint && TblIsFeatureBit(8) && TblIsSwitchOn(ctx, 3, nullptr) && raw(ctx, kFunc2SelectTintBlockUI) != 0)
    return false;
  if (p.rule >= 0) {
    const OptionNode* node = MdlFindOptionNode(kRuleLabels[p.rule].item, ctx);
    return !(node && RuleIsExcluded(node, 0, ctx));
  }
  return true;
}

// The text being built: every append stops at the capacity and leaves the
// text terminated.
class Text {
 public:
  Text(WCHAR* buffer, size_t capacity) : buffer_(buffer), capacity_(capacity) { buffer_[0] = 0; }
  size_t length() const { return length_; }
  // Units still free before the terminator.
  size_t room() const { return capacity_ - 1 - length_; }
  void append(const WCHAR* s, size_t n) {
    if (n > room()) n = room();
    std::memcpy(buffer_ + length_, s, n * sizeof(WCHAR));
    length_ += n;
    buffer_[length_] = 0;
  }
  void append(const char16_t* s) {
    size_t n = 0;
    while (s[n]) ++n;
    append(s, n);
  }
  void lineEnd() { append(u"\r\n", 2); }
  // String `id` of the language library, cut to the room left.
  void string(DrvContext* ctx, UINT id) { took(ResLoadString(ctx, id, tail(), capacity_ - length_, 1)); }
  // The display text of the setting a symbol names, cut to the room left.
  void value(DrvContext* ctx, WORD symbol) { took(ItemFormatValueText(ctx, symbol, tail(), capacity_ - length_)); }

 private:
  WCHAR* tail() { return buffer_ + length_; }
  // A writer put its text at the tail: count what it left before its
  // terminator, however it reported it.
  void took(int) {
    size_t n = 0;
    while (length_ + n < capacity_ - 1 && buffer_[length_ + n]) ++n;
    length_ += n;
    buffer_[length_] = 0;
  }
  WCHAR* buffer_;
  size_t capacity_;
  size_t length_ = 0;
};

// The label texts of a row list as one language library holds them, kept
// on the thread for the next paint: each paint would otherwise take every
// label from the library's kept texts under their lock, and they change
// only with the library (its serial). A label whose text is substituted
// (live) or may have been cut is loaded at each paint.
constexpr uint32_t kLoadEachTime = 0xFFFFFFFF;
struct ListLabels {
  ULONGLONG serial = 0;
  std::vector<SummaryRow> rows;  // the rows they were taken for
  std::u16string texts;          // the kept texts, each ended by a 0
  std::vector<uint32_t> start;   // per row: its text's offset, or kLoadEachTime
};

const ListLabels* listLabels(DrvContext* ctx, const SummaryRow* rows, size_t count) {
  const ULONGLONG serial = ResStringListSerial(ctx);
  if (!serial) return nullptr;
  thread_local ListLabels kept[4];
  thread_local size_t next = 0;
  for (const ListLabels& k : kept)
    if (k.serial == serial && k.rows.size() == count &&
        std::memcmp(k.rows.data(), rows, count * sizeof(SummaryRow)) == 0)
      return &k;
  ListLabels& k = kept[next];
  next = (next + 1) % std::size(kept);
  k = ListLabels{};
  k.rows.assign(rows, rows + count);
  k.start.resize(count);
  std::u16string one;
  for (size_t i = 0; i < count; ++i) {
    one.clear();
    const ResListOrigin origin = ResLoadStringList(ctx, &rows[i].label, 1, &one);
    // A text of the list's whole buffer may have been cut there.
    if (origin.serial != serial || origin.live || one.size() >= kResListTextUnits) {
      k.start[i] = kLoadEachTime;
      continue;
    }
    k.start[i] = static_cast<uint32_t>(k.texts.size());
    k.texts += one;
  }
  k.serial = serial;
  return &k;
}

// The label of row `i`, taken at the first written row.
class Labels {
 public:
  Labels(const SummaryRow* rows, size_t count) : rows_(rows), count_(count) {}
  void write(DrvContext* ctx, Text& text, size_t i, WORD label) {
    if (!taken_) {
      kept_ = listLabels(ctx, rows_, count_);
      taken_ = true;
    }
    if (kept_ && label == rows_[i].label && kept_->start[i] != kLoadEachTime)
      text.append(kept_->texts.data() + kept_->start[i]);
    else
      text.string(ctx, label);
  }

 private:
  const SummaryRow* rows_;
  size_t count_;
  bool taken_ = false;
  const ListLabels* kept_ = nullptr;
};

// Step 4: the label, then the value (or the switch's own text).
void writeRow(DrvContext* ctx, Text& text, Labels& labels, size_t i, const SummaryRow& row, WORD label) {
  labels.write(ctx, text, i, label);
  if (!row.switchSymbol && !row.valueSymbol) return;
  const uint64_t on = row.switchSymbol ? ItemGetMappedByKey(ctx, row.switchSymbol, nullptr) : 1;
  if (on == 1 && row.valueSymbol)
    text.value(ctx, row.valueSymbol);
  else if (row.switchSymbol)
    text.value(ctx, row.switchSymbol);
}

// g. An empty identity or version text leaves an empty line.
bool emptyTextRow(DrvContext* ctx, WORD item, Text& text) {
  WCHAR first[2] = {};
  ItemGetTextN(ctx, ItemFind(ctx, item), first, 2);
  if (first[0]) return false;
  text.lineEnd();
  return true;
}

// h. The installed options, each on its own line.
void writeOptions(DrvContext* ctx, Text& text) {
  text.string(ctx, kLabelOptions);
  text.lineEnd();
  for (const InstalledOptionRow* r = TblInstalledOptions(static_cast<DWORD>(JudgeMachineCode(ctx))); r && r->optionId; ++r) {
    if (ItemGet(ctx, static_cast<WORD>(r->item), nullptr) != r->value) continue;
    if (r->item2 && ItemGet(ctx, static_cast<WORD>(r->item2), nullptr) != r->value2) continue;
    text.string(ctx, r->optionId);
    text.lineEnd();
  }
}

// i. Each tray the options dialog offers, with its paper, media and lock.
void writeTrays(DrvContext* ctx, Text& text) {
  text.string(ctx, kLabelTrays);
  text.lineEnd();
  PageDef* page = CtxFindPage(ctx, 1011);
  const ControlDef* control = page ? CtxFindControlByDlgId(ctx, page, 2166) : nullptr;
  const OptionNode* node = control ? control->node : nullptr;
  if (!node) return;
  for (const BYTE* choice = MdlNodeValues(node); choice; choice = ItemNextChoice(node, choice)) {
    const WORD key = ItemChoiceValue(node, choice, nullptr);
    if (!key) break;
    if (ItemIsChoiceHidden(ctx, node, key)) continue;
    int ordinal = 0;
    WORD display = 0;
    if (!FmSummaryTrayOrdinal(key, &ordinal, &display) || !display) continue;
    const WORD o = static_cast<WORD>(ordinal);
    text.string(ctx, display);
    text.lineEnd();
    text.string(ctx, kLabelTrayPaper);
    text.string(ctx, static_cast<UINT>(ItemGet(ctx, static_cast<WORD>(kTray1Paper + o), nullptr)));
    text.lineEnd();
    text.string(ctx, kLabelTrayMedia);
    text.string(ctx, static_cast<UINT>(ItemGet(ctx, static_cast<WORD>(kTray1Media + o), nullptr)));
    text.lineEnd();
    text.string(ctx, kLabelTrayLock);
    text.string(ctx, ItemGetRaw(ctx, static_cast<WORD>(kTrayLock0 + o), nullptr) ? kStringLocked : kStringUnlocked);
    text.lineEnd();
  }
}

// Steps 2-5 over the rows.
void composeRows(DrvContext* ctx, const SummaryRow* rows, size_t count, Text& text) {
  const LabelPlans& plans = labelPlans();
  Labels labels(rows, count);
  int counters[kOccurrenceCount] = {};
  for (size_t i = 0; i < count; ++i) {
    const SummaryRow& row = rows[i];
    const LabelPlan& p = plans.of(row.label);
    if (!visible(ctx, p, row, counters)) continue;
    if (p.emptyItem && emptyTextRow(ctx, p.emptyItem, text)) continue;
    if (p.kind == kRowOptions) {
      writeOptions(ctx, text);
      continue;
    }
    if (p.kind == kRowTrays) {
      writeTrays(ctx, text);
      continue;
    }
    const bool paper = p.kind == kRowPaper;
    if (!paper && !lateVisible(ctx, p)) continue;
    const WORD shown =
        paper ? (ItemUsesLetterPapers(ctx) ? WORD{kLabelPaperLetter} : WORD{kLabelPaper}) : row.label;
    writeRow(ctx, text, labels, i, row, shown);
    // Step 5: the last row of the list ends the text without a line end.
    if (i + 1 >= count) return;
    text.lineEnd();
    if (text.room() + 1 < kSummaryReserve) {
      text.append(u"\u30FB\u30FB\u30FB\u30FB\u30FBetc");
      return;
    }
  }
}

}  // namespace

const SummaryRow* FmSummaryRows(const ControlDef* control, size_t* count) {
  if (count) *count = 0;
  if (!control || KindDataType(control->kindData) != 4) return nullptr;
  const auto* record = static_cast<const KindDataStatus*>(control->kindData);
  // A record that carries no rows (a status icon's) is no list.
  if (!record->rows) return nullptr;
  if (count) *count = record->rowCount;
  return static_cast<const SummaryRow*>(record->rows);
}

long FmSummaryComposeText(DrvContext* ctx, const ControlDef* control, WCHAR* buffer, size_t capacity) {
  if (!buffer || capacity == 0) return 0;
  buffer[0] = 0;
  size_t count = 0;
  const SummaryRow* rows = FmSummaryRows(control, &count);
  Text text(buffer, capacity);
  if (rows) {
    composeRows(ctx, rows, count, text);
    return static_cast<long>(text.length());
  }
  // Step 6: a control without rows shows its setting's text.
  if (!control || !control->item || ItemSection(control->item) == 0) return -1;
  ItemGetTextN(ctx, control->item, buffer, capacity);
  size_t n = 0;
  while (n < capacity - 1 && buffer[n]) ++n;
  buffer[n] = 0;
  return static_cast<long>(n);
}

void FmSummaryBuildText(DrvContext* ctx, PageDef* /*page*/, ControlDef* control) {
  if (!control || !control->window) return;
  // A paint is one operation: the language library, the companion program
  // and the settings files are asked once whether they changed, not once
  // per row.
  SysReadPass pass;
  const size_t capacity = FmSummaryRows(control, nullptr) ? kSummaryListCapacity : kSummaryPlainCapacity;
  // Nothing past a text's terminator is read, so the blocks are not
  // cleared first.
  auto* fresh = static_cast<WCHAR*>(SysAllocUnfilled(capacity * sizeof(WCHAR)));
  auto* shown = static_cast<WCHAR*>(SysAllocUnfilled(capacity * sizeof(WCHAR)));
  if (!fresh || !shown) {
    SysFreeBlock(fresh);
    SysFreeBlock(shown);
    return;
  }
  shown[0] = 0;
  const int got = GetWindowTextW(control->window, shown, static_cast<int>(capacity));
  size_t shownLength = got > 0 && static_cast<size_t>(got) < capacity && !shown[got] ? static_cast<size_t>(got) : 0;
  if (got <= 0 || shownLength != static_cast<size_t>(got)) {
    shown[capacity - 1] = 0;
    while (shown[shownLength]) ++shownLength;
  }
  long composed = FmSummaryComposeText(ctx, control, fresh, capacity);
  size_t length = static_cast<size_t>(composed);
  if (composed < 0) {
    // The window's own text stays what it is.
    std::memcpy(fresh, shown, (shownLength + 1) * sizeof(WCHAR));
    length = shownLength;
  }
  // A multi-line edit shows a written "\n" as a line break.
  if (GetWindowLongPtrW(control->window, GWL_STYLE) & ES_MULTILINE) {
    bool backslash = false;
    for (size_t i = 0; i < length; ++i) backslash |= fresh[i] == u'\\';
    if (backslash)
      for (size_t i = 0; i + 1 < length; ++i)
        if (fresh[i] == u'\\' && fresh[i + 1] == u'n') fresh[i] = u'\r', fresh[i + 1] = u'\n';
  }
  if (length != shownLength || std::memcmp(fresh, shown, length * sizeof(WCHAR)) != 0)
    SetWindowTextW(control->window, fresh);
  SysFreeBlock(fresh);
  SysFreeBlock(shown);
}
