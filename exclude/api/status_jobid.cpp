// Status items 10, 26, 59 and 60: the job type with its identity texts, the
// user ID, the authentication user and the authentication mode.
//
// Item 10's set checks everything before it changes anything; it then saves
// the per-printer ini keys first (a failed save refuses before the store is
// written), then the texts and the job-control store.
#include "api/status_jobid.h"

#include <cstddef>
#include <cstring>
#include <string_view>

#include "api/api_services.h"
#include "api/api_status.h"
#include "api/status_records.h"
#include "model/value_scanners.h"
#include "settings/devmode_public.h"
#include "settings/item.h"
#include "settings/item_queries.h"
#include "settings/sys_env.h"
#include "settings/validation.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"

namespace {

// Settings.
constexpr WORD kItemPaperSize = 8;             // dmPaperSize
constexpr WORD kItemOutPaperSize = 46;         // rdmOutPaperSize
constexpr WORD kItemFuncSelectWaterMark = 60;  // rdmFuncSelectWaterMark
constexpr WORD kItemUserId = 202;              // rdmUserID
constexpr WORD kItemOwnerName = 204;           // rdmOwnerName
constexpr WORD kItemMergeFileName = 205;       // rdmMergeFileName
constexpr WORD kItemDocumentName = 206;        // rdmDocumentName
constexpr WORD kItemJobPassword = 207;         // rdmJOBPassword
constexpr WORD kItemStoredPassword = 208;      // rdmStoredPassword
constexpr WORD kItemPrnMethod = 209;           // rdmPrnMethod
constexpr WORD kItemSharedPrnData = 607;       // rdmSharedPrnData
constexpr WORD kItemOvlPath = 973;             // wdmOvlPath
constexpr WORD kItemAuthUserName = 1141;       // wdmAuthenticationUserName
constexpr WORD kItemAuthPassword = 1142;       // wdmAuthenticationPassword
constexpr WORD kItemNetworkKey = 1143;         // wdmAuthenticationNetworkKey
constexpr WORD kItemAuthMode = 10354;          // rdmPrnFuncAuthenticationMode
constexpr WORD kItemAuthSecureMode = 10355;    // rdmPrnFuncAuthenticationSecureMode

// Job-control store masks.
constexpr uint32_t kJcOwner = 0x2;
constexpr uint32_t kJcJobPassword = 0x4;
constexpr uint32_t kJcUserId = 0x8;
constexpr uint32_t kJcDocument = 0x10;
constexpr uint32_t kJcStoredPassword = 0x80;
constexpr uint32_t kJcAuthUser = 0x800;
constexpr uint32_t kJcAuthPassword = 0x1000;
constexpr uint32_t kJcNetworkKey = 0x2000;

// Error codes the handlers store.
constexpr uint32_t kErrNewer = 6;
constexpr uint32_t kErrText = 11;
constexpr uint32_t kErrAdmin = 14;
constexpr uint32_t kErrGeneral = 100;

// Print methods.
enum : uint32_t {
  kNormal = 0,
  kSecurity = 1,
  kProof = 2,
  kStored = 3,
  kMarge = 5,
  kOverlay = 7,
  kHold = 8,
  kSave = 9,
  kPrintAndSave = 10,
};

// Item 10's flags.
enum : uint32_t {
  kFlagUserId = 0x1,
  kFlagJobPassword = 0x2,
  kFlagStoredPassword = 0x4,
  kFlagOwner = 0x8,
  kFlagDocument = 0x10,
  kFlagMerge = 0x20,
  kFlagOverlay = 0x40,
  kFlagLongJobPassword = 0x80,
  kFlagLongStoredPassword = 0x100,
  kFlagHoldDocument = 0x200,
  kFlagSaveDocument = 0x400,
  kFlagSavePassword = 0x800,
  kFlagPrintSaveDocument = 0x1000,
  kFlagPrintSavePassword = 0x2000,
  kFlagSharedData = 0x4000,
};

// A text field of a record: offset and size, the NUL included.
struct Field {
  uint32_t offset;
  uint32_t size;
};
template <typename R, size_t N>
constexpr Field fieldOf(size_t offset, char (R::*)[N]) {
  return Field{uint32_t(offset), uint32_t(N)};
}
#define ZELT_FIELD(R, m) fieldOf<R>(offsetof(R, m), &R::m)
// JobTypeRecord (item 10); item 26's record is its version-1 layout.
constexpr Field kUserIdField = ZELT_FIELD(JobTypeRecord, userId);
constexpr Field kJobPasswordField = ZELT_FIELD(JobTypeRecord, jobPassword);
constexpr Field kStoredPasswordField = ZELT_FIELD(JobTypeRecord, storedPassword);
constexpr Field kOwnerField = ZELT_FIELD(JobTypeRecord, ownerName);
constexpr Field kDocumentField = ZELT_FIELD(JobTypeRecord, documentName);
constexpr Field kMergeField = ZELT_FIELD(JobTypeRecord, mergeFileName);
constexpr Field kOverlayField = ZELT_FIELD(JobTypeRecord, overlayPath);
constexpr Field kLongJobPasswordField = ZELT_FIELD(JobTypeRecord, longJobPassword);
constexpr Field kLongStoredPasswordField = ZELT_FIELD(JobTypeRecord, longStoredPassword);
constexpr Field kHoldDocumentField = ZELT_FIELD(JobTypeRecord, holdDocumentName);
constexpr Field kSaveDocumentField = ZELT_FIELD(JobTypeRecord, saveDocumentName);
constexpr Field kSavePasswordField = ZELT_FIELD(JobTypeRecord, savePassword);
constexpr Field kPrintSaveDocumentField = ZELT_FIELD(JobTypeRecord, printSaveDocumentName);
constexpr Field kPrintSavePasswordField = ZELT_FIELD(JobTypeRecord, printSavePassword);
constexpr uint32_t kSharedDataOffset = offsetof(JobTypeRecord, sharedPrinterData);
constexpr uint32_t kMethodOffset = offsetof(JobTypeRecord, printMethod);
constexpr uint32_t kFlagsOffset = offsetof(JobTypeRecord, flags);
static_assert(offsetof(UserIdRecord, userId) == offsetof(JobTypeRecord, userId) &&
              offsetof(UserIdRecord, flags) == kFlagsOffset && sizeof(UserIdRecord::userId) == kUserIdField.size);
constexpr uint32_t kUserIdRecordBytes = sizeof(UserIdRecord);
// AuthUserRecord (item 59) and NetworkKeyRecord (item 60).
constexpr uint32_t kAuthUserBytes = sizeof(AuthUserRecord);
constexpr Field kAuthUserNameField = ZELT_FIELD(AuthUserRecord, userName);
constexpr Field kAuthPasswordField = ZELT_FIELD(AuthUserRecord, password);
constexpr uint32_t kModeOffset = offsetof(AuthUserRecord, mode);
static_assert(offsetof(NetworkKeyRecord, mode) == kModeOffset);
constexpr uint32_t kNetworkKeyBytes = sizeof(NetworkKeyRecord);
constexpr Field kNetworkKeyField = ZELT_FIELD(NetworkKeyRecord, networkKey);
#undef ZELT_FIELD

uint32_t readU32(const void* record, uint32_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, static_cast<const BYTE*>(record) + offset, 4);
  return v;
}
void writeU32(void* record, uint32_t offset, uint32_t v) { std::memcpy(static_cast<BYTE*>(record) + offset, &v, 4); }

