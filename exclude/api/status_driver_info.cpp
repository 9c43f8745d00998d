// Status item 50: the driver information record and its sub-codes.
#include "api/status_driver_info.h"

#include <cstring>
#include <iterator>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/status_driver_info_ids.h"
#include "api/status_shared.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/locks.h"
#include "storage/settings_file.h"
#include "storage/user_lists.h"
#include "values/exc_values.h"
#include "zplat/memoryapi.h"

namespace {

using namespace driver_info_ids;

// Moves small pieces of driver state between an application's record and the working settings, one
// piece per sub-code. Set, verify and get first find the row that acts for the record's sub-code,
// and the row's set or get action then picks the helper that does the work. Setters check the
// number at 24 or the text at 40 before they store it in the settings; the user code also goes on
// to a store outside them. Getters write their answers back into the same record. The punch texts
// take two calls on one handle: the first answers a size that is remembered in the handle's state,
// and the second is held against it.
constexpr uint32_t kApiErrBadText = 11;
constexpr uint32_t kApiErrNoSet = 12;
constexpr uint32_t kApiErrNoGet = 13;
constexpr uint32_t kApiErrAdminOnly = 14;
constexpr DWORD kJobControlPage = 1010;
constexpr WORD kJobControlButton = 2570;
constexpr size_t kTextAt = 40;
constexpr size_t kTextBytes = kDriverInfoRecordSize - kTextAt;  // 260
constexpr size_t kVersionTextAt = 8;
constexpr int kVersionTextBytes = 32;
constexpr size_t kUserCodeDigits = 8;
constexpr int kTrackIdBytes = 20;
constexpr uint32_t kScratchWatermarkSlot = 256;
constexpr uint32_t kWatermarkIdsCapability = 32;
// getVersions takes what stands between the '=' and the next '*', here 7.048. The '=' has to stay,
// because the search for it is used without a NULL test.
constexpr char kCoreBanner[] = "********CoreVersion=7.048********";

// The columns are sub-code, set action, get action, first version and switch setting. The last one
// is read only by the kSwitch get and is 0 in other rows. Row 250, for example, makes a get at
// version 12 or later read setting 70, while a set with it is refused.
constexpr DriverInfoSubCode kSubCodes[] = {
    {0, DriverInfoSet::kNothing, DriverInfoGet::kVersions, 0, 0},
    {246, DriverInfoSet::kUserCode, DriverInfoGet::kUserCode, 13, 0},
    {247, DriverInfoSet::kScratchWatermark, DriverInfoGet::kRefused, 12, 0},
    {248, DriverInfoSet::kRefused, DriverInfoGet::kPunchTexts, 12, 0},
    {249, DriverInfoSet::kRefused, DriverInfoGet::kSwitch, 12, kExtOutputIndexRotation},
    {250, DriverInfoSet::kRefused, DriverInfoGet::kSwitch, 12, kFuncSelectReverseCover},
    {251, DriverInfoSet::kRefused, DriverInfoGet::kSwitch, 12, kScaleCentering},
    {252, DriverInfoSet::kRefused, DriverInfoGet::kSwitch, 12, kFuncSelectChapter},
    {253, DriverInfoSet::kRefused, DriverInfoGet::kSwitch, 12, kFuncSelectBack},
    {254, DriverInfoSet::kFlagWord, DriverInfoGet::kFlagWord, 12, 0},
    {256, DriverInfoSet::kTrackId, DriverInfoGet::kTrackId, 10, 0},
};

BYTE* at(void* record, size_t offset) { return static_cast<BYTE*>(record) + offset; }

// The row that acts now: found and reached by the version in effect.
const DriverInfoSubCode* actingRow(const void* record) {
  const DriverInfoSubCode* row = ApiFindDriverInfoSubCode(ApiRecordU32(record, 4));
  // A sub-code that is too new gives NULL just like an unknown one, so the handlers need a single
  // test. With version 12 in effect, 254 acts and 246, which starts at 13, does not.
  return row && ApiVersionInEffect() >= row->firstVersion ? row : nullptr;
}

// The length of the record's text at 40: -1 when the field holds no NUL
// (such a text is refused rather than read on past the record).
int32_t fieldTextLength(const void* record) {
  const BYTE* text = static_cast<const BYTE*>(record) + kTextAt;
  const void* nul = std::memchr(text, 0, kTextBytes);
  // An empty text gives 0, which is not a failure here; callers that need content must test for
  // it. The longest text is 259 bytes, with its NUL in the record's last byte.
  return nul ? static_cast<int32_t>(static_cast<const BYTE*>(nul) - text) : -1;
}

// Sub-code 246: the user code, 1 to 8 decimal digits.
int32_t setUserCode(DrvContext* ctx, void* record) {
  // Both gates come before the text is looked at, so a caller without the right to set the code
  // learns nothing about its text. Only the administrator test sets an error here.
  if (!ApiIsPageControlUsable(ctx, kJobControlPage, kJobControlButton, 2)) return -1;
  if (!SysCheckAdminAccess()) {
    ApiSetContextError(ctx, kApiErrAdminOnly);
    return -1;
  }
  const int32_t length = fieldTextLength(record);
  if (length < 0) return -1;
  const char* text = reinterpret_cast<const char*>(at(record, kTextAt));
  // Digits are checked before the length, and only in the first eight places. So 12x4 ends with
  // the bad-text error, while the nine digits 123456789 pass this loop and are refused by the
  // length test below, which sets no error.
  for (int32_t i = 0; i < length && i < int32_t(kUserCodeDigits); ++i) {
    if (text[i] < '0' || text[i] > '9') {
      ApiSetContextError(ctx, kApiErrBadText);
      return -1;
    }
  }
  if (length == 0 || length > int32_t(kUserCodeDigits)) return -1;
  // Whether the store already holds a user code for this printer; what it
  // holds is not needed and is wiped at once.
  WCHAR held[9] = {};
  // Only the answer matters: zero sends the new code through ApiWriteJobItem, anything else writes
  // the printer's JCUserCode value directly. The buffer has room for eight digits and a NUL.
  const int inStore = ApiJcReadItem(ctx->printer, 1, 1, held);
  SysWipeMemory(held, sizeof held);
  char code[kUserCodeDigits + 1] = {};
  std::memcpy(code, text, size_t(length));
  // The setting has to hold the code before the branch below, because ApiWriteJobItem is handed
  // only the context and a mask, not the text.
  ItemSetRaw(ctx, kUserCode, reinterpret_cast<uintptr_t>(code));
  int32_t result = 1;
  if (!inStore) {
    ApiWriteJobItem(ctx, 0x1);
  } else {
    WCHAR wide[kUserCodeDigits + 1] = {};
    for (int32_t i = 0; i < length; ++i) wide[i] = static_cast<WCHAR>(static_cast<unsigned char>(code[i]));
    // The size is in bytes and counts the closing NUL, as REG_SZ data should: the code 1234 is
    // written as (4 + 1) * 2 = 10 bytes.
    if (!PdataWriteTyped(ctx->printer, wide, DWORD(length + 1) * sizeof(WCHAR), REG_SZ, u"JCUserCode")) {
      ApiSetContextError(ctx, kApiErrGeneral);
      result = -1;
    }
    SysWipeMemory(wide, sizeof wide);
  }
  SysWipeMemory(code, sizeof code);
  return result;
}

// Sub-code 247: stored watermark v (1-based) copied into the scratch slot
// 256; the working settings end as they began. A watermark that does not
// load leaves the slot as it was.
int32_t setScratchWatermark(DrvContext* ctx, const void* record) {
  const uint32_t v = ApiRecordU32(record, 24);
  if (v == kScratchWatermarkSlot) return -1;
  // The list is asked for twice, first without a buffer for its length and then with one to fill
  // it. A count of zero or less means there is no watermark to copy.
  const int32_t count = ApiCapsComposite(ctx, kWatermarkIdsCapability, nullptr);
  if (count <= 0) return -1;
  auto* ids = static_cast<uint32_t*>(SysAllocZero(size_t(count) * sizeof(uint32_t)));
  if (!ids) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return -1;
  }
  const int32_t got = ApiCapsComposite(ctx, kWatermarkIdsCapability, ids);
  bool listed = false;
  for (int32_t i = 0; i < got && i < count; ++i) listed = listed || ids[i] == v;
  SysFreeBlock(ids);
  // The block is freed before this test so that a refusal does not leak it. A list that grew
  // between the two calls is refused, since the ids read may not be the whole of it.
  if (!listed || got > count) return -1;
  const int depth = CtxSnapshotDepth(ctx);
  CtxPushSnapshot(ctx);
  // The push is checked by its effect on the depth. If it had not taken place, the load would
  // overwrite the caller's own settings and the pop would remove a level that belongs to someone
  // else.
  if (CtxSnapshotDepth(ctx) != depth + 1) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return -1;
  }
  const char empty[1] = {0};
  ItemSetRaw(ctx, kWmChar, reinterpret_cast<uintptr_t>(empty));
  ItemSetRaw(ctx, kWmImage, reinterpret_cast<uintptr_t>(empty));
  // A watermark that does not load leaves the slot as it was: the load's
  // status tells (its answer does not). The save reports nothing: its
  // answer is always 0.
  ctx->work->loadStatus = kSfileUnreadable;
  // The record counts watermarks from 1 and the load counts from 0, so v = 3 loads index 2.
  UlistLoadWatermarkByIndex(ctx, static_cast<int>(v - 1));
  const bool loaded = ctx->work->loadStatus == kSfileAccepted;
  if (loaded) UlistSaveWatermarkByIndex(ctx, static_cast<int>(kScratchWatermarkSlot));
  // The pop comes before the result is judged, so the settings are restored after a failed load as
  // well as after a good one.
  CtxPopSnapshot(ctx, 1);
  // The popped level stays allocated for the next push: its copy of the
  // settings (identity texts among them) is not kept.
  const int left = CtxSnapshotDepth(ctx);
  // After the pop the depth is also the index of the level just given up: a push from depth 0
  // fills snapshots[0], and the pop makes the depth 0 again. The bound and the NULL test keep the
  // wipe inside the levels that exist.
  if (left < kSnapshotLevels && ctx->work->snapshots[left]) SysWipeMemory(ctx->work->snapshots[left], sizeof(DevmodeBuffer));
  if (!loaded) {
    ApiSetContextError(ctx, kApiErrGeneral);
    return -1;
  }
  return 1;
}

