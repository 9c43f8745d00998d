// Status items of the special pages: the front cover (12), the inserted
// sheets (13), the back cover (64), the reverse cover (65), the media of
// every special page (66) and the chapter list (67).
//
// The covers try a type on a copy of the working DEVMODE before they store
// it: the type's state depends on the tray and switch stored first. The
// chapter item reloads the chapter settings from the per-printer ini on
// every call (another program may have edited the list) and drives the
// chapter sub-commands; every walk of the table stops at its limit,
// whatever wdmChapterNum says.
#include <cstdio>
#include <cstring>

#include "api/api_services.h"
#include "api/api_status.h"
#include "api/api_subcommands.h"
#include "api/status_covers_ids.h"
#include "api/status_records.h"
#include "api/status_shared.h"
#include "features/fm_chapters.h"
#include "settings/item.h"
#include "settings/validation.h"
#include "storage/user_lists.h"

namespace {

using namespace covers_ids;

// Value states of ExcCheckValueStateById.
constexpr int kStateExcluded = 4;
// Refuses type 3 in the front and back cover trials; kStateExcluded is the test for a chapter's
// print side.
constexpr int kStateHidden = 5;
// ApiIsSettingSelectable: not excluded and not disabled.
constexpr uint32_t kUsable = 3;
// Context error for a choice that clashes with other settings, such as back cover kind 3 with
// duplex off, and for a chapter the table does not take.
constexpr uint32_t kErrListRefused = 15;

uint32_t raw32(DrvContext* ctx, WORD id) { return static_cast<uint32_t>(ItemGetRaw(ctx, id, nullptr)); }
bool isOn(DrvContext* ctx, WORD id) { return ItemGetRaw(ctx, id, nullptr) != 0; }
void store(DrvContext* ctx, WORD id, uint32_t value) { ItemSetRaw(ctx, id, value); }
bool selectable(DrvContext* ctx, WORD id, uint32_t value) { return ApiValueSelectable(ctx, id, value); }
// The answer follows the settings in effect at the call, so callers store the tray or switch a
// value depends on before they ask.
int valueState(DrvContext* ctx, WORD id, uint32_t value) {
  return ExcCheckValueStateById(ItemFind(ctx, id), id, value, ctx);
}
// The value's model value id is known and neither excluded nor disabled now.
bool valueUsable(DrvContext* ctx, WORD id, uint32_t value) {
  // A value id of 0 means the model does not know the value, which counts as unusable without
  // asking the rules.
  const uint32_t valueId = ApiFindValueId(ctx, id, static_cast<int32_t>(value));
  return valueId != 0 && ApiIsSettingSelectable(ctx, id, static_cast<WORD>(valueId), kUsable) != 0;
}
// Value id 0 names no value, so the question is about the setting as a whole.
bool settingUsable(DrvContext* ctx, WORD id) { return ApiIsSettingSelectable(ctx, id, 0, kUsable) != 0; }

// Copies sizeof(StatusCommonRecord) bytes out of the caller's buffer, so the record must be at
// least that long, though it need not be aligned.
StatusCommonRecord readCommon(const void* record) {
  StatusCommonRecord r;
  std::memcpy(&r, record, sizeof r);
  return r;
}
// Touches four bytes only; whatever else the caller had in the record stays. The getters use
// offsets 4, 8, 12 and 28 for what the setters read as value, second, third and switchValue.
void writeField(void* record, size_t offset, uint32_t value) {
  std::memcpy(static_cast<BYTE*>(record) + offset, &value, 4);
}

// A copy of the working DEVMODE that a trial restores on every path.
class TrialCopy {
 public:
  // The trial itself writes to the working settings; the copy taken here is what brings the old
  // ones back.
  explicit TrialCopy(DrvContext* ctx) : ctx_(ctx), copy_(ApiSaveDevmode(ctx)) {}
  // Runs at the end of the trial's block and on each return from inside it. Stores meant to last
  // must therefore come after the block closes.
  ~TrialCopy() { ApiRestoreDevmode(ctx_, copy_, 1); }
  // A second object holding the same copy would restore it twice, so copying is ruled out.
  TrialCopy(const TrialCopy&) = delete;
  TrialCopy& operator=(const TrialCopy&) = delete;
  // To be asked before the first trial store: without a copy the stores could not be undone.
  bool ok() const { return copy_ != nullptr; }

