// The availability table, the consequence pass after a set with its
// changed-status bitmap, and the per-object colour variants.
#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "api/api_caps.h"
#include "api/api_services.h"
#include "api/api_status.h"
#include "features/fm_chapters.h"
#include "model/model_queries.h"
#include "model/rules.h"
#include "settings/ctx_services.h"
#include "settings/devmode_buffer.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/units.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

// After a status item is set, this code lets the option rules react, brings the public DEVMODE
// back in line and reports which other status items changed as a result. ApiRefreshAvailability
// has to come first: it saves the baseline and builds the availability table, and the later pass
// compares against both. ApiApplyConsequences then runs the rules, re-derives and merges the
// public record, and walks the item ids, asking judgeSetting about an item's related settings
// until one settles the matter. The order matters, because the comparison has to see values after
// the rules and the merge have finished.
enum : WORD {
  kItemPaperSize = 8,
  kItemPaperLength = 9,
  kItemPaperWidth = 10,
  kItemUiModeChange = 36,
  kItemDstResolutionW = 38,
  kItemMediaType = 54,
  kItemFuncSelectBack = 66,
  kItemFuncSelectMargin = 67,
  kItemFuncSelectChapter = 69,
  kItemFuncSelectReverseCover = 70,
  kItemFuncSelectPrinterStamp = 71,
  kItemScaleType = 87,
  kItemScaleH = 89,
  kItemScaleV = 90,
  kItemNupPostKind = 91,
  kItemNupType = 92,
  kItemDuplexType = 94,
  kItemSortType = 119,
  kItemPunchType = 120,
  kItemStapleType = 121,
  kItemMarkPaperType = 122,
  kItemCoverType = 124,
  kItemPlaneMagenta = 145,
  kItemPlaneYellow = 146,
  kItemPlaneBlack = 147,
  kItemDstResolutionBoth = 152,
  kItemPrintMacro = 177,
  kItemBalanceMacro = 178,
  kItemUserPrintMacro = 179,
  kItemUserId = 202,
  kItemOwnerName = 204,
  kItemMergeFileName = 205,
  kItemDocumentName = 206,
  kItemJobPassword = 207,
  kItemStoredPassword = 208,
  kItemPrnMethod = 209,
  kItemReverseCoverOutside = 387,
  kItemSeparationSheet = 388,
  kItemSeparationCycle = 411,
  kItemFoldType = 511,
  kItemFoldingPunch = 544,
  kItemFoldingCorner = 545,
  kItemFoldingStamp = 546,
  kItemRotationMode = 602,
  kItemSharedPrnData = 607,
  kItemNupLayout = 679,
  kItemBookLayout = 680,
  kItemFoldingType = 693,
  kItemFoldingLongFan = 694,
  kItemFoldingCustom = 695,
  kItemFoldingProgram = 696,
  kItemPerfectBindPos = 698,
  kItemOvlPath = 973,
  kItemUiStart = 1009,
  kItemCtrlWorkPrompt = 1039,
};

// The per-object colour variants {setting, text, line, image}, ended by a
// row whose setting is 0.
struct ObjectVariantRow {
  // Key of the row. As 0 ends the walk, a lookup for setting 0 finds no row and gets 0 back.
  WORD setting;
  // Indexed by object kind, 0 text, 1 line, 2 image: setting 138 with kind 1 gives 991.
  WORD variant[3];
};
constexpr ObjectVariantRow kObjectVariants[] = {
    {137, {987, 988, 989}},     // rdmDitherType
    {133, {981, 982, 983}},     // rdmColorMatchingMode
    {134, {984, 985, 986}},     // rdmColorMode
    {132, {978, 979, 980}},     // rdmICMIntent
    {163, {1072, 1088, 1104}},  // rdmQualityFuncColorRevision
    {138, {990, 991, 992}},     // rdmBrightness
    {139, {993, 994, 995}},     // rdmContrast
    {140, {996, 997, 998}},     // rdmSaturation
    {141, {999, 1000, 1001}},   // rdmColorBalanceR
    {142, {1002, 1003, 1004}},  // rdmColorBalanceG
    {143, {1005, 1006, 1007}},  // rdmColorBalanceB
    {0, {0, 0, 0}},
};