// The text of a field up to the NUL inside it; false when the field holds
// none (nothing past the field is ever looked at).
bool fieldText(const void* record, Field f, std::string_view* out) {
  const char* p = reinterpret_cast<const char*>(static_cast<const BYTE*>(record) + f.offset);
  const void* nul = std::memchr(p, 0, f.size);
  if (!nul) return false;
  *out = std::string_view(p, size_t(static_cast<const char*>(nul) - p));
  return true;
}

// The bytes a text setting holds, the NUL included; 0 without the setting.
size_t settingBytes(DrvContext* ctx, WORD id) {
  const ContextItem* item = ItemFind(ctx, id);
  return item && ItemFieldPtr(ctx, item) ? ItemSize(item) : 0;
}
// Whether a text of `length` bytes fits the setting whole.
bool fitsSetting(DrvContext* ctx, WORD id, size_t length) { return length + 1 <= settingBytes(ctx, id); }

// The setting's text, read within its field.
std::string_view settingText(DrvContext* ctx, WORD id) {
  const ContextItem* item = ItemFind(ctx, id);
  const BYTE* field = item ? ItemFieldPtr(ctx, item) : nullptr;
  if (!field || !ItemSize(item)) return {};
  const char* p = reinterpret_cast<const char*>(field);
  const void* nul = std::memchr(p, 0, ItemSize(item));
  return std::string_view(p, nul ? size_t(static_cast<const char*>(nul) - p) : ItemSize(item));
}