 private:
  DrvContext* ctx_;
  BYTE* copy_;
};

// ---- Front cover and inserted sheets ----------------------------------------------

struct SheetSettings {
  // The three settings behind one sheet item; the record carries them at offsets 4, 8 and 28.
  WORD type, tray, onOff;
};
constexpr SheetSettings kFrontCover{kCoverType, kCoverInputTray, kFuncSelectCover};
constexpr SheetSettings kInsertSheet{kMarkPaperType, kMPInputTray, kFuncSelectMark};

// The duplex types under which a front cover's type must be usable by the
// rules too (the cover is printed on the duplexed sheet).
bool coverDuplexChecked(DrvContext* ctx) {
  // The switch is asked first because the type setting can still hold 17 to 19 while duplex is
  // off.
  if (!isOn(ctx, kFuncSelectDuplex)) return false;
  const uint32_t type = raw32(ctx, kDuplexType);
  return type == 17 || type == 18 || type == 19;
}

// Shared by items 12 and 13. A record with switch 0 holds without a look at the settings;
// otherwise type and tray must match exactly, while the switch only has to be on, so a switch
// field of 2 matches a stored 1.
int32_t verifySheet(DrvContext* ctx, uint32_t id, const void* record, const SheetSettings& s) {
  if (!ApiFindSwitchSetting(id, nullptr)) return -1;
  const StatusCommonRecord r = readCommon(record);
  if (r.switchValue == 0) return 1;
  return isOn(ctx, s.onOff) && raw32(ctx, s.type) == r.value && raw32(ctx, s.tray) == r.second ? 1 : -1;
}

// A NULL record asks for the size. Type and tray are reported even when the switch is off.
int32_t getSheet(DrvContext* ctx, void* record, const SheetSettings& s) {
  if (!record) return 32;
  writeField(record, 4, raw32(ctx, s.type));
  writeField(record, 8, raw32(ctx, s.tray));
  writeField(record, 28, raw32(ctx, s.onOff));
  return 32;
}

// ---- Back and reverse covers --------------------------------------------------------

uint32_t backCoverType(uint32_t kind) { return kind == 1 ? 0 : kind; }

// Offset 12 against rdmExtOutput2ReverseCoverOutside when that setting is
// usable now; a setting the rules keep from the user is not compared.
bool outsideHolds(DrvContext* ctx, uint32_t outside) {
  // Usability is judged on the settings as they stand now, which matches the setters: they store
  // the value only when the setting was usable.
  return !settingUsable(ctx, kReverseCoverOutside) || raw32(ctx, kReverseCoverOutside) == outside;
}

// ---- Chapters ------------------------------------------------------------------------

enum : uint32_t { kOpSwitch = 0, kOpAdd = 1, kOpDelete = 2, kOpDeleteAll = 3 };

// Reloads the chapter settings and table from the per-printer ini. The
// class load stores "ChapterMax" into its one byte unclamped: the limits
// are read again, clamped, so the walks keep inside the 512 entries.
void reloadChapters(DrvContext* ctx) {
  // The loaded mark is cleared before the load so that the table is read again instead of being
  // taken as present; without a work area there is no mark to clear.
  if (ctx->work) ctx->work->chapterLoaded = 0;
  UlistLoadModuleIniSettings(ctx);
  UlistLoadChapterLimits(ctx);
}

// The used chapters, bounded by the table's limit.
uint32_t chapterCount(DrvContext* ctx) { return static_cast<uint32_t>(FmChapUsedCount(ctx)); }

// The number wdmChapterPage begins with (decimal); 0 without digits.
uint32_t chapterPageNumber(DrvContext* ctx) {
  // A missing item or an empty text gives 0, which is also the answer for text that starts with no
  // digit.
  ContextItem* item = ItemFind(ctx, kChapItemPage);
  WCHAR text[24] = {};
  if (!item || !ItemGetTextN(ctx, item, text, 24)) return 0;
  const WCHAR* end = text;
  while (*end >= u'0' && *end <= u'9') ++end;
  // Only the leading digits are passed on: for "12-20" the end stops at the dash and the answer is
  // 12.
  return static_cast<uint32_t>(FmChapPageNumber(text, end));
}

void setChapterPage(DrvContext* ctx, uint32_t page) {
  char digits[16];
  // The largest 32-bit value has ten digits, so 16 characters hold any page. The wide text starts
  // zeroed and therefore stays terminated after the digits are copied.
  std::snprintf(digits, sizeof digits, "%u", page);
  WCHAR text[16] = {};
  for (int i = 0; digits[i]; ++i) text[i] = static_cast<WCHAR>(digits[i]);
  ItemSetText(ctx, ItemFind(ctx, kChapItemPage), text);
}

int32_t refuse(DrvContext* ctx, uint32_t code) {
  ApiSetContextError(ctx, code);
  return -1;
}

}  // namespace

