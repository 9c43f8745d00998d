// Accessors of single fields of the DEVMODE: sizes, regions, the private
// header's numbers, the flag bytes and a few private words. Every field is
// read and written as bytes at its fixed place (little-endian), since a
// caller's record need not be aligned.
#include <cstring>

#include "model/what_if.h"
#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/item_states.h"
#include "settings/item.h"
#include "settings/lookup_tables.h"

namespace {

constexpr WORD kItemPrintQuality = 14;
constexpr WORD kItemYResolution = 17;
constexpr WORD kItemDstResolutionW = 38;
constexpr WORD kItemDstResolutionH = 39;
constexpr WORD kCommandSort = 119;

BYTE* bytesOf(DEVMODEW* r) { return reinterpret_cast<BYTE*>(r); }
const BYTE* bytesOf(const DEVMODEW* r) { return reinterpret_cast<const BYTE*>(r); }
BYTE* bytesOf(DrvContext* ctx) { return ctx->devmode->bytes; }

// Flag byte `at` of the context's buffer or of a record.
DWORD ctxGet(DrvContext* ctx, size_t at) { return bytesOf(ctx)[at]; }
void ctxSet(DrvContext* ctx, size_t at, DWORD v) { bytesOf(ctx)[at] = static_cast<BYTE>(v); }
DWORD dmGet(const DEVMODEW* r, size_t at) { return bytesOf(r)[at]; }
void dmSet(DEVMODEW* r, size_t at, DWORD v) { bytesOf(r)[at] = static_cast<BYTE>(v); }

}  // namespace

DWORD DmPublicSize(void) { return kDmPublicSize; }
DWORD DmPrivateSize(void) { return kDmPrivateSize; }
DWORD DmDevmodeSize(void) { return kDmDevmodeSize; }
DWORD DmSection2Size(void) { return kDmSection2Size; }
DWORD DmBufferSize(void) { return kDmBufferSize; }

DevmodeBuffer* CtxGetDevmode(DrvContext* ctx) { return ctx->devmode; }

BYTE* CtxGetPrivate(DrvContext* ctx) {
  // The buffer's dmSize is always ours (every copy puts it back); bounded
  // all the same, so a damaged one cannot send a caller past the buffer.
  WORD size = DmRead16(bytesOf(ctx) + offsetof(DEVMODEW, dmSize));
  if (size > kDmPublicSize) size = kDmPublicSize;
  return bytesOf(ctx) + size;
}
BYTE* CtxGetPrivateAny(DrvContext* ctx) { return CtxGetPrivate(ctx); }

BYTE* CtxGetSection2(DrvContext* ctx) { return bytesOf(ctx) + kDmSection2Base; }

PrivateDevmodeHeader* DmGetPrivateHeader(DEVMODEW* record) {
  return reinterpret_cast<PrivateDevmodeHeader*>(bytesOf(record) + kDmPrivateHeaderAt);
}
const PrivateDevmodeHeader* DmGetPrivateHeader(const DEVMODEW* record) {
  return reinterpret_cast<const PrivateDevmodeHeader*>(bytesOf(record) + kDmPrivateHeaderAt);
}

DWORD DmGetPrivateTag(const DEVMODEW* record) { return DmRead32(DmGetPrivateHeader(record)->privateTag); }
DWORD DmGetPrivateSizeField(const DEVMODEW* record) { return DmRead32(DmGetPrivateHeader(record)->privateSize); }
DWORD DmGetPrivateVersion(const DEVMODEW* record) { return DmRead32(DmGetPrivateHeader(record)->privateVersion); }

DWORD DmGetMachineID(const DEVMODEW* record) { return bytesOf(record)[kDmMachineIdAt]; }
DWORD DmGetDriverType(const DEVMODEW* record) { return bytesOf(record)[kDmDriverTypeAt]; }
DWORD DmGetMachineType(const DEVMODEW* record) { return bytesOf(record)[kDmMachineTypeAt]; }
DWORD DmGetNupPostKind(const DEVMODEW* record) { return bytesOf(record)[kDmNupPostKindAt]; }
SHORT DmGetColor(const DEVMODEW* record) {
  return static_cast<SHORT>(DmRead16(bytesOf(record) + offsetof(DEVMODEW, dmColor)));
}

// ---- Flag bytes ------------------------------------------------------------------
// Each family is spelled out by these macros so that a name cannot drift
// from its byte.
#define ZELT_CTX_GET(Name, at) \
  DWORD CtxGet##Name(DrvContext* ctx) { return ctxGet(ctx, at); }
#define ZELT_CTX_SET(Name, at) \
  void CtxSet##Name(DrvContext* ctx, DWORD value) { ctxSet(ctx, at, value); }