uint64_t raw(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr); }
uint64_t baseline(DrvContext* ctx, WORD id) { return ItemGetSavedRaw(ctx, id, nullptr); }
// Compares raw values and asks no rule, so a difference counts here even when the setting's option
// is excluded at the moment.
bool differsFromBaseline(DrvContext* ctx, WORD id) { return raw(ctx, id) != baseline(ctx, id); }

// Copied byte by byte because the record is untyped and `at` is a plain byte offset. The caller
// must know that the record reaches at least four bytes past `at`.
uint32_t recordU32(const void* record, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const BYTE*>(record) + at, 4);
  return v;
}
uint16_t recordU16(const void* record, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, static_cast<const BYTE*>(record) + at, 2);
  return v;
}

// Runs the transact list of every option node whose feature is `setting`,
// in the image's list order.
void runRules(DrvContext* ctx, WORD setting) {
  // An item without a main setting passes 0 here, which must not match nodes whose option id is 0.
  if (!setting) return;
  // Several nodes can carry the same setting, so the walk goes on after a match.
  for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
    if (MdlNodeOptionId(n) == setting) RuleRunNodeTransact(n, ctx);
}

// Makes one full walk of the nodes per setting, so the order of the list given is the order in
// which the rules run: for item 35 the magenta nodes finish before the first yellow one.
void runRulesOf(DrvContext* ctx, std::initializer_list<WORD> settings) {
  for (WORD s : settings) runRules(ctx, s);
}

// Status 10's follow-ups by the record's job type and flags.
void jobTypeFollowUps(DrvContext* ctx, const void* record) {
  const uint32_t type = recordU32(record, 4), flags = recordU32(record, 8);
  // A mask may hold two bits, and either one is enough: for type 1, flag 0x80 alone runs the job
  // password's rules.
  auto when = [&](uint32_t mask, WORD setting) {
    if (flags & mask) runRules(ctx, setting);
  };
  switch (type) {
    case 0:
    case 2:
      when(0x1, kItemUserId);
      break;
    case 1:
      when(0x1, kItemUserId);
      when(0x2 | 0x80, kItemJobPassword);
      break;
    case 3:
      when(0x1, kItemUserId);
      when(0x4 | 0x100, kItemStoredPassword);
      when(0x8, kItemOwnerName);
      when(0x10, kItemDocumentName);
      break;
    case 5:
      when(0x20, kItemMergeFileName);
      break;
    case 7:
      when(0x40, kItemOvlPath);
      break;
    case 8:
      when(0x1, kItemUserId);
      when(0x200, kItemDocumentName);
      break;
    case 9:
    case 10: {
      // Types 9 and 10 share their follow-ups but not all their bits: the document name hangs on
      // 0x400 for type 9 and on 0x1000 for type 10.
      const bool nine = type == 9;
      when(0x1, kItemUserId);
      when(nine ? 0x400 : 0x1000, kItemDocumentName);
      when(nine ? 0x800 : 0x2000, kItemStoredPassword);
      when(0x4000, kItemSharedPrnData);
      break;
    }
    default:
      break;
  }
}