// ---- Item 12 -----------------------------------------------------------------------------

int32_t ApiStatusFrontCoverSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // Switch 0 turns the cover off and keeps its type and tray. Otherwise the values are checked,
  // tried together and only then stored.
  const StatusCommonRecord r = readCommon(record);
  if (r.switchValue == 0) {
    store(ctx, kFuncSelectCover, 0);
    return 1;
  }
  if (!selectable(ctx, kCoverType, r.value) || !selectable(ctx, kCoverInputTray, r.second)) return -1;
  {
    // The type's state follows the tray: tried with the tray stored.
    TrialCopy trial(ctx);
    if (!trial.ok()) return refuse(ctx, kApiErrGeneral);
    // Stored for the trial only: the two checks below read the type's state under the record's
    // tray, not under the old one.
    store(ctx, kCoverInputTray, r.second);
    // Type 3 is refused when hidden whether duplex is on or off; the next check covers every type,
    // but only under the duplex types listed above.
    if (r.value == 3 && valueState(ctx, kCoverType, 3) == kStateHidden) return -1;
    if (coverDuplexChecked(ctx) && !valueUsable(ctx, kCoverType, r.value)) return -1;
  }
  // The block's end has put the old tray back, so the tray is stored again here along with type
  // and switch.
  store(ctx, kCoverType, r.value);
  store(ctx, kCoverInputTray, r.second);
  store(ctx, kFuncSelectCover, r.switchValue);
  return 1;
}

int32_t ApiStatusFrontCoverVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  return verifySheet(ctx, id, record, kFrontCover);
}

int32_t ApiStatusFrontCoverGet(DrvContext* ctx, uint32_t, void* record, uint32_t) { return getSheet(ctx, record, kFrontCover); }

// ---- Item 13 -----------------------------------------------------------------------------

int32_t ApiStatusInsertSheetSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  if (r.switchValue == 0) {
    store(ctx, kFuncSelectMark, 0);
    return 1;
  }
  // All checks come before the first store, so a refused record leaves the sheet settings as they
  // were.
  if (!selectable(ctx, kMarkPaperType, r.value) || !selectable(ctx, kMPInputTray, r.second) ||
      !valueUsable(ctx, kMarkPaperType, r.value))
    return -1;
  store(ctx, kMarkPaperType, r.value);
  store(ctx, kMPInputTray, r.second);
  store(ctx, kFuncSelectMark, r.switchValue);
  return 1;
}

int32_t ApiStatusInsertSheetVerify(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  return verifySheet(ctx, id, record, kInsertSheet);
}

int32_t ApiStatusInsertSheetGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  return getSheet(ctx, record, kInsertSheet);
}

// ---- Item 64 -----------------------------------------------------------------------------

int32_t ApiStatusBackCoverSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // This item has no separate switch field: kind 0 turns the cover off, and 1 to 3 turn it on and
  // choose the type.
  const StatusCommonRecord r = readCommon(record);
  const uint32_t kind = r.value;
  if (kind == 0) {
    store(ctx, kFuncSelectBack, 0);
    return 1;
  }
  if (kind > 3) return -1;
  // Kind 3 depends on duplex and gets its own error, so the caller can tell this clash from an
  // unknown kind.
  if (kind == 3 && !isOn(ctx, kFuncSelectDuplex)) return refuse(ctx, kErrListRefused);
  if (!selectable(ctx, kBackCoverInputTray, r.second)) return -1;
  // Declared outside the trial because the answer is found under the trial settings but used after
  // they are undone.
  bool outsideUsable = false;
  {
    TrialCopy trial(ctx);
    if (!trial.ok()) return refuse(ctx, kApiErrGeneral);
    // Cover and tray are set first so that the state of type 3 is read as it would be with this
    // back cover in use.
    store(ctx, kFuncSelectBack, 1);
    store(ctx, kBackCoverInputTray, r.second);
    if (kind == 3 && valueState(ctx, kBackCoverType, 3) == kStateHidden) return refuse(ctx, kErrListRefused);
    // Kinds 1, 2 and 3 are stored as types 0, 2 and 3, since 0 in the record already means off.
    store(ctx, kBackCoverType, backCoverType(kind));
    // Asked last, with switch, tray and type all in place. The third field is checked only if the
    // setting is usable; otherwise it is ignored.
    outsideUsable = settingUsable(ctx, kReverseCoverOutside);
    if (outsideUsable && !selectable(ctx, kReverseCoverOutside, r.third)) return -1;
  }
  store(ctx, kFuncSelectBack, 1);
  store(ctx, kBackCoverType, backCoverType(kind));
  store(ctx, kBackCoverInputTray, r.second);
  // When the setting is not usable it keeps its old value, and the verify handler skips it by the
  // same test.
  if (outsideUsable) store(ctx, kReverseCoverOutside, r.third);
  return 1;
}