// Stores a text that the checks found to fit: the field is emptied and the
// bytes copied up to the text's NUL (which lies inside the caller's field).
void storeText(DrvContext* ctx, WORD id, std::string_view text) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return;
  ItemWriteValue(ctx, item, reinterpret_cast<uint64_t>(text.data()));
}

// Copies a setting's text of `min`-`max` bytes into a record field, which
// was zeroed; any other length leaves the field empty.
void copyOut(void* record, Field f, std::string_view text, size_t min, size_t max) {
  if (text.size() < min || text.size() > max || text.size() + 1 > f.size) return;
  std::memcpy(static_cast<BYTE*>(record) + f.offset, text.data(), text.size());
}

bool allDigits(std::string_view t) { return MdlIsAllDigits(t.data()) == 1; }
bool alphanumeric(std::string_view t) { return MdlIsAlphanumeric(t.data()) == 1; }

int32_t refuse(DrvContext* ctx, uint32_t code) {
  ApiSetContextError(ctx, code);
  return -1;
}

// A capability answer as the handlers read it: through the dispatch, the
// set's printer handle and last error kept.
int32_t askCapability(DrvContext* ctx, uint32_t id) { return ApiStatusAskCapability(ctx, id); }

// The job password's length: capability 83, where -1 and 0 count as 4.
int32_t jobPasswordLength(DrvContext* ctx) {
  const int32_t answer = askCapability(ctx, 83);
  return answer == -1 || answer == 0 ? 4 : answer;
}

// The context whose item-10 set saved ini keys last, and which (one calling
// thread at a time, under the boundary lock).
DrvContext* g_savedKeysContext = nullptr;
uint32_t g_savedKeys = 0;

int saveItem(DrvContext* ctx, WORD id) {
  ContextItem* item = ItemFind(ctx, id);
  if (!item) return 0;
  return PdataSaveItem(ctx->printer, ctx, item, SfileGetPrinterIniPath(ctx));
}

// The texts of item 10's record that the checks accepted, held as views
// into the caller's record until they are stored.
struct JobTexts {
  std::string_view userId, jobPassword, longJobPassword, storedPassword, longStoredPassword, owner, document,
      merge, overlay, savePassword;
};

// Reads a field that a flag names: the text inside it, refused (error 7)
// without a NUL inside the field or when longer than the setting it goes to.
bool takeText(DrvContext* ctx, const void* record, Field f, WORD setting, std::string_view* out) {
  if (!fieldText(record, f, out)) return false;
  return setting == 0 || fitsSetting(ctx, setting, out->size());
}

// The three user-ID rules. Returns 1 passed, -1 refused (the error stored).
int32_t userIdRule(DrvContext* ctx, char rule, uint32_t flags, std::string_view id) {
  if (flags & kFlagUserId) {
    if (rule == 'A') return id.empty() || alphanumeric(id) ? 1 : -1;
    if (id.empty()) return -1;
    if (!alphanumeric(id)) return rule == 'C' ? refuse(ctx, kErrText) : -1;
    return 1;
  }
  if (rule == 'A') return 1;
  ApiReadJobItems(ctx, kJcUserId);
  return settingText(ctx, kItemUserId).empty() ? -1 : 1;
}

// A 4-digit field: exactly 4 digits (or empty when `emptyOk`).
bool shortPasswordOk(std::string_view t, bool emptyOk) {
  if (t.empty()) return emptyOk;
  return t.size() == 4 && allDigits(t);
}
// A long field: 4-8 digits, at most 4 when the model's length is 4 (or
// empty when `emptyOk`).
bool longPasswordOk(std::string_view t, int32_t length, bool emptyOk) {
  if (t.empty()) return emptyOk;
  if (t.size() < 4 || t.size() > 8 || !allDigits(t)) return false;
  return length != 4 || t.size() <= 4;
}

}  // namespace

const ItemVersionGate kJobTypeGates[4] = {{0, 0}, {392, 1}, {408, 10}, {484, 14}};

uint32_t ApiJobTypeTakeSavedKeys(DrvContext* ctx) {
  const uint32_t keys = ctx && g_savedKeysContext == ctx ? g_savedKeys : 0;
  if (ctx && g_savedKeysContext == ctx) {
    g_savedKeysContext = nullptr;
    g_savedKeys = 0;
  }
  return keys;
}

