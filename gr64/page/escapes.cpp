// DrvEscape: the standard escapes the library answers, raw passthrough
// data, and the private escapes that set the job's identity texts and read
// settings.
//
// Sizes are checked, never assumed: at most cjIn bytes are read and at most
// cjOut written. Input needed but missing or short answers 0 (17: 0xFFFFFFFF
// as for no count; 122 without input keeps its 1); an output too small for
// the answer gets nothing and the escape answers 0 (17 still sets the
// copies and answers 1).
#include <cstdlib>
#include <cstring>

#include "page/page_control.h"
#include "pdev/gr_pdev.h"
#include "pjl/start_doc_texts.h"
#include "settings/context.h"
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "text/unicode_ansi.h"

namespace {

constexpr ULONG kQueryEscSupport = 8, kSetCopyCount = 17, kPassthrough = 19, kGetTechnology = 20,
                kGetDeviceUnits = 42;
constexpr ULONG kFailed = 0xFFFFFFFF;
constexpr WORD kItemCopies = 12, kItemDefaultSource = 13, kItemPrnMethod = 209, kItemApiUseFlag = 243,
               kItemTelLine = 232;
constexpr unsigned kFeaturePasswords = 14;  // the long job and stored passwords
constexpr char kLibraryVersion[] = "VELTAN.LIB MASTER 1.70.06";
constexpr size_t kPathUnits = 260;

// The item a text escape writes.
WORD TextItem(ULONG escape) {
  const bool longPasswords = TblIsFeatureBit(kFeaturePasswords) != 0;
  switch (escape) {
    case 111: return 203;  // rdmUserCode
    case 112: return 204;  // rdmOwnerName
    case 113: return longPasswords ? 1145 : 207;  // wdmJOBPassword : rdmJOBPassword
    case 114: return 202;  // rdmUserID
    case 115: return 206;  // rdmDocumentName
    case 116: return 231;  // rdmTelNo
    case 118: return longPasswords ? 1146 : 208;  // wdmStoredPassword : rdmStoredPassword
    case 123: return 1141;  // wdmAuthenticationUserName
    case 124: return 1143;  // wdmAuthenticationNetworkKey
    case 125: return 1142;  // wdmAuthenticationPassword
    default: return 0;
  }
}

// A text escape: at most cjIn bytes, cut to the item and terminated.
ULONG SetText(DrvContext* ctx, WORD id, ULONG cjIn, const void* in) {
  if (!in || cjIn == 0) return 0;
  ContextItem* item = ItemFind(ctx, id);
  if (!item || ItemSize(item) == 0) return 0;
  char text[512] = {};
  size_t n = 0;
  const auto* bytes = static_cast<const char*>(in);
  const size_t fits = static_cast<size_t>(ItemSize(item)) - 1;
  const size_t room = fits < sizeof text - 1 ? fits : sizeof text - 1;
  while (n < cjIn && n < room && bytes[n]) {
    text[n] = bytes[n];
    ++n;
  }
  ItemWriteValue(ctx, item, reinterpret_cast<uintptr_t>(text));
  return 1;
}

ULONG PutWord(ULONG cjOut, void* out, uint64_t value) {
  if (!out || cjOut < 2) return 0;
  const auto v = static_cast<WORD>(value);
  std::memcpy(out, &v, 2);
  return 1;
}

ULONG PutBytes(ULONG cjOut, void* out, const void* bytes, size_t n) {
  if (!out || cjOut < n) return 0;
  std::memcpy(out, bytes, n);
  return 1;
}

ULONG SetCopies(GrPdev* pdev, ULONG cjIn, const void* in, ULONG cjOut, void* out) {
  if (!in || cjIn < 4) return kFailed;
  uint32_t asked = 0;
  std::memcpy(&asked, in, 4);
  int32_t copies = asked >= 999 ? 999 : static_cast<int32_t>(asked);
  if (copies < 1) copies = 1;
  ItemSetRaw(pdev->context, kItemCopies, static_cast<uint64_t>(copies));
  pdev->copies = static_cast<int16_t>(copies);
  if (out && cjOut >= 4) std::memcpy(out, &copies, 4);
  return 1;
}

ULONG Passthrough(GrPdev* pdev, ULONG cjIn, const void* in) {
  if (!in || cjIn < 2) return 0;
  WORD count = 0;
  std::memcpy(&count, in, 2);
  if (count > cjIn - 2) return kFailed;
  if (!GrWritePassthrough(&pdev->stream, static_cast<const BYTE*>(in) + 2, count)) return kFailed;
  return count;
}

ULONG DeviceUnits(const GrPdev* pdev, ULONG cjOut, void* out) {
  const bool open = (pdev->stateFlags & kGrPageOpen) != 0;
  const float units[4] = {static_cast<float>(pdev->printableSize.cx), static_cast<float>(pdev->printableSize.cy),
                          open ? static_cast<float>(pdev->printableOrigin.x) : 0.0f,
                          open ? static_cast<float>(pdev->printableOrigin.y) : 0.0f};
  return PutBytes(cjOut, out, units, sizeof units);
}

// Escape 121: a path that does not fit the 260-unit field, or is not
// terminated within the input, is refused: a cut path would name another
// ini.
ULONG SetIniPath(DrvContext* ctx, ULONG cjIn, const void* in) {
  if (!in || !ctx->work) return 0;
  const size_t units = cjIn / 2;
  WCHAR path[kPathUnits] = {};
  size_t n = 0;
  const auto* bytes = static_cast<const BYTE*>(in);
  for (;; ++n) {
    if (n >= units || n >= kPathUnits) return 0;
    WCHAR c;
    std::memcpy(&c, bytes + 2 * n, 2);
    if (!c) break;
    path[n] = c;
  }
  std::memcpy(ctx->work->iniPath, path, sizeof path);
  return 1;
}

ULONG ModuleName(const GrPdev* pdev, ULONG cjOut, void* out) {
  if (!out) return 0;
  char name[2 * kPathUnits + 2] = {};
  const WCHAR* file = pdev->moduleFileName;
  uint32_t n = 0;
  if (file) {
    size_t units = 0;
    while (units < kPathUnits && file[units]) ++units;
    n = GrUnicodeToAnsi(name, sizeof name - 1, file, static_cast<uint32_t>(units * 2), kGrAnsiMode);
  }
  return PutBytes(cjOut, out, name, n + 1);
}

}  // namespace