#define ZELT_DM_GETSET(Name, at)                                              \
  DWORD DmGet##Name(const DEVMODEW* record) { return dmGet(record, at); }     \
  void DmSet##Name(DEVMODEW* record, DWORD value) { dmSet(record, at, value); }
#define ZELT_CTX_CONST(Fn, at, v) \
  void Fn(DrvContext* ctx) { ctxSet(ctx, at, v); }
#define ZELT_CTX_ONOFF(On, Off, at) ZELT_CTX_CONST(On, at, 1) ZELT_CTX_CONST(Off, at, 0)

ZELT_CTX_SET(PLInstalled, 1218)
ZELT_CTX_ONOFF(CtxSetPlInstalledOn, CtxSetPlInstalledOff, 1218)

ZELT_CTX_GET(CallSrc, 1219)
ZELT_CTX_SET(CallSrc, 1219)
ZELT_DM_GETSET(CallSrc, 1219)
ZELT_CTX_ONOFF(CtxSetCallSrcOn, CtxSetCallSrcOff, 1219)

ZELT_CTX_GET(OSKind, 1220)
ZELT_CTX_SET(OSKind, 1220)
ZELT_DM_GETSET(OSKind, 1220)
ZELT_CTX_CONST(CtxSetOsKindNt5, 1220, 2)
ZELT_CTX_CONST(CtxSetOsKindOld, 1220, 1)

ZELT_CTX_SET(BatchInst, 1221)
ZELT_DM_GETSET(BatchInst, 1221)
ZELT_CTX_ONOFF(CtxSetBatchInstOn, CtxSetBatchInstOff, 1221)

ZELT_CTX_GET(PrintLog, 1222)
ZELT_CTX_SET(PrintLog, 1222)
ZELT_DM_GETSET(PrintLog, 1222)
ZELT_CTX_ONOFF(CtxSetPrintLogOn, CtxSetPrintLogOff, 1222)

ZELT_CTX_GET(BiDirect, 1223)
ZELT_CTX_SET(BiDirect, 1223)
ZELT_DM_GETSET(BiDirect, 1223)
ZELT_CTX_ONOFF(CtxSetBiDirectOn, CtxSetBiDirectOff, 1223)

ZELT_CTX_GET(NoPermission, 1224)
ZELT_CTX_SET(NoPermission, 1224)
ZELT_DM_GETSET(NoPermission, 1224)
ZELT_CTX_ONOFF(CtxSetNoPermissionOn, CtxSetNoPermissionOff, 1224)

ZELT_CTX_GET(PresentUIMode, 1225)
ZELT_CTX_SET(PresentUIMode, 1225)
ZELT_CTX_ONOFF(CtxSetPresentUiModeOn, CtxSetPresentUiModeOff, 1225)

ZELT_CTX_SET(BidiSupport, 1226)
ZELT_CTX_ONOFF(CtxSetBidiSupportOn, CtxSetBidiSupportOff, 1226)

ZELT_CTX_GET(ServerClientMode, 1227)
ZELT_CTX_SET(ServerClientMode, 1227)
ZELT_DM_GETSET(ServerClientMode, 1227)
ZELT_CTX_ONOFF(CtxSetServerClientOn, CtxSetServerClientOff, 1227)

ZELT_CTX_SET(UserCodeFIX, 1228)
ZELT_CTX_ONOFF(CtxSetUserCodeFixOn, CtxSetUserCodeFixOff, 1228)

ZELT_CTX_GET(UserCodeGet, 1229)
ZELT_CTX_SET(UserCodeGet, 1229)
ZELT_CTX_ONOFF(CtxSetUserCodeGetOn, CtxSetUserCodeGetOff, 1229)

ZELT_CTX_SET(JBInstalled, 1230)
ZELT_CTX_ONOFF(CtxSetJbInstalledOn, CtxSetJbInstalledOff, 1230)

ZELT_CTX_SET(PropertyType, 1231)
ZELT_DM_GETSET(PropertyType, 1231)
ZELT_CTX_CONST(CtxSetPropertyTypePrinter, 1231, 1)
ZELT_CTX_CONST(CtxSetPropertyTypeDocument, 1231, 0)

ZELT_CTX_SET(UserCodeDLL, 1232)
ZELT_CTX_ONOFF(CtxSetUserCodeDllOn, CtxSetUserCodeDllOff, 1232)

ZELT_CTX_GET(TSE, 1233)
ZELT_CTX_SET(TSE, 1233)
ZELT_DM_GETSET(TSE, 1233)

ZELT_CTX_GET(Admin, 1234)
ZELT_CTX_SET(Admin, 1234)
ZELT_DM_GETSET(Admin, 1234)