int32_t ApiStatusBackCoverVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  if (r.value == 0) return isOn(ctx, kFuncSelectBack) ? -1 : 1;
  // The kind goes through the same mapping as in the setter: a record with kind 1 holds when the
  // stored type is 0.
  return raw32(ctx, kBackCoverType) == backCoverType(r.value) && raw32(ctx, kBackCoverInputTray) == r.second &&
                 outsideHolds(ctx, r.third)
             ? 1
             : -1;
}

int32_t ApiStatusBackCoverGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  if (!isOn(ctx, kFuncSelectBack)) {
    writeField(record, 4, 0);
  } else {
    // Undoes the setter's mapping: stored type 0 reads back as kind 1, while 2 and 3 read back
    // unchanged.
    const uint32_t type = raw32(ctx, kBackCoverType);
    // A type no kind stands for leaves the caller's value.
    if (type == 0 || type == 2 || type == 3) writeField(record, 4, type == 0 ? 1 : type);
  }
  writeField(record, 8, raw32(ctx, kBackCoverInputTray));
  writeField(record, 12, raw32(ctx, kReverseCoverOutside));
  return 32;
}

// ---- Item 65 -----------------------------------------------------------------------------

int32_t ApiStatusReverseCoverSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // Works like the back cover, but kinds 1 and 2 are stored as they are, so no mapping is needed
  // here or in the getter.
  const StatusCommonRecord r = readCommon(record);
  const uint32_t kind = r.value;
  if (kind == 0) {
    store(ctx, kFuncSelectReverseCover, 0);
    return 1;
  }
  if (kind > 2) return -1;
  if (!selectable(ctx, kReverseCoverInputTray, r.second)) return -1;
  bool outsideUsable = false;
  {
    TrialCopy trial(ctx);
    if (!trial.ok()) return refuse(ctx, kApiErrGeneral);
    store(ctx, kFuncSelectReverseCover, 1);
    store(ctx, kReverseCoverInputTray, r.second);
    store(ctx, kReverseCoverType, kind);
    // Items 64 and 65 share this one setting, so the later set of the two decides its value.
    outsideUsable = settingUsable(ctx, kReverseCoverOutside);
    if (outsideUsable && !selectable(ctx, kReverseCoverOutside, r.third)) return -1;
  }
  store(ctx, kFuncSelectReverseCover, 1);
  store(ctx, kReverseCoverType, kind);
  store(ctx, kReverseCoverInputTray, r.second);
  if (outsideUsable) store(ctx, kReverseCoverOutside, r.third);
  return 1;
}

int32_t ApiStatusReverseCoverVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  if (r.value == 0) return isOn(ctx, kFuncSelectReverseCover) ? -1 : 1;
  return raw32(ctx, kReverseCoverType) == r.value && raw32(ctx, kReverseCoverInputTray) == r.second &&
                 outsideHolds(ctx, r.third)
             ? 1
             : -1;
}

int32_t ApiStatusReverseCoverGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  if (!isOn(ctx, kFuncSelectReverseCover)) {
    writeField(record, 4, 0);
  } else {
    const uint32_t type = raw32(ctx, kReverseCoverType);
    // For any other stored type, offset 4 keeps what the caller put there.
    if (type == 1 || type == 2) writeField(record, 4, type);
  }
  writeField(record, 8, raw32(ctx, kReverseCoverInputTray));
  writeField(record, 12, raw32(ctx, kReverseCoverOutside));
  return 32;
}