int GrIsEscapeSupported(const GrPdev* pdev, ULONG escape) {
  switch (escape) {
    case kQueryEscSupport:
    case kSetCopyCount:
    case kGetTechnology:
    case kGetDeviceUnits:
    case 140:
    case 141:
      return 1;
    case kPassthrough:
      return pdev->passthrough ? 1 : 0;
    default:
      return escape >= 111 && escape <= 126 ? 1 : 0;
  }
}

ULONG WINAPI DrvEscape(SURFOBJ* pso, ULONG iEsc, ULONG cjIn, PVOID pvIn, ULONG cjOut, PVOID pvOut) {
  GrPdev* pdev = GrCheckPdev(GrPdevOfSurface(pso));
  if (!pdev) return 0;
  if (!GrIsEscapeSupported(pdev, iEsc)) return 0;
  DrvContext* ctx = pdev->context;
  switch (iEsc) {
    case kQueryEscSupport: {
      if (!pvIn || cjIn < 2) return 0;
      WORD asked = 0;
      std::memcpy(&asked, pvIn, 2);
      if (asked == kSetCopyCount) return 999;
      return static_cast<ULONG>(GrIsEscapeSupported(pdev, asked));
    }
    case kSetCopyCount:
      return SetCopies(pdev, cjIn, pvIn, cjOut, pvOut);
    case kPassthrough:
      return Passthrough(pdev, cjIn, pvIn);
    case kGetTechnology:
      return PutBytes(cjOut, pvOut, "ZELT", 5);
    case kGetDeviceUnits:
      return DeviceUnits(pdev, cjOut, pvOut);
    case 117: {
      if (!pvIn || cjIn == 0) return 0;
      char digits[32] = {};
      const size_t n = cjIn < sizeof digits - 1 ? cjIn : sizeof digits - 1;
      std::memcpy(digits, pvIn, n);
      ItemSetRaw(ctx, kItemTelLine, static_cast<uint64_t>(static_cast<int64_t>(std::atoi(digits))));
      return 1;
    }
    case 119:
      if (!pvOut) return 1;
      return PutWord(cjOut, pvOut, ItemGetRaw(ctx, kItemDefaultSource, nullptr));
    case 120:
      return PutWord(cjOut, pvOut, ItemGetRaw(ctx, kItemPrnMethod, nullptr));
    case 121:
      return SetIniPath(ctx, cjIn, pvIn);
    case 122:
      if (!pvIn) return 1;
      return static_cast<ULONG>(GrCopyEscapeTexts(GrStartDocTextTable(), pvIn, cjIn));
    case 126:
      return PutWord(cjOut, pvOut, ItemGetRaw(ctx, kItemApiUseFlag, nullptr));
    case 140:
      return PutBytes(cjOut, pvOut, kLibraryVersion, sizeof kLibraryVersion);
    case 141:
      return ModuleName(pdev, cjOut, pvOut);
    default:
      return SetText(ctx, TextItem(iEsc), cjIn, pvIn);
  }
}