ZELT_CTX_GET(BidiFunc, 1235)
ZELT_CTX_SET(BidiFunc, 1235)
ZELT_DM_GETSET(BidiFunc, 1235)

#undef ZELT_CTX_GET
#undef ZELT_CTX_SET
#undef ZELT_DM_GETSET
#undef ZELT_CTX_CONST
#undef ZELT_CTX_ONOFF

// ---- Other private fields ----------------------------------------------------------
DWORD DmGetFrontFunc(const DEVMODEW* record) { return DmRead32(bytesOf(record) + kDmFrontFuncAt); }
void DmSetFrontFunc(DEVMODEW* record, DWORD value) { DmWrite32(bytesOf(record) + kDmFrontFuncAt, value); }
WORD DmGetQualityFunc(const DEVMODEW* record) { return DmRead16(bytesOf(record) + kDmQualityFuncAt); }
void DmSetQualityFunc(DEVMODEW* record, DWORD value) {
  DmWrite16(bytesOf(record) + kDmQualityFuncAt, static_cast<WORD>(value));
}
DWORD DmGetHidden2Func(const DEVMODEW* record) { return DmRead32(bytesOf(record) + kDmHidden2FuncAt); }
void DmSetHidden2Func(DEVMODEW* record, DWORD value) { DmWrite32(bytesOf(record) + kDmHidden2FuncAt, value); }
DWORD DmGetSupportFunc2(const DEVMODEW* record) { return DmRead32(bytesOf(record) + kDmSupportFunc2At); }

void DmSetJobCompleteBit(DEVMODEW* record, DWORD value) {
  BYTE* p = bytesOf(record) + kDmSupportFunc2At;
  DmWrite32(p, (DmRead32(p) & ~1u) | (value & 1u));
}
void DmSetJobErrBit(DEVMODEW* record, DWORD value) {
  BYTE* p = bytesOf(record) + kDmSupportFunc2At;
  DmWrite32(p, (DmRead32(p) & ~2u) | (value & 2u));
}

DWORD DmGetLockPrnMethod(const DEVMODEW* record) { return bytesOf(record)[kDmLockPrnMethodAt]; }
void DmSetLockPrnMethod(DEVMODEW* record, DWORD value) { bytesOf(record)[kDmLockPrnMethodAt] = static_cast<BYTE>(value); }

// ---- Print quality and resolution ---------------------------------------------------
int32_t ItemGetPrintQuality(DrvContext* ctx) { return static_cast<int32_t>(ItemGetRaw(ctx, kItemPrintQuality, nullptr)); }
uint64_t ItemSetPrintQuality(DrvContext* ctx, int32_t value) {
  return ItemSetRaw(ctx, kItemPrintQuality, static_cast<uint32_t>(value));
}
uint64_t ItemSetYResolution(DrvContext* ctx, int32_t value) {
  return ItemSetRaw(ctx, kItemYResolution, static_cast<uint32_t>(value));
}
int32_t ItemGetDstResolutionW(DrvContext* ctx) {
  return static_cast<int32_t>(ItemGetRaw(ctx, kItemDstResolutionW, nullptr));
}
uint64_t ItemSetDstResolutionW(DrvContext* ctx, int32_t value) {
  return ItemSetRaw(ctx, kItemDstResolutionW, static_cast<uint32_t>(value));
}
int32_t ItemGetDstResolutionH(DrvContext* ctx) {
  return static_cast<int32_t>(ItemGetRaw(ctx, kItemDstResolutionH, nullptr));
}
uint64_t ItemSetDstResolutionH(DrvContext* ctx, int32_t value) {
  return ItemSetRaw(ctx, kItemDstResolutionH, static_cast<uint32_t>(value));
}

void DmSetBalanceMacro(DWORD resolution, DrvContext* ctx) { ItemSetBalanceMacro(resolution, ctx); }

DWORD DmGetResolutionCap(DrvContext* ctx) {
  (void)ctx;
  return 0;
}

// Collation is offered when the sort command offers more than "off"
// (ItemHasSortChoice). Its list is short: one walk into room on the stack
// answers, where a count and then a fill would try every value twice; a
// list longer than the room is asked the full way.
int DmIsCollateAvailable(DrvContext* ctx) {
  if (!ctx) return 0;
  constexpr int32_t kRoom = 16;
  int32_t values[kRoom];
  int32_t count = 0;
  const int r = RuleListCommandValues(ctx, kCommandSort, kRoom, values, &count);
  if (r == 1) return ItemHasSortChoice(ctx) ? 1 : 0;
  if (r != 0 || count <= 0) return 0;
  return count == 1 && values[0] == 0 ? 0 : 1;
}