// ---- Item 66 -----------------------------------------------------------------------------

int32_t ApiStatusSpecialMediaSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const StatusCommonRecord r = readCommon(record);
  // The value is checked against the front cover's media setting alone and then stored for all
  // five kinds of page.
  if (!selectable(ctx, kCoverMediaType, r.value)) return -1;
  for (WORD id : {kCoverMediaType, kBackCoverMediaType, kMPInputMediaType, kChapterMediaType, kReverseCoverMediaType})
    store(ctx, id, r.value);
  return 1;
}

int32_t ApiStatusSpecialMediaGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return 32;
  // One setting answers for all five, since a set gives them the same value. If they were changed
  // separately, this is the inserted sheets' media only.
  writeField(record, 4, raw32(ctx, kMPInputMediaType));
  return 32;
}

// ---- Item 67 -----------------------------------------------------------------------------

int32_t ApiStatusChaptersSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  // Structure version 1 (36 bytes) from interface version 13, 2 (40 bytes)
  // from 15.
  const uint32_t version = ApiGateSetVersion(id, record);
  if (!version) return -1;
  // Only the fields of the record's own version are read.
  ChapterStatusRecord r{};
  // A version 1 record ends at 36 bytes, so copying 40 would read past it; the field it lacks
  // stays 0 from the initialiser.
  std::memcpy(&r, record, version >= 2 ? 40 : 36);
  if (r.function > 1) return -1;

  // Must come before the count: the delete range and the empty-list rule have to use the list as
  // it is now.
  reloadChapters(ctx);
  const uint32_t n = chapterCount(ctx);
  if (r.operation == kOpSwitch) {
    // Chapters cannot be switched on with an empty list: function 1 with no chapters stores 0,
    // with two chapters it stores 1.
    store(ctx, kFuncSelectChapter, r.function == 1 && n == 0 ? 0 : r.function);
    return 1;
  }
  // On while the values are checked, as their states depend on the settings in effect; the
  // record's own function replaces it once the checks are passed.
  store(ctx, kFuncSelectChapter, 1);
  if (r.operation != kOpAdd && r.operation != kOpDelete && r.operation != kOpDeleteAll) return -1;
  // Chapter numbers count from 1, so an empty list refuses every delete.
  if (r.operation == kOpDelete && (r.number < 1 || r.number > n)) return -1;

  // Stays 0 for kinds 0 and 1, and for kind 3 in a version 1 record, which has no last page.
  uint32_t lastPage = 0;
  if (r.operation == kOpAdd) {
    if (r.firstPage < uint32_t(kChapterFirstPage) || r.firstPage > uint32_t(kChapterLastPage)) return -1;
    if (r.kind != 0 && r.kind != 1 && r.kind != 3) return -1;
    if (r.kind == 3 && ApiVersionInEffect() < 15) return -1;
    if (r.kind == 0) {
      if (!selectable(ctx, kChapItemTray, r.tray) || r.printSide > 2) return -1;
      if (r.printSide == 2 && !isOn(ctx, kFuncSelectDuplex)) return refuse(ctx, kErrListRefused);
      // The print side's state is asked next and depends on the tray, so the tray has to be stored
      // first.
      store(ctx, kChapItemTray, r.tray);
      if (valueState(ctx, kChapItemPrint, r.printSide) == kStateExcluded) return refuse(ctx, kErrListRefused);
    } else if (r.kind == 3) {
      if (!selectable(ctx, kChapItemTray, r.tray)) return -1;
      if (version >= 2) {
        if (r.lastPage < uint32_t(kChapterFirstPage) || r.lastPage > uint32_t(kChapterLastPage) ||
            r.lastPage < r.firstPage)
          return -1;
        lastPage = r.lastPage;
      }
    }
  }
  store(ctx, kFuncSelectChapter, r.function);

  ApiSubcommandRecord sub{};
  switch (r.operation) {
    case kOpAdd:
      // The sub-command's record carries only the pages. Kind, tray and print side reach it
      // through these settings, so they must be stored before the call. Kind 1 uses neither tray
      // nor side.
      store(ctx, kChapItemKind, r.kind);
      setChapterPage(ctx, r.firstPage);
      if (r.kind == 0 || r.kind == 3) store(ctx, kChapItemTray, r.tray);
      if (r.kind == 0) store(ctx, kChapItemPrint, r.printSide);
      sub.io[0] = r.firstPage;
      sub.io[2] = lastPage;
      // Preset to "refused": an add the table cannot take (no chapter
      // dialog in this model) must not read as added.
      sub.io[3] = 1;
      if (!ApiSubcommand(ctx, 2, &sub) || sub.io[3] != 0) return refuse(ctx, kErrListRefused);
      return 1;
    case kOpDelete:
      // The record counts from 1 and the table from 0: chapter 3 is entry 2.
      sub.io[0] = r.number - 1;
      // Preset to 1 as for the add: only a sub-command that clears it counts as done.
      sub.io[1] = 1;
      if (!ApiSubcommand(ctx, 3, &sub) || sub.io[1] != 0) return refuse(ctx, kApiErrGeneral);
      // The count was taken before the delete, so 1 means the list is now empty and the switch
      // must go off with it.
      if (n == 1) store(ctx, kFuncSelectChapter, 0);
      return 1;
    // Only "delete all" gets here; unknown operations were refused before the switch.
    default:
      sub.io[0] = 1;
      if (!ApiSubcommand(ctx, 4, &sub) || sub.io[0] != 0) return refuse(ctx, kApiErrGeneral);
      store(ctx, kFuncSelectChapter, 0);
      return 1;
  }
}