void ApiJobTypeStoreKeys(DrvContext* ctx, uint32_t keys) {
  if (!ctx) return;
  if (keys & kJobTypeKeyMethod) saveItem(ctx, kItemPrnMethod);
  if (keys & kJobTypeKeyOverlay) saveItem(ctx, kItemOvlPath);
  if (keys & kJobTypeKeySharedData) saveItem(ctx, kItemSharedPrnData);
}

// ---- Item 10 ----------------------------------------------------------------------------

int32_t ApiSetJobType(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  // A version-0 record is read as version 1; a newer one as the newest.
  uint32_t version = readU32(record, 0);
  if (version == 0) version = 1;
  if (version > 3) version = 3;
  if (ApiVersionInEffect() < int32_t(kJobTypeGates[version].lowestVersion)) return -1;
  const int32_t length = jobPasswordLength(ctx);
  if (length == 8 && version == 1) return -1;

  const uint32_t method = readU32(record, kMethodOffset);
  if (method == 4 || method == 6 || method > 10) return -1;
  if (ItemCheckValue(kItemPrnMethod, int32_t(method), ctx) != 1) return -1;
  if (method == kStored) {
    int32_t paper = int16_t(ItemGetRaw(ctx, kItemOutPaperSize, nullptr));
    if (paper == 1024) paper = int16_t(ItemGetRaw(ctx, kItemPaperSize, nullptr));
    if (DmIsCustomPaperCode(paper) && ApiTryAlertMessage(ctx, kItemPrnMethod, 10075, kStored, 1) == 1) return -1;
  }

  uint32_t flags = readU32(record, kFlagsOffset);
  if (version == 1) flags &= ~0x7F80u;
  if (version == 2) flags &= ~0x7E00u;

  // Every text a flag names is read within its field first.
  JobTexts t;
  const bool identity = method != kMarge && method != kOverlay;
  struct Named {
    uint32_t flag;
    Field field;
    WORD setting;
    std::string_view* out;
  };
  const Named named[] = {
      {identity ? kFlagUserId : 0u, kUserIdField, kItemUserId, &t.userId},
      {method == kSecurity ? kFlagJobPassword : 0u, kJobPasswordField, kItemJobPassword, &t.jobPassword},
      {method == kSecurity ? kFlagLongJobPassword : 0u, kLongJobPasswordField, kItemJobPassword, &t.longJobPassword},
      {method == kStored ? kFlagStoredPassword : 0u, kStoredPasswordField, kItemStoredPassword, &t.storedPassword},
      {method == kStored ? kFlagLongStoredPassword : 0u, kLongStoredPasswordField, kItemStoredPassword,
       &t.longStoredPassword},
      {method == kStored ? kFlagOwner : 0u, kOwnerField, kItemOwnerName, &t.owner},
      {method == kStored ? kFlagDocument : method == kHold ? kFlagHoldDocument
                         : method == kSave ? kFlagSaveDocument
                         : method == kPrintAndSave ? kFlagPrintSaveDocument : 0u,
       kDocumentField, kItemDocumentName, &t.document},
      {method == kMarge ? kFlagMerge : 0u, kMergeField, kItemMergeFileName, &t.merge},
      {method == kOverlay ? kFlagOverlay : 0u, kOverlayField, kItemOvlPath, &t.overlay},
      {method == kSave ? kFlagSavePassword : method == kPrintAndSave ? kFlagPrintSavePassword : 0u,
       kLongStoredPasswordField, kItemStoredPassword, &t.savePassword},
  };
  for (const Named& n : named)
    if (n.flag && (flags & n.flag) && !takeText(ctx, record, n.field, n.setting, n.out)) return -1;

  bool applyShared = false;
  uint32_t shared = 0;
  switch (method) {
    case kNormal:
      if (userIdRule(ctx, 'A', flags, t.userId) != 1) return -1;
      break;
    case kSecurity:
      if (userIdRule(ctx, 'B', flags, t.userId) != 1) return -1;
      // Each password the caller names is tested: a long field must not
      // slip an unchecked password in behind a checked short one.
      if (flags & (kFlagJobPassword | kFlagLongJobPassword)) {
        if ((flags & kFlagJobPassword) && !shortPasswordOk(t.jobPassword, false)) return -1;
        if ((flags & kFlagLongJobPassword) && !longPasswordOk(t.longJobPassword, length, false)) return -1;
      } else {
        ApiReadJobItems(ctx, kJcJobPassword);
        if (settingText(ctx, kItemJobPassword).size() < 4) return -1;
      }
      break;
    case kProof:
      if (userIdRule(ctx, 'B', flags, t.userId) != 1) return -1;
      break;
    case kStored:
      if (userIdRule(ctx, 'A', flags, t.userId) != 1) return -1;
      if ((flags & kFlagStoredPassword) && !shortPasswordOk(t.storedPassword, true)) return -1;
      if ((flags & kFlagLongStoredPassword) && !longPasswordOk(t.longStoredPassword, length, true)) return -1;
      if ((flags & kFlagOwner) && ApiTextHasChar(t.owner.data(), '"')) return -1;
      if ((flags & kFlagDocument) && ApiTextHasChar(t.document.data(), '"')) return -1;
      break;
    case kMarge:
      if ((flags & kFlagMerge) && !ApiCheckFileNameChars(t.merge.data(), 0)) return -1;
      break;
    case kOverlay:
      if (ItemGetRaw(ctx, kItemFuncSelectWaterMark, nullptr) != 0) return -1;
      if (flags & kFlagOverlay) {
        if (t.overlay.empty() || !ApiIsRpoFileName(t.overlay.data())) return -1;
      } else if (settingText(ctx, kItemOvlPath).empty()) {
        return -1;
      }
      break;
    case kHold:
      if (userIdRule(ctx, 'C', flags, t.userId) != 1) return -1;
      if ((flags & kFlagHoldDocument) && ApiTextHasChar(t.document.data(), '"')) return refuse(ctx, kErrText);
      break;
    case kSave:
    case kPrintAndSave: {
      const uint32_t docFlag = method == kSave ? kFlagSaveDocument : kFlagPrintSaveDocument;
      const uint32_t pwFlag = method == kSave ? kFlagSavePassword : kFlagPrintSavePassword;
      if (userIdRule(ctx, 'C', flags, t.userId) != 1) return -1;
      if ((flags & docFlag) && ApiTextHasChar(t.document.data(), '"')) return refuse(ctx, kErrText);
      if (flags & pwFlag) {
        if (!t.savePassword.empty() && (t.savePassword.size() < 4 || t.savePassword.size() > 8)) return -1;
        if (!allDigits(t.savePassword)) return refuse(ctx, kErrText);
      }
      if ((flags & kFlagSharedData) && ApiIsSettingSelectable(ctx, kItemSharedPrnData, 0, 3)) {
        shared = readU32(record, kSharedDataOffset);
        if (ItemCheckValue(kItemSharedPrnData, int32_t(shared), ctx) != 1) return -1;
        applyShared = true;
      }
      break;
    }
    default:
      return -1;
  }

  // One probe of the overlay path gives the full path that is stored; a
  // full path that does not fit 260 bytes is refused there.
  char fullPath[260] = {};
  if (method == kOverlay && (flags & kFlagOverlay)) {
    if (ApiProbeWritablePath(t.overlay.data(), fullPath) != 1) return -1;
    if (!fitsSetting(ctx, kItemOvlPath, std::strlen(fullPath))) return -1;
  }

  // The per-printer ini keys first: a set whose keys did not save would be
  // undone by the next set's reload after reporting success.
  // Each key is noted before its write: a write that failed half-way is
  // stored again by the rollback too.
  g_savedKeysContext = ctx;
  g_savedKeys = kJobTypeKeyMethod;
  ItemSetRaw(ctx, kItemPrnMethod, method);
  if (saveItem(ctx, kItemPrnMethod) != 1) return refuse(ctx, kErrGeneral);
  if (method == kOverlay && (flags & kFlagOverlay)) {
    g_savedKeys |= kJobTypeKeyOverlay;
    storeText(ctx, kItemOvlPath, fullPath);
    if (saveItem(ctx, kItemOvlPath) != 1) return refuse(ctx, kErrGeneral);
  }
  if (applyShared) {
    g_savedKeys |= kJobTypeKeySharedData;
    ItemSetRaw(ctx, kItemSharedPrnData, shared);
    if (saveItem(ctx, kItemSharedPrnData) != 1) return refuse(ctx, kErrGeneral);
  }

  // Then the texts and the job-control store.
  if (identity && (flags & kFlagUserId)) {
    storeText(ctx, kItemUserId, t.userId);
    ApiWriteJobItem(ctx, kJcUserId);
  }
  switch (method) {
    case kSecurity:
      if (flags & kFlagJobPassword) {
        storeText(ctx, kItemJobPassword, t.jobPassword);
        ApiWriteJobItem(ctx, kJcJobPassword);
      }
      if (flags & kFlagLongJobPassword) {
        storeText(ctx, kItemJobPassword, t.longJobPassword);
        ApiWriteJobItem(ctx, kJcJobPassword);
      }
      break;
    case kStored:
      if (flags & kFlagStoredPassword) {
        storeText(ctx, kItemStoredPassword, t.storedPassword);
        ApiWriteJobItem(ctx, kJcStoredPassword);
      }
      if (flags & kFlagOwner) {
        storeText(ctx, kItemOwnerName, t.owner);
        ApiWriteJobItem(ctx, kJcOwner);
      }
      if (flags & kFlagDocument) {
        storeText(ctx, kItemDocumentName, t.document);
        ApiWriteJobItem(ctx, kJcDocument);
      }
      if (flags & kFlagLongStoredPassword) {
        storeText(ctx, kItemStoredPassword, t.longStoredPassword);
        ApiWriteJobItem(ctx, kJcStoredPassword);
      }
      break;
    case kMarge:
      if (flags & kFlagMerge) storeText(ctx, kItemMergeFileName, t.merge);
      break;
    case kHold:
      if (flags & kFlagHoldDocument) storeText(ctx, kItemDocumentName, t.document);
      break;
    case kSave:
    case kPrintAndSave:
      if (flags & (method == kSave ? kFlagSaveDocument : kFlagPrintSaveDocument))
        storeText(ctx, kItemDocumentName, t.document);
      if (flags & (method == kSave ? kFlagSavePassword : kFlagPrintSavePassword))
        storeText(ctx, kItemStoredPassword, t.savePassword);
      break;
    default:
      break;
  }
  return 1;
}