// Step 5: the follow-ups of the item that was set.
void followUps(DrvContext* ctx, uint32_t id, const void* record) {
  switch (id) {
    case 3:
      // The flag is up only while the media type's rules run. It is put to 0 afterwards, not back
      // to an earlier value.
      ItemSetRaw(ctx, kItemUiStart, 1);
      runRules(ctx, kItemMediaType);
      ItemSetRaw(ctx, kItemUiStart, 0);
      break;
    case 10:
      jobTypeFollowUps(ctx, record);
      break;
    case 11: {
      runRules(ctx, kItemScaleType);
      // Read only after the scale type's own rules, which may have changed it. Type 3 runs the
      // vertical and then the horizontal scale, type 1 only the horizontal one, and other types
      // neither.
      const uint64_t scale = raw(ctx, kItemScaleType);
      if (scale == 3) runRules(ctx, kItemScaleV);
      if (scale == 1 || scale == 3) runRules(ctx, kItemScaleH);
      break;
    }
    case 14:
      runRulesOf(ctx, {kItemNupPostKind, kItemNupType});
      break;
    case 15:
      runRules(ctx, kItemDuplexType);
      break;
    case 19:
      runRules(ctx, kItemSortType);
      break;
    case 20:
      runRules(ctx, kItemStapleType);
      break;
    case 21:
      runRules(ctx, kItemPunchType);
      break;
    case 35:
      runRulesOf(ctx, {kItemPlaneMagenta, kItemPlaneYellow, kItemPlaneBlack});
      break;
    case 51:
      runRules(ctx, kItemFoldType);
      break;
    case 79: {
      // One pass over the nodes for all seven folding settings.
      static constexpr WORD folding[] = {kItemFoldingPunch,   kItemFoldingCorner, kItemFoldingStamp,
                                         kItemFoldingType,    kItemFoldingLongFan, kItemFoldingCustom,
                                         kItemFoldingProgram};
      // The single walk keeps the node order across the seven settings. runRulesOf would instead
      // finish one setting before starting the next and so change the order in which the rules
      // act.
      for (const OptionNode* n = MdlFirstNode(ctx); n; n = MdlNodeNext(n))
        if (std::find(std::begin(folding), std::end(folding), MdlNodeOptionId(n)) != std::end(folding))
          RuleRunNodeTransact(n, ctx);
      break;
    }
    case 80:
      runRules(ctx, kItemPerfectBindPos);
      break;
    case 81:
      runRules(ctx, kItemFuncSelectPrinterStamp);
      break;
    case 262:
      // Raised around these four rule runs only, then put to 0 whatever it was before.
      ItemSetRaw(ctx, kItemCtrlWorkPrompt, 1);
      runRulesOf(ctx, {kItemUseUserMacro, kItemPrintMacro, kItemBalanceMacro, kItemUserPrintMacro});
      ItemSetRaw(ctx, kItemCtrlWorkPrompt, 0);
      break;
    default:
      break;
  }
}

// The result points into the context's own buffer, so writing through it changes the DEVMODE in
// place. ctx->devmode must not be null, which ApiApplyConsequences checks before any use.
DEVMODEW* publicRecord(DrvContext* ctx) { return reinterpret_cast<DEVMODEW*>(ctx->devmode->bytes); }

// A record length in the display unit as 0.1 mm: under inch display through
// 1200-dpi dots, to the nearest tenth.
int16_t recordLengthToTenthMm(DrvContext* ctx, uint16_t value) {
  if (ItemIsMetricUnit(ctx)) return static_cast<int16_t>(value);
  // The 64-bit type keeps the product below from overflowing, and adding 600, half the divisor,
  // rounds it. One inch is 1200 dots: (304800 + 600) / 1200 gives 254, which is 25.4 mm.
  const int64_t dots = ItemSetFromDisplayUnits(ctx, 0, value);
  return static_cast<int16_t>((dots * 254 + 600) / 1200);
}

// Steps 7-9: the public DEVMODE follows the settings, custom sizes kept.
void rederivePublic(DrvContext* ctx, uint32_t id, const void* record) {
  DEVMODEW* dm = publicRecord(ctx);
  // Size and dimensions are taken before DmApplyItemsToPublic rewrites the record; afterwards the
  // user's custom dimensions could no longer be restored.
  const bool custom = dm->dmPaperSize == DMPAPER_USER;
  const short width = dm->dmPaperWidth, length = dm->dmPaperLength;
  DmApplyItemsToPublic(dm, ctx, 3);
  // Only a set of item 7 asking for a custom size brings new dimensions, the width at byte 8 and
  // the length at byte 12 of its record.
  if (id == 7 && recordU32(record, 4) == DMPAPER_USER) {
    dm->dmPaperSize = DMPAPER_USER;
    // A size over the public fields' limit lives in the settings alone.
    if (ItemGetRaw(ctx, kItemFreeShortOver, nullptr) != 0) {
      dm->dmPaperWidth = 0;
      dm->dmPaperLength = 0;
      // With both dimensions at 0 their field bits must go too, or a reader of the record would
      // take 0 by 0 as a real size.
      dm->dmFields = (dm->dmFields & ~DWORD(DM_PAPERLENGTH | DM_PAPERWIDTH)) | DM_PAPERSIZE;
      return;
    }
    dm->dmPaperWidth = recordLengthToTenthMm(ctx, recordU16(record, 8));
    dm->dmPaperLength = recordLengthToTenthMm(ctx, recordU16(record, 12));
  } else if (dm->dmPaperSize == DMPAPER_USER) {
    // Remembered only when the size was custom before the re-derivation.
    if (custom) {
      dm->dmPaperWidth = width;
      dm->dmPaperLength = length;
    }
  } else {
    // A standard size stays exactly as the re-derivation wrote it, field bits included.
    return;
  }
  // For a custom size the length and width bits replace the paper size bit, so that the dimensions
  // and not a form number describe the sheet.
  dm->dmFields = (dm->dmFields | DM_PAPERLENGTH | DM_PAPERWIDTH) & ~DWORD(DM_PAPERSIZE);
}

