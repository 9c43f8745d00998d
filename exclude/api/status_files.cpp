// Status items of the settings files and presets: item 1 loads a settings
// file into the job's settings or reads its preset name and comment; item
// 56 applies a stored preset or reads an entry's name and comment.
//
// The records (824 bytes, PresetStatusRecord):
//    0 u32        structure version
//    4 char[260]  item 1: the settings file's path (input)
//  264 char[37]   the preset name (output)
//  301 char[513]  the preset comment, "\n" pairs given as CR LF (output)
//  816 u32        item 56: the preset number, 1-based (input)
#include <cstring>

#include "api/api_caps_internal.h"
#include "api/api_services.h"
#include "api/status_files.h"
#include "api/status_paths.h"
#include "api/status_shared.h"
#include "features/fm_presets.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "settings/item_predicates.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/settings_file.h"
#include "storage/storage_classes.h"
#include "storage/user_lists.h"

namespace {

constexpr WORD kItemPrnMethod = 209;         // rdmPrnMethod
constexpr WORD kItemFuncSelectMargin = 67;   // rdmFuncSelectMargin

constexpr size_t kPathAt = 4;
constexpr size_t kNameAt = 264;
constexpr int kNameBytes = 37;
constexpr size_t kCommentAt = 301;
constexpr int kCommentBytes = 513;
constexpr size_t kPresetNumberAt = 816;
constexpr int32_t kPresetRecordSize = 824;
constexpr size_t kSectionUnits = 261;

// The job-control items a settings-file load exchanges: the user code read,
// then owner, job password, user ID, document name, stored password and the
// authentication user name written.
constexpr uint32_t kJobItemsRead = 0x1;
constexpr uint32_t kJobItemsWritten[] = {0x2, 0x4, 0x8, 0x10, 0x80, 0x800};

enum : uint32_t { kErrFileUnusable = 10, kErrFileRefused = 1001 };

BYTE* at(void* record, size_t offset) { return static_cast<BYTE*>(record) + offset; }

// Each backslash followed by 'n' becomes CR LF; the trail byte of a
// double-byte character is never taken for either.
void breakLines(char* text, size_t bytes) {
  for (size_t i = 0; i < bytes && text[i]; ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i]))) {
      if (i + 1 < bytes && text[i + 1]) ++i;
      continue;
    }
    if (text[i] == '\\' && i + 1 < bytes && text[i + 1] == 'n') {
      text[i] = '\r';
      text[i + 1] = '\n';
      ++i;
    }
  }
}

// The name and comment into their fields: each ends with a NUL inside its
// field, cut on a character boundary.
void putNameAndComment(void* record, const WCHAR* name, const WCHAR* comment) {
  char* nameField = reinterpret_cast<char*>(at(record, kNameAt));
  char* commentField = reinterpret_cast<char*>(at(record, kCommentAt));
  ApiPutAnsiCell(nameField, kNameBytes, name);
  ApiPutAnsiCell(commentField, kCommentBytes, comment);
  breakLines(commentField, kCommentBytes);
}

// The record's path, read within its field and held to a plain file in the
// folders of drives and shares. The settings storage reads settings files
// from drive paths only: a share's file would load nothing, so it is not
// usable either. Sets error 10 when the path is not.
bool recordPath(DrvContext* ctx, const void* record, WCHAR* path) {
  if (ApiReadPathField(static_cast<const BYTE*>(record) + kPathAt, kApiPathFieldBytes, path) &&
      ApiCheckApplicationPath(path) && path[1] == u':')
    return true;
  ApiSetContextError(ctx, kErrFileUnusable);
  return false;
}