// Sub-code 256: a long text is cut, not refused as a long user code is, so 25 characters store
// their first 20. An empty text is accepted, and only a field without a NUL fails.
int32_t setTrackId(DrvContext* ctx, const void* record) {
  if (fieldTextLength(record) < 0) return -1;
  char id[kTrackIdBytes + 1] = {};
  ApiCopyAnsiCell(id, kTrackIdBytes + 1, static_cast<const BYTE*>(record) + kTextAt, kTextBytes);
  ItemSetRaw(ctx, kTrackId, reinterpret_cast<uintptr_t>(id));
  return 1;
}

// Whether every byte of [start, start + bytes) lies in committed, writable
// pages of the process.
bool writableRange(uintptr_t start, size_t bytes) {
  const uintptr_t end = start + bytes;
  // A range that wraps past the top of the address space would end below its start, and the loop
  // would then check nothing.
  if (end < start) return false;
  // VirtualQuery describes one run of like pages at a time, so a range over several runs takes
  // several rounds. With p = 0x10800 in a run at 0x10000 of 0x2000 bytes, the next round starts at
  // 0x12000.
  for (uintptr_t p = start; p < end;) {
    MEMORY_BASIC_INFORMATION info{};
    if (VirtualQuery(reinterpret_cast<const void*>(p), &info, sizeof info) != sizeof info) return false;
    if (info.State != MEM_COMMIT) return false;
    // The base protection lies in the low byte. Modifier bits such as PAGE_NOCACHE lie above it
    // and would make the equality tests below fail.
    const DWORD protect = info.Protect & 0xFF;
    if (protect != PAGE_READWRITE && protect != PAGE_EXECUTE_READWRITE && protect != PAGE_WRITECOPY &&
        protect != PAGE_EXECUTE_WRITECOPY)
      return false;
    const uintptr_t next = reinterpret_cast<uintptr_t>(info.BaseAddress) + info.RegionSize;
    // Each round must move forward; a run that ends at or before p would otherwise keep the loop
    // going for ever.
    if (next <= p) return false;
    p = next;
  }
  return true;
}