// Bit 0x80 of byte 0 stands for id 1, so id 10 sets 0x40 in byte 1. Id 0 and ids beyond the buffer
// are ignored: id 257 needs byte 32 and is dropped from a 32-byte bitmap.
void mark(BYTE* bitmap, uint32_t bytes, uint32_t id) {
  if (id == 0 || (id - 1) >> 3 >= bytes) return;
  bitmap[(id - 1) >> 3] |= static_cast<BYTE>(0x80u >> ((id - 1) & 7));
}

// Text settings change when both texts exist and differ within the item.
bool textDiffers(DrvContext* ctx, const ContextItem* item) {
  const BYTE* now = ItemFieldPtr(ctx, item);
  const BYTE* before = ItemSavedFieldPtr(ctx, item);
  if (!now || !before) return false;
  const size_t size = ItemSize(item);
  // The lengths are bounded by the item's size, so a text that fills its field without a
  // terminator is not read past the end. Bytes after a terminator do not count, and old remains
  // there make no difference.
  if (ItemIsAnsiTextType(ItemType(item))) {
    const size_t a = strnlen(reinterpret_cast<const char*>(now), size);
    const size_t b = strnlen(reinterpret_cast<const char*>(before), size);
    return a != b || std::memcmp(now, before, a) != 0;
  }
  size_t a = 0, b = 0;
  // Builds a UTF-16 unit from two bytes, low byte first, so the field needs no 2-byte alignment.
  auto unitAt = [](const BYTE* p, size_t i) { return uint16_t(p[2 * i] | p[2 * i + 1] << 8); };
  while (a < size / 2 && unitAt(now, a)) ++a;
  while (b < size / 2 && unitAt(before, b)) ++b;
  return a != b || std::memcmp(now, before, a * 2) != 0;
}

// For these settings judgeSetting takes a differing text as enough and skips the switch, exclusion
// and control state tests.
bool isIdentityText(WORD id) {
  return id == kItemUserId || id == kItemJobPassword || id == kItemStoredPassword || id == kItemOwnerName ||
         id == kItemDocumentName || id == kItemMergeFileName || id == kItemOvlPath;
}

// For these ids otherItemChanged looks at a related setting and also at its text, line and image
// variants.
bool perObjectItem(uint32_t id) {
  return (id >= 39 && id <= 43) || id == 46 || id == 267 || id == 269;
}

// The settings of one item's marking walk, each with what it needs.
struct MarkWalk {
  DrvContext* ctx;
  uint32_t id;
  int version;
  const ApiAvailability* availability;  // the item's 8 entries, or NULL
  // 0 unless the item has a switch link with a nonzero mode, and 0 turns both switch tests off.
  WORD switchSetting;
  // Bit 1 skips the other settings while the switch's node is excluded or has a control state. Bit
  // 2 skips the cover and mark paper types while the switch is 0.
  uint32_t switchMode;
};

// Skip goes on to the next look or setting, Mark ends the walk with the item changed, and StopItem
// ends it unchanged although settings may remain.
enum class Verdict { Skip, Mark, StopItem };