int32_t ApiVerifyJobType(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  return uint32_t(ItemGetRaw(ctx, kItemPrnMethod, nullptr)) == readU32(record, kMethodOffset) ? 1 : -1;
}

int32_t ApiGetJobType(DrvContext* ctx, uint32_t, void* record, uint32_t version) {
  if (!ctx) return -1;
  const uint32_t v = version == 0 ? 3 : version;
  if (v > 3) return refuse(ctx, kErrNewer);
  if (ApiVersionInEffect() < int32_t(kJobTypeGates[v].lowestVersion)) return refuse(ctx, kErrNewer);
  const int32_t size = int32_t(kJobTypeGates[v].recordSize);
  if (!record) return size;
  if (jobPasswordLength(ctx) == 8 && v == 1) return refuse(ctx, kErrNewer);

  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  ProfLoadItem(ctx, ItemFind(ctx, kItemPrnMethod), ini, nullptr, nullptr);
  ProfLoadItem(ctx, ItemFind(ctx, kItemSharedPrnData), ini, nullptr, nullptr);

  auto* r = static_cast<BYTE*>(record);
  const uint32_t flags = v == 1 ? 0x7Fu : v == 2 ? 0x1F9u : 0x7FF9u;
  writeU32(r, kMethodOffset, uint32_t(ItemGetRaw(ctx, kItemPrnMethod, nullptr)));
  writeU32(r, kFlagsOffset, flags);
  // Each version's own bytes only: 12-389, 390-407, 408-476.
  constexpr uint32_t kV1Texts = kUserIdField.offset, kV2Texts = kLongJobPasswordField.offset,
                     kV3Texts = kHoldDocumentField.offset, kV3End = offsetof(JobTypeRecord, pad477);
  std::memset(r + kV1Texts, 0, kV2Texts - kV1Texts);
  if (v >= 2) std::memset(r + kV2Texts, 0, kV3Texts - kV2Texts);
  if (v >= 3) std::memset(r + kV3Texts, 0, kV3End - kV3Texts);

  ApiReadJobItems(ctx, kJcUserId);
  copyOut(r, kUserIdField, settingText(ctx, kItemUserId), 1, 8);
  ApiReadJobItems(ctx, kJcJobPassword);
  if (flags & kFlagJobPassword)
    copyOut(r, kJobPasswordField, settingText(ctx, kItemJobPassword), 1, 4);
  else if (flags & kFlagLongJobPassword)
    copyOut(r, kLongJobPasswordField, settingText(ctx, kItemJobPassword), 1, 8);
  ApiReadJobItems(ctx, kJcStoredPassword);
  if (flags & kFlagStoredPassword)
    copyOut(r, kStoredPasswordField, settingText(ctx, kItemStoredPassword), 1, 4);
  else if (flags & kFlagLongStoredPassword)
    copyOut(r, kLongStoredPasswordField, settingText(ctx, kItemStoredPassword), 1, 8);
  ApiReadJobItems(ctx, kJcOwner);
  copyOut(r, kOwnerField, settingText(ctx, kItemOwnerName), 1, 16);
  ApiReadJobItems(ctx, kJcDocument);
  copyOut(r, kDocumentField, settingText(ctx, kItemDocumentName), 1, 16);
  copyOut(r, kMergeField, settingText(ctx, kItemMergeFileName), 1, 64);
  copyOut(r, kOverlayField, settingText(ctx, kItemOvlPath), 1, 259);
  if (v == 3) {
    const std::string_view document = settingText(ctx, kItemDocumentName);
    const std::string_view stored = settingText(ctx, kItemStoredPassword);
    copyOut(r, kHoldDocumentField, document, 1, 16);
    copyOut(r, kSaveDocumentField, document, 1, 16);
    copyOut(r, kPrintSaveDocumentField, document, 1, 16);
    copyOut(r, kSavePasswordField, stored, 1, 8);
    copyOut(r, kPrintSavePasswordField, stored, 1, 8);
    writeU32(r, kSharedDataOffset, uint32_t(ItemGetRaw(ctx, kItemSharedPrnData, nullptr)));
  }
  return size;
}