// The sanitised section a whole import of `text` reads: the driver's name
// when the file keeps RstVersion there (a file this driver exported), else
// the printer's.
void importSection(DrvContext* ctx, const char* text, const WCHAR* file, WCHAR* section) {
  WCHAR driver[kSectionUnits];
  SfileCopyText(driver, PdataGetDriverName(ctx), kSectionUnits);
  ProfSanitizeSection(driver);
  bool driverSection = false;
  if (driver[0]) {
    WCHAR probe[16] = {};
    if (const char* start = text ? ProfMemFindSection(driver, text) : nullptr) {
      DWORD offset = 0;
      ProfMemGetString(u"RstVersion", u"*", probe, 16, start, &offset);
    } else {
      ProfGetString(driver, u"RstVersion", u"*", probe, 16, file);
    }
    driverSection = !(probe[0] == u'*' && probe[1] == 0);
  }
  if (driverSection) {
    SfileCopyText(section, driver, kSectionUnits);
  } else {
    SfileCopyText(section, PdataGetPrinterName(ctx), kSectionUnits);
    ProfSanitizeSection(section);
  }
}

// Owns the file text of one read.
struct FileText {
  char* text = nullptr;
  ~FileText() {
    if (text) ProfMemFree(text);
  }
};

}  // namespace

// ---- Item 1 ------------------------------------------------------------------------------------

int32_t ApiStatusSettingsFileSet(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint64_t method = ItemGetRaw(ctx, kItemPrnMethod, nullptr);
  if (method == 3 || method == 5 || method == 7) return -1;
  WCHAR path[kApiPathUnits];
  if (!recordPath(ctx, record, path)) return -1;

  if (ItemAnyLockSet(ctx)) {
    auto* section = static_cast<WCHAR*>(SysAllocZero(kApiPathUnits * sizeof(WCHAR)));
    if (!section) {
      ApiSetContextError(ctx, kApiErrGeneral);
      return -1;
    }
    SfileCopyText(section, PdataGetPrinterName(ctx), kApiPathUnits);
    const int same = ExcCheckLockedValues(ctx, path, section, kSfileRead);
    SysFreeBlock(section);
    if (!same) return -1;
  }

  // The file's chapter settings stand: the chapter module must not load the
  // per-printer ini's over them later.
  ctx->work->chapterLoaded = 1;
  ExcLoadSettingsFile(ctx->printer, path, 0, ctx);
  // A file that was refused, unreadable or would move a locked value loaded
  // nothing that may go on: no margin reset, no job identity, no class save.
  switch (CtxGetLoadStatus(ctx)) {
    case kSfileAccepted:
      break;
    case kSfileHeaderMismatch:
      ApiSetContextError(ctx, kErrFileRefused);
      return -1;
    case kSfileUnreadable:
      ApiSetContextError(ctx, kErrFileUnusable);
      return -1;
    default:
      ApiSetContextError(ctx, kApiErrRefused);
      return -1;
  }

  if (ItemGetRaw(ctx, kItemFuncSelectMargin, nullptr) == 0) ApiResetMarginItems(ctx);
  ApiReadJobItems(ctx, kJobItemsRead);
  for (uint32_t bit : kJobItemsWritten) ApiWriteJobItem(ctx, bit);
  PdataSaveDocumentClasses(ctx->printer, ctx);
  return 1;
}

// Reads the file once: the section a load would choose, its header test,
// then the two keys. Nothing is imported, so nothing a whole import repairs
// (custom sizes, watermarks, quality sets) is written anywhere.
int32_t ApiStatusSettingsFileGet(DrvContext* ctx, uint32_t, void* record, uint32_t) {
  if (!record) return kPresetRecordSize;
  WCHAR path[kApiPathUnits];
  if (!recordPath(ctx, record, path)) return -1;

  WCHAR name[kNameBytes] = {};
  WCHAR comment[kCommentBytes] = {};
  FileText file;
  file.text = ProfMemLoad(path, 0);
  if (file.text) {
    WCHAR section[kSectionUnits];
    importSection(ctx, file.text, path, section);
    const char* start = ProfMemFindSection(section, file.text);
    // A file of an older settings version brings the settings forward
    // while its header is tested: the test runs on a copy of them.
    const int depth = CtxSnapshotDepth(ctx);
    CtxPushSnapshot(ctx);
    if (CtxSnapshotDepth(ctx) <= depth) {
      ApiSetContextError(ctx, kApiErrGeneral);
      return -1;
    }
    const int accepted =
        ExcCheckSettingsHeader(path, section, kSfileRead | kSfileQuiet, 0, ctx, start, nullptr, nullptr, 1);
    CtxPopSnapshot(ctx, 1);
    if (!accepted) {
      ApiSetContextError(ctx, kErrFileRefused);
      return -1;
    }
    if (start) {
      DWORD offset = 0;
      ProfMemGetString(u"wdmPresetName", u"", name, kNameBytes, start, &offset);
      offset = 0;
      ProfMemGetString(u"wdmPresetComment", u"", comment, kCommentBytes, start, &offset);
    } else {
      ProfGetString(section, u"wdmPresetName", u"", name, kNameBytes, path);
      ProfGetString(section, u"wdmPresetComment", u"", comment, kCommentBytes, path);
    }
  }
  name[kNameBytes - 1] = 0;
  comment[kCommentBytes - 1] = 0;
  putNameAndComment(record, name, comment);
  return kPresetRecordSize;
}