// Steps 1-9 of the marking of another item for one related setting `s`
// (looked at as `look`, which differs from s for the colour variants).
Verdict judgeSetting(const MarkWalk& w, WORD s, WORD look, int entry) {
  DrvContext* ctx = w.ctx;
  if (w.version < 10 && (s == kItemSeparationSheet || s == kItemSeparationCycle)) return Verdict::Skip;
  if (w.id == 7 && (s == kItemPaperLength || s == kItemPaperWidth)) {
    const DEVMODEW* dm = publicRecord(ctx);
    // Length and width can mark item 7 only while the public record describes a custom size: both
    // nonzero and both field bits set. This relies on rederivePublic having run earlier in the
    // pass.
    const bool custom = dm->dmPaperLength != 0 && dm->dmPaperWidth != 0 &&
                        (dm->dmFields & (DM_PAPERLENGTH | DM_PAPERWIDTH)) == (DM_PAPERLENGTH | DM_PAPERWIDTH);
    return custom && differsFromBaseline(ctx, look) ? Verdict::Mark : Verdict::Skip;
  }
  if (w.id == 11) {
    const uint64_t scale = raw(ctx, kItemScaleType);
    // For scale types 0 to 2 the vertical scale has no say. Type 2 judges the horizontal scale by
    // its value alone, while the other types send it through the general tests.
    if (scale <= 2 && s == kItemScaleV) return Verdict::Skip;
    if (scale == 2 && s == kItemScaleH) return differsFromBaseline(ctx, look) ? Verdict::Mark : Verdict::Skip;
  }
  if (w.id == 34) {
    // The lock picks which resolution setting speaks for item 34: 0 leaves out setting 152, 1
    // leaves out setting 38, and -1 leaves the item unmarked.
    const int lock = LockCheckResolutionNode(ctx);
    if (lock == -1) return Verdict::Skip;
    if (lock == 1 && s == kItemDstResolutionW) return Verdict::Skip;
    if (lock == 0 && s == kItemDstResolutionBoth) return Verdict::Skip;
  }
  // As long as the margin setting equals its baseline, the first other related setting ends the
  // walk, so changes in those settings alone do not mark item 18.
  if (w.id == 18 && s != kItemFuncSelectMargin && !differsFromBaseline(ctx, kItemFuncSelectMargin))
    return Verdict::StopItem;
  if (w.id == 265 || w.id == 268) return differsFromBaseline(ctx, look) ? Verdict::Mark : Verdict::Skip;

  ContextItem* item = ItemFind(ctx, look);
  if (!item) return Verdict::Skip;
  if (ItemIsTextType(ItemType(item))) {
    if (!textDiffers(ctx, item)) return Verdict::Skip;
    if (isIdentityText(look)) return Verdict::Mark;
  } else if (ItemReadValue(ctx, item) == ItemReadSavedValue(ctx, item)) {
    return Verdict::Skip;
  }

  // The switch setting itself is exempt, so turning a switch off can still mark the item although
  // it silences the settings behind it.
  if (w.switchSetting && s != w.switchSetting) {
    if (w.switchMode & 1) {
      const OptionNode* sw = ApiFindSettingNode(w.switchSetting, ctx);
      if (sw && (RuleIsExcluded(sw, 0, ctx) || RuleGetControlState(sw, 0, ctx))) return Verdict::Skip;
    }
    if ((w.switchMode & 2) && raw(ctx, w.switchSetting) == 0 && (s == kItemCoverType || s == kItemMarkPaperType))
      return Verdict::Skip;
  }

  const OptionNode* node = ApiFindSettingNode(look, ctx);
  // Without a node there is no rule to ask, and without availability there is no earlier state to
  // compare with, so the changed value alone marks the item.
  if (!node || !w.availability) return Verdict::Mark;
  if (RuleIsExcluded(node, 0, ctx)) return Verdict::Skip;
  // Skipped only if the control state is set now and was already set when the table was built. A
  // state going from 0 to 1 still marks the item, while 1 staying 1 does not.
  if (RuleGetControlState(node, 0, ctx) && w.availability[entry].state == 1) return Verdict::Skip;
  return Verdict::Mark;
}

// Whether another item `row` is marked by the settings that changed.
bool otherItemChanged(DrvContext* ctx, const StatusItemDef* row, const ApiState* state, int version) {
  MarkWalk w{ctx, row->id, version, nullptr, 0, 0};
  // An id beyond the allocated rows keeps the null pointer rather than indexing past the table.
  if (state && state->availability && row->id >= 1 && row->id <= state->availabilityRows)
    w.availability = &state->availability[size_t(row->id - 1) * kApiAvailabilityEntries];
  const StatusSwitchLink* link = nullptr;
  if (ApiFindSwitchSetting(row->id, &link) && link && link->mode) {
    w.switchSetting = link->switchSetting;
    w.switchMode = link->mode;
  }
  const bool variants = perObjectItem(row->id);
  // The related list ends at its first 0 or, when full, after kApiAvailabilityEntries settings.
  for (int j = 0; j < kApiAvailabilityEntries && row->related[j]; ++j) {
    const WORD s = row->related[j];
    const int looks = variants ? 4 : 1;
    for (int k = 0; k < looks; ++k) {
      // Look 0 is the setting itself and looks 1 to 3 are kinds 0 to 2: setting 138 is looked at
      // as 138, 990, 991 and 992. A setting without variants comes back unchanged and is just
      // judged again.
      const WORD look = k == 0 ? s : ApiObjectVariant(ctx, s, uint32_t(k - 1));
      switch (judgeSetting(w, s, look, j)) {
        case Verdict::Mark:
          return true;
        case Verdict::StopItem:
          return false;
        case Verdict::Skip:
          break;
      }
    }
  }
  return false;
}