// Sub-code 248: the texts of the punch-hole values that hold now.
int32_t getPunchTexts(DrvContext* ctx, void* record) {
  const uint32_t mode = ApiRecordU32(record, 24), second = ApiRecordU32(record, 28);
  if (mode > 1 || (mode == 1 && second == 0)) {
    ApiSetContextError(ctx, kApiErrRefused);
    return -1;
  }
  WORD setting = kFuncSelectPunch;
  int32_t needed = 0;
  // This call only measures. If the first setting has no texts the second is tried, and `setting`
  // keeps the one that answered, so the copy at the end reads the same list that was measured.
  int answer = ExcListHoldingValueTexts(ctx, setting, 0, nullptr, &needed);
  if (answer == 0) {
    setting = kPunchHoleCommand;
    answer = ExcListHoldingValueTexts(ctx, setting, 0, nullptr, &needed);
  }
  if (answer == -1) return -1;
  if (answer == 0) return kDriverInfoRecordSize;
  ApiState* state = ApiStateOf(ctx);
  if (mode == 0) {
    ApiRecordPutU32(record, 28, static_cast<uint32_t>(needed));
    // Kept for the mode-1 call that follows on this handle. If 40 bytes were answered here and the
    // list has since grown to 52, that call is refused.
    if (state) state->punchTextBytes = needed;
    return kDriverInfoRecordSize;
  }
  // Mode 1: at most what this handle's last mode-0 call answered, and only
  // into pages the process has committed and may write.
  const int32_t promised = state ? state->punchTextBytes : 0;
  if (promised > 0 && needed > promised) return -1;
  const uintptr_t buffer = second;
  if (!writableRange(buffer, size_t(needed))) {
    ApiSetContextError(ctx, kApiErrRefused);
    return -1;
  }
  ExcListHoldingValueTexts(ctx, setting, needed, reinterpret_cast<char*>(buffer), nullptr);
  return kDriverInfoRecordSize;
}