// ---- Item 56 -----------------------------------------------------------------------------------

int32_t ApiStatusPresetSet(DrvContext* ctx, uint32_t id, void* record, BYTE*, uint32_t) {
  if (ApiRecordU32(record, 0) < 2) return -1;
  if (!ApiGateSetVersion(id, record)) return -1;
  const uint32_t n = ApiRecordU32(record, kPresetNumberAt);
  if (n < 1 || n > static_cast<uint32_t>(UlistGetPresetCount(ctx))) return -1;
  const int entry = static_cast<int>(n - 1);
  FmPresetSetNumber(ctx, entry);
  ExcLoadPresetByIndex(ctx, entry);
  // The preset's own file may carry another number: the applied entry is
  // this one.
  FmPresetSetNumber(ctx, entry);
  ExcSaveWorkItems(ctx);
  return 1;
}

int32_t ApiStatusPresetVerify(DrvContext* ctx, uint32_t, void* record, BYTE*, uint32_t) {
  const uint32_t n = ApiRecordU32(record, kPresetNumberAt);
  if (n < 1 || n > static_cast<uint32_t>(kFmPresetEntries)) return -1;
  return FmPresetGetNumber(ctx) == static_cast<int>(n - 1) ? 1 : -1;
}

int32_t ApiStatusPresetGet(DrvContext* ctx, uint32_t id, void* record, uint32_t version) {
  if (!ApiCapabilityAnswers(ctx, 85)) return -1;
  // A NULL record asks the size of the version asked, as a record of it
  // answers: the first layout holds no fields (nothing is read or written).
  const int32_t size = ApiGateGetSize(ctx, id, version, nullptr);
  if (size < 0) return -1;
  if (!record || size < kPresetRecordSize) return size;
  int32_t n = static_cast<int32_t>(ApiRecordU32(record, kPresetNumberAt));
  if (n == 0 && ApiVersionInEffect() < 14) {
    ApiSetContextError(ctx, kApiErrRefused);
    return -1;
  }
  if (n != 0 && (n < 1 || n > UlistGetPresetCount(ctx))) {
    ApiSetContextError(ctx, kApiErrRefused);
    return -1;
  }
  // 0 asks for the applied preset; none applied fills nothing.
  const int entry = n != 0 ? n - 1 : FmPresetGetNumber(ctx);
  if (entry < 0 || entry >= kFmPresetEntries) return size;
  WCHAR key[40];
  WCHAR name[kNameBytes] = {};
  WCHAR comment[kCommentBytes] = {};
  const WCHAR* section = UlistGetSection(ctx);
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  if (ini) {
    ProfGetString(section, UlistFormatPresetKey(key, entry, 1), u"", name, kNameBytes, ini);
    ProfGetString(section, UlistFormatPresetKey(key, entry, 2), u"", comment, kCommentBytes, ini);
  }
  name[kNameBytes - 1] = 0;
  comment[kCommentBytes - 1] = 0;
  putNameAndComment(record, name, comment);
  return size;
}