bool pairIn(uint64_t c, uint32_t v, std::initializer_list<std::pair<uint64_t, uint32_t>> pairs) {
  for (const auto& p : pairs)
    if (p.first == c && p.second == v) return true;
  return false;
}

// The set item's own tests; may mark another item (66 marks 64 or 65).
void ownTests(DrvContext* ctx, uint32_t id, const void* record, BYTE* bitmap, uint32_t bytes, int version) {
  switch (id) {
    case 14:
      // The first number of a pair is the value in effect, the second the one requested. {3, 1}
      // marks the item when 1 was asked for and the rules left 3; a mismatch outside the list
      // marks nothing.
      if (pairIn(raw(ctx, kItemNupType), recordU32(record, 4),
                 {{1, 3}, {3, 1}, {3, 2}, {129, 130}, {130, 129}, {161, 163}, {163, 161}, {163, 162}}))
        mark(bitmap, bytes, id);
      break;
    case 15:
      if (pairIn(raw(ctx, kItemDuplexType), recordU32(record, 4),
                 {{18, 17}, {17, 18}, {17, 19}, {21, 20}, {20, 21}, {20, 22}}))
        mark(bitmap, bytes, id);
      break;
    case 19: {
      // The cycle at byte 12 is compared only if the capability answers something other than -1
      // and 0 and the separation sheet is on.
      const int32_t separation = ApiStatusAskCapability(ctx, 76);
      if (separation != -1 && separation != 0 && raw(ctx, kItemSeparationSheet) != 0 &&
          uint32_t(raw(ctx, kItemSeparationCycle)) != recordU32(record, 12))
        mark(bitmap, bytes, id);
      break;
    }
    case 66:
      // Item 66 does not mark itself. The back setting is asked first and marks 64; only if it
      // cannot be selected may the reverse cover mark 65.
      if (differsFromBaseline(ctx, kItemReverseCoverOutside)) {
        if (ApiIsSettingSelectable(ctx, kItemFuncSelectBack, 0, 3)) mark(bitmap, bytes, 64);
        else if (ApiIsSettingSelectable(ctx, kItemFuncSelectReverseCover, 0, 3)) mark(bitmap, bytes, 65);
      }
      break;
    case 67:
      if (raw(ctx, kItemFuncSelectChapter) != recordU32(record, 4)) mark(bitmap, bytes, id);
      break;
    case 28:
      // Needs table version 14 or later and a changed rotation together with a change in at least
      // one of the two layouts.
      if (version >= 14 && differsFromBaseline(ctx, kItemRotationMode) &&
          (differsFromBaseline(ctx, kItemNupLayout) || differsFromBaseline(ctx, kItemBookLayout)))
        mark(bitmap, bytes, id);
      break;
    default:
      break;
  }
}

// The chapter table against the pass's copy: a changed count differs;
// otherwise the used entries (never past wdmChapterMax + 1, nor the copy)
// by first page, kind, tray and print side.
bool chaptersDiffer(DrvContext* ctx, const ChapterEntry* copy, DWORD copied, int32_t countBefore) {
  const auto* table = static_cast<const ChapterEntry*>(ctx->work->chapterTable);
  // A missing table or copy counts as a difference, so the caller saves rather than risk losing a
  // change.
  if (!table || !copy) return true;
  const int32_t count = FmChapGetCount(ctx);
  if (count != countBefore) return true;
  // The smallest of the four bounds wins: with a count of 12, a limit of 10 and room for more, 11
  // entries are compared. A count of 0 compares none.
  const int32_t walk =
      std::min({count, FmChapLimit(ctx) + 1, static_cast<int32_t>(copied), static_cast<int32_t>(ctx->work->chapterCapacity)});
  for (int32_t i = 0; i < walk; ++i) {
    const ChapterEntry& a = table[i];
    const ChapterEntry& b = copy[i];
    if (a.page != b.page || a.kind != b.kind || a.tray != b.tray || a.side != b.side) return true;
  }
  return false;
}

}  // namespace