int32_t ApiStatusChaptersVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  // Offsets 4 to 35 exist in every version.
  ChapterStatusRecord r{};
  std::memcpy(&r, record, 36);
  // Counts the table as the set left it, without reloading it from the ini.
  const uint32_t n = chapterCount(ctx);
  const uint32_t on = raw32(ctx, kFuncSelectChapter);
  switch (r.operation) {
    case kOpSwitch:
      // Follows the setter's rule: with an empty list the switch is expected to be 0 even if the
      // record asked for 1.
      return on == (n ? r.function : 0) ? 1 : -1;
    case kOpAdd: {
      // The chapter item settings still hold what the add stored, so they stand for the new
      // chapter; the last page is not compared.
      if (n == 0 || on != r.function || raw32(ctx, kChapItemKind) != r.kind || chapterPageNumber(ctx) != r.firstPage)
        return -1;
      if ((r.kind == 0 || r.kind == 3) && raw32(ctx, kChapItemTray) != r.tray) return -1;
      if (r.kind == 0 && raw32(ctx, kChapItemPrint) != r.printSide) return -1;
      return 1;
    }
    case kOpDelete:
      // The deleted chapter cannot be looked up any more, so the one thing checked is that an
      // empty list has its switch off.
      return n != 0 || on == 0 ? 1 : -1;
    case kOpDeleteAll:
      return n == 0 && on == 0 ? 1 : -1;
    default:
      return -1;
  }
}

int32_t ApiStatusChaptersGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  uint32_t used = 0;
  const int32_t size = ApiGateGetSize(ctx, id, version, &used);
  // A size query returns here, before the reload, and so leaves the chapter settings alone.
  if (size < 0 || !record) return size;

  reloadChapters(ctx);
  uint32_t number = 0;
  // Offset 16 is input: the chapter the caller wants, counted from 1. With 0 only the switch and
  // the count are filled in.
  std::memcpy(&number, static_cast<BYTE*>(record) + 16, 4);
  const uint32_t n = chapterCount(ctx);
  if (number > n) return refuse(ctx, kApiErrRefused);
  CtxBroadcastRecheck(ctx);
  ExcSaveWorkItems(ctx);

  writeField(record, 4, raw32(ctx, kFuncSelectChapter));
  writeField(record, 12, n);
  if (number != 0) {
    ApiSubcommandRecord sub{};
    sub.io[0] = number - 1;
    ApiSubcommand(ctx, 5, &sub);
    // Answers 1 to 4 go to offsets 20 to 32 in order; answer 2 is the kind, tested below.
    writeField(record, 20, sub.io[1]);
    writeField(record, 24, sub.io[2]);
    writeField(record, 28, sub.io[3]);
    writeField(record, 32, sub.io[4]);
    // Offset 36 exists only in the 40-byte version 2 record. Only kind 3 has a last page; other
    // kinds report 0.
    if (used >= 2) writeField(record, 36, sub.io[2] == 3 ? sub.io[5] : 0);
  }
  return size;
}