// ---- Item 26 ----------------------------------------------------------------------------

int32_t ApiSetUserId(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  std::string_view id;
  if (!fieldText(record, kUserIdField, &id) || !fitsSetting(ctx, kItemUserId, id.size())) return -1;
  if (!id.empty() && !alphanumeric(id)) return -1;
  const uint64_t method = ItemGetRaw(ctx, kItemPrnMethod, nullptr);
  if (id.empty() && (method == kSecurity || method == kProof)) return -1;
  storeText(ctx, kItemUserId, id);
  ApiWriteJobItem(ctx, kJcUserId);
  return 1;
}

int32_t ApiGetUserId(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ctx) return -1;
  if (!record) return int32_t(kUserIdRecordBytes);
  auto* r = static_cast<BYTE*>(record);
  writeU32(r, kFlagsOffset, 0);
  std::memset(r + kUserIdField.offset, 0, kUserIdField.size);
  ApiReadJobItems(ctx, kJcUserId);
  const std::string_view id = settingText(ctx, kItemUserId);
  if (!id.empty() && id.size() <= 8) {
    std::memcpy(r + kUserIdField.offset, id.data(), id.size());
    writeU32(r, kFlagsOffset, kFlagUserId);
  }
  return int32_t(kUserIdRecordBytes);
}