// Kinds above 2 and settings without a row give the setting back, so callers can use the result
// without checking whether a variant exists.
WORD ApiObjectVariant(DrvContext*, WORD setting, uint32_t kind) {
  if (kind > 2) return setting;
  for (const ObjectVariantRow* row = kObjectVariants; row->setting; ++row)
    if (row->setting == setting) return row->variant[kind];
  return setting;
}

int32_t ApiStatusAskCapability(DrvContext* ctx, uint32_t id) {
  // Through the capability dispatch, as an application would ask, but the
  // set's own last error stays what the set makes it.
  ApiState* state = ApiStateOf(ctx);
  // Without a state there is no handle to ask with; item 19's test treats the -1 as no capability.
  if (!state) return -1;
  const uint32_t kept = state->lastError;
  const int32_t answer = ApiGetCapsDispatch(state->handle, id, nullptr);
  state->lastError = kept;
  return answer;
}

uint32_t ApiBuildAvailability(DrvContext* ctx) {
  const uint32_t lastLow = ApiStatusIdLimit(0), lastHigh = ApiStatusIdLimit(1);
  ApiState* state = ApiStateOf(ctx);
  if (!state || !state->availability) return lastHigh;
  // The version may allow more ids than the table has rows, so the smaller number bounds both the
  // clearing and the walk.
  const uint32_t rows = std::min(lastHigh, state->availabilityRows);
  std::memset(state->availability, 0, size_t(rows) * kApiAvailabilityEntries * sizeof(ApiAvailability));
  // Rows share their settings, and nothing changes while the table is
  // built: each setting's node and judges are asked once.
  std::unordered_map<WORD, ApiAvailability> judged;
  judged.reserve(256);
  for (uint32_t id = 1; id <= rows; ++id) {
    // Jumps the gap between the id ranges: at version 20 the low ids end at 81, so 82 becomes 257.
    // The check after it is needed because the jump can pass the last row.
    if (id > lastLow && id < 257) id = 257;
    if (id > rows) break;
    const StatusItemDef* row = ApiFindStatusItem(id);
    if (!row || !row->enabled) continue;
    ApiAvailability* entries = &state->availability[size_t(id - 1) * kApiAvailabilityEntries];
    for (int j = 0; j < kApiAvailabilityEntries && row->related[j]; ++j) {
      const WORD s = row->related[j];
      auto found = judged.find(s);
      if (found == judged.end()) {
        // A setting without a node keeps both values at 0, and so does one whose judges answer
        // anything but 1.
        ApiAvailability a{0, 0};
        if (const OptionNode* node = ApiFindSettingNode(s, ctx)) {
          a.excluded = RuleIsExcluded(node, 0, ctx) == 1 ? 1 : 0;
          a.state = RuleGetControlState(node, 0, ctx) == 1 ? 1 : 0;
        }
        found = judged.emplace(s, a).first;
      }
      entries[j] = found->second;
    }
  }
  return lastHigh;
}

// Saves the baseline first and builds the table straight after, so that both describe the same
// moment. It renews an existing baseline but does not create the first one.
void ApiRefreshAvailability(DrvContext* ctx) {
  if (!ctx || !ctx->work || !ctx->work->baseline) return;
  CtxFreeBaselineTables(ctx);
  CtxSaveBaseline(ctx);
  ApiBuildAvailability(ctx);
}