int32_t getUserCode(DrvContext* ctx, void* record) {
  ApiRecordPutU32(record, 24, ApiIsPageControlUsable(ctx, kJobControlPage, kJobControlButton, 2) ? 1 : 0);
  // The job items are read before the code's bytes are fetched, so that the fetch sees what this
  // read brought in.
  ApiReadJobItems(ctx, 0x1);
  size_t size = 0;
  const BYTE* code = ApiAnsiItemBytes(ctx, kUserCode, &size);
  if (!code) return kDriverInfoRecordSize;
  size_t length = 0;
  while (length < size && code[length]) ++length;
  // length < size means that a NUL was found inside the item, so copying length + 1 bytes brings
  // it along. An empty or longer code leaves the text field as the caller passed it.
  if (length >= 1 && length <= kUserCodeDigits && length < size) std::memcpy(at(record, kTextAt), code, length + 1);
  return kDriverInfoRecordSize;
}

int32_t getVersions(DrvContext* ctx, void* record) {
  const WCHAR* version = ctx->model ? MdlText(ctx->model, kMdlFileVersion) : nullptr;
  // The cell covers offsets 8 to 39 and ends just before the text field at 40, so the two version
  // texts do not touch.
  ApiPutAnsiCell(reinterpret_cast<char*>(at(record, kVersionTextAt)), kVersionTextBytes, version);
  const char* from = std::strchr(kCoreBanner, '=') + 1;
  const size_t length = std::strcspn(from, "*");
  std::memcpy(at(record, kTextAt), from, length);
  at(record, kTextAt)[length] = 0;
  return kDriverInfoRecordSize;
}