// ---- Items 59 and 60 -------------------------------------------------------------------

namespace {
// 0 off, 1 on, 2 on with secure mode.
uint32_t authMode(DrvContext* ctx) {
  if (!ItemGetRaw(ctx, kItemAuthMode, nullptr)) return 0;
  return ItemGetRaw(ctx, kItemAuthSecureMode, nullptr) ? 2 : 1;
}

// Each byte of a text: never a DBCS lead byte, and allowed for `kind`.
bool textCharsAllowed(std::string_view t, int kind) {
  for (char c : t) {
    const auto b = static_cast<unsigned char>(c);
    if (IsDBCSLeadByte(b) || !ItemIsAllowedTextChar(WCHAR(b), kind)) return false;
  }
  return true;
}
}  // namespace

int32_t ApiGetAuthUser(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ctx) return -1;
  if (record) writeU32(record, kModeOffset, authMode(ctx));
  return int32_t(kAuthUserBytes);
}

int32_t ApiGetAuthMode(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!ctx) return -1;
  if (record) writeU32(record, kModeOffset, authMode(ctx));
  return int32_t(kNetworkKeyBytes);
}

int32_t ApiSetAuthUser(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  const int32_t current = askCapability(ctx, 89);
  const int32_t nameCap = askCapability(ctx, 90);
  const int32_t passwordCap = askCapability(ctx, 91);
  if (current == -1 || current == 0 || nameCap == -1 || nameCap == 0 || passwordCap == -1 || passwordCap == 0)
    return -1;
  // A text is refused when longer than the capability, its field or the
  // setting that receives it allows.
  auto limit = [&](int32_t cap, Field f, WORD setting) {
    size_t n = f.size - 1;
    if (cap > 0 && size_t(cap) < n) n = size_t(cap);
    const size_t room = settingBytes(ctx, setting);
    n = room ? (room - 1 < n ? room - 1 : n) : 0;
    return n;
  };
  std::string_view name, password;
  if (!fieldText(record, kAuthUserNameField, &name)) return -1;
  if (!textCharsAllowed(name, 1)) return refuse(ctx, kErrText);
  if (name.empty() || name.size() > limit(nameCap, kAuthUserNameField, kItemAuthUserName)) return -1;

  // The current mode, from the get handler itself: the export would open a
  // second printer handle and read its own failure as mode 0.
  BYTE probe[kAuthUserBytes] = {};
  writeU32(probe, 0, 1);
  const uint32_t mode = ApiGetAuthUser(ctx, 59, probe, 1) == -1 ? 0 : readU32(probe, kModeOffset);
  SysWipeMemory(probe, sizeof probe);

  if (!fieldText(record, kAuthPasswordField, &password)) return -1;
  if (ApiVersionInEffect() == 12 && mode == 2 && password.empty()) return -1;
  if (!textCharsAllowed(password, 2)) return refuse(ctx, kErrText);
  if (password.size() > limit(passwordCap, kAuthPasswordField, kItemAuthPassword)) return -1;

  storeText(ctx, kItemAuthUserName, name);
  storeText(ctx, kItemAuthPassword, password);
  ApiWriteJobItem(ctx, kJcAuthUser);
  ApiWriteJobItem(ctx, kJcAuthPassword);
  return 1;
}