int ApiApplyConsequences(DrvContext* ctx, const StatusItemDef* row, const void* record, BYTE* changed,
                         int* prnMethodStored) {
  // Cleared before the checks, so that an early return does not leave an old value with the
  // caller.
  if (prnMethodStored) *prnMethodStored = 0;
  if (!ctx || !ctx->work || !ctx->devmode || !row) return 0;
  // With no baseline there is nothing to compare. The call still succeeds, but no rules run and
  // `changed` is left as it was.
  if (!ctx->work->baseline) return 1;
  const uint32_t id = row->id;
  // The setting is held at 0 for the whole pass and put back to 1 at the end. A new early return
  // below has to restore it too, as the one for a failed copy does.
  const bool uiModeWasOn = raw(ctx, kItemUiModeChange) == 1;
  if (uiModeWasOn) ItemSetRaw(ctx, kItemUiModeChange, 0);

  // The whole table: the rules may raise wdmChapterNum past what was used.
  WorkRecord* work = ctx->work;
  const DWORD entries = work->chapterTable ? work->chapterCapacity : 0;
  auto* copy = entries ? static_cast<ChapterEntry*>(SysAllocUnfilled(size_t(entries) * sizeof(ChapterEntry))) : nullptr;
  // Also taken when the context has no chapter table, since `entries` is then 0. The pass gives up
  // here before any rule has changed a setting.
  if (!copy) {
    if (uiModeWasOn) ItemSetRaw(ctx, kItemUiModeChange, 1);
    return 0;
  }
  std::memcpy(copy, work->chapterTable, size_t(entries) * sizeof(ChapterEntry));
  const int32_t countBefore = FmChapGetCount(ctx);

  // The main setting's rules go first, because followUps reads values they may change.
  runRules(ctx, row->mainSetting);
  followUps(ctx, id, record);

  // Stored at once, so that the next set's reload keeps this change.
  if (ContextItem* method = ItemFind(ctx, kItemPrnMethod)) {
    PdataSaveItem(ctx->printer, ctx, method, SfileGetPrinterIniPath(ctx));
    if (prnMethodStored) *prnMethodStored = 1;
  }
  rederivePublic(ctx, id, record);
  if (ApiTableVersion() < 6 && id == 35) ItemSetRaw(ctx, kItemUseUserMacro, 1);
  // A custom size just set keeps its dots and its place over or under the
  // public fields' limit: the public fields are the dots' 0.1 mm rendering
  // (0 and 0 for a size over the limit), and the merge would take the
  // dots back from that rounding, or drop a size it reads as 0 by 0.
  const bool customSize = id == 7 && recordU32(record, 4) == DMPAPER_USER;
  const uint64_t freeWidth = ItemGetRaw(ctx, kItemFreeSizeWidthDots, nullptr);
  const uint64_t freeLength = ItemGetRaw(ctx, kItemFreeSizeLengthDots, nullptr);
  const uint64_t over = ItemGetRaw(ctx, kItemFreeShortOver, nullptr);
  ApiMergeKeepFinishing(ctx, nullptr);
  if (customSize) {
    ItemSetRaw(ctx, kItemFreeSizeWidthDots, freeWidth);
    ItemSetRaw(ctx, kItemFreeSizeLengthDots, freeLength);
    ItemSetRaw(ctx, kItemFreeShortOver, over);
    // Has to follow the restored over-limit setting, which rederivePublic reads to decide on 0 by
    // 0 after the merge has touched the public record.
    if (over) rederivePublic(ctx, id, record);
  }
  CtxBroadcastRecheck(ctx);

  // Written with or without a bitmap: the chapter item's next call and the
  // next set reload the list from the ini, and would lose the change.
  const bool listsDiffer = chaptersDiffer(ctx, copy, entries, countBefore);
  if (id == 67 || listsDiffer) ExcSaveWorkItems(ctx);
  if (changed) {
    const uint32_t bytes = ApiChangedBitmapBytes();
    // The caller's buffer must hold ApiChangedBitmapBytes() bytes; it is cleared here, so earlier
    // marks are not kept.
    std::memset(changed, 0, bytes);
    const int version = ApiTableVersion();
    const ApiState* state = ApiStateOf(ctx);
    const uint32_t lastLow = ApiStatusIdLimit(0), lastHigh = ApiStatusIdLimit(1);
    for (uint32_t i = 1; i <= lastHigh; ++i) {
      if (i > lastLow && i < 257) i = 257;
      if (i > lastHigh) break;
      const StatusItemDef* other = ApiFindStatusItem(i);
      if (!other || !other->enabled) continue;
      if (i == id) {
        ownTests(ctx, id, record, changed, bytes, version);
        // A rule may have changed the chapters during the set of a quite different item, so 67 is
        // marked from the table comparison and not from that item's settings.
        if (listsDiffer) mark(changed, bytes, 67);
        continue;
      }
      if (otherItemChanged(ctx, other, state, version)) mark(changed, bytes, i);
    }
  }

  if (uiModeWasOn) ItemSetRaw(ctx, kItemUiModeChange, 1);
  SysFreeBlock(copy);
  return 1;
}

// Gives callers outside this pass the plain rule run, without follow-ups, re-derivation or
// marking.
void ApiRunSettingRules(DrvContext* ctx, WORD setting) { runRules(ctx, setting); }