// The track ID at 40: its first 20 bytes, NUL-padded, and a NUL after them.
int32_t getTrackId(DrvContext* ctx, void* record) {
  size_t size = 0;
  const BYTE* id = ApiAnsiItemBytes(ctx, kTrackId, &size);
  std::memset(at(record, kTextAt), 0, kTrackIdBytes + 1);
  if (id) ApiCopyAnsiCell(reinterpret_cast<char*>(at(record, kTextAt)), kTrackIdBytes + 1, id, size);
  return kDriverInfoRecordSize;
}

}  // namespace

const DriverInfoSubCode* ApiDriverInfoSubCodes(uint32_t* count) {
  if (count) *count = static_cast<uint32_t>(std::size(kSubCodes));
  return kSubCodes;
}

const DriverInfoSubCode* ApiFindDriverInfoSubCode(uint32_t subCode) {
  // The sub-codes have gaps, so they cannot serve as an index into the table: 255, for one, has no
  // row.
  for (const DriverInfoSubCode& row : kSubCodes)
    if (row.subCode == subCode) return &row;
  return nullptr;
}

int32_t ApiSetDriverInfo(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const DriverInfoSubCode* row = actingRow(record);
  if (!row) return 1;
  switch (row->set) {
    case DriverInfoSet::kNothing: return 1;
    case DriverInfoSet::kUserCode: return setUserCode(ctx, record);
    case DriverInfoSet::kScratchWatermark: return setScratchWatermark(ctx, record);
    case DriverInfoSet::kRefused:
      ApiSetContextError(ctx, kApiErrNoSet);
      return -1;
    case DriverInfoSet::kFlagWord: {
      const uint32_t value = ApiRecordU32(record, 24);
      const int check = ItemCheckValue(kFlagWord, static_cast<int32_t>(value), ctx);
      // The answers 0, 2 and 3 refuse the value before anything is stored; other answers let it
      // through unchanged.
      if (check == 0 || check == 2 || check == 3) return -1;
      ItemSetRaw(ctx, kFlagWord, value);
      return 1;
    }
    case DriverInfoSet::kTrackId: return setTrackId(ctx, record);
  }
  return 1;
}

int32_t ApiVerifyDriverInfo(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const DriverInfoSubCode* row = actingRow(record);
  // Only the flag word is compared with what was stored. The other sub-codes pass, as does one
  // that does not act.
  if (!row || row->set != DriverInfoSet::kFlagWord) return 1;
  return static_cast<uint32_t>(ItemGetRaw(ctx, kFlagWord, nullptr)) == ApiRecordU32(record, 24) ? 1 : -1;
}

int32_t ApiGetDriverInfo(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  // A NULL record is a question about the size, so it has to be answered before actingRow reads
  // the sub-code.
  if (!record) return kDriverInfoRecordSize;
  const DriverInfoSubCode* row = actingRow(record);
  if (!row) return kDriverInfoRecordSize;
  switch (row->get) {
    case DriverInfoGet::kVersions: return getVersions(ctx, record);
    case DriverInfoGet::kUserCode: return getUserCode(ctx, record);
    case DriverInfoGet::kRefused:
      ApiSetContextError(ctx, kApiErrNoGet);
      return -1;
    case DriverInfoGet::kPunchTexts: return getPunchTexts(ctx, record);
    case DriverInfoGet::kSwitch:
      ApiRecordPutU32(record, 24,
                      ApiIsSettingSelectable(ctx, row->setting, 0, 3)
                          ? static_cast<uint32_t>(ItemGetRaw(ctx, row->setting, nullptr))
                          : 0);
      return kDriverInfoRecordSize;
    case DriverInfoGet::kFlagWord:
      ApiRecordPutU32(record, 24, static_cast<uint32_t>(ItemGetRaw(ctx, kFlagWord, nullptr)));
      return kDriverInfoRecordSize;
    case DriverInfoGet::kTrackId: return getTrackId(ctx, record);
  }
  return kDriverInfoRecordSize;
}