int32_t ApiSetAuthMode(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  const int32_t level = askCapability(ctx, 82);
  if (level == -1 || level == 0) return -1;
  if (!SysCheckAdminAccess()) return refuse(ctx, kErrAdmin);
  const uint32_t mode = readU32(record, kModeOffset);
  if (mode > 2 || (mode == 2 && level < 2)) return -1;
  std::string_view key;
  if (mode == 2) {
    if (!fieldText(record, kNetworkKeyField, &key)) return -1;
    for (char c : key) {
      const auto b = static_cast<unsigned char>(c);
      if (IsDBCSLeadByte(b) || b < 32 || b > 126) return refuse(ctx, kErrText);
    }
    if (key.size() > 32 || !fitsSetting(ctx, kItemNetworkKey, key.size())) return -1;
  }

  const uint64_t oldMode = ItemGetRaw(ctx, kItemAuthMode, nullptr);
  const uint64_t oldSecure = ItemGetRaw(ctx, kItemAuthSecureMode, nullptr);
  auto putBack = [&] {
    ItemSetRaw(ctx, kItemAuthMode, oldMode);
    ItemSetRaw(ctx, kItemAuthSecureMode, oldSecure);
  };
  ItemSetRaw(ctx, kItemAuthMode, mode != 0 ? 1 : 0);
  ItemSetRaw(ctx, kItemAuthSecureMode, mode == 2 ? 1 : 0);
  if (PdataWriteItem(ctx->printer, ctx, ItemFind(ctx, kItemAuthMode)) != 1) {
    putBack();
    return -1;
  }
  if (PdataWriteItem(ctx->printer, ctx, ItemFind(ctx, kItemAuthSecureMode)) != 1) {
    putBack();
    PdataWriteItem(ctx->printer, ctx, ItemFind(ctx, kItemAuthMode));
    return -1;
  }
  if (mode == 2) {
    storeText(ctx, kItemNetworkKey, key);
    ApiWriteJobItem(ctx, kJcNetworkKey);
  }
  return 1;
}

int32_t ApiVerifyAuthMode(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  if (!ctx || !record) return -1;
  const bool on = ItemGetRaw(ctx, kItemAuthMode, nullptr) != 0;
  const bool secure = ItemGetRaw(ctx, kItemAuthSecureMode, nullptr) != 0;
  switch (readU32(record, kModeOffset)) {
    case 0: return !on && !secure ? 1 : -1;
    case 1: return on && !secure ? 1 : -1;
    case 2: return on && secure ? 1 : -1;
    default: return 1;
  }
}
