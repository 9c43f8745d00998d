// The DEVMODE this driver hands out (public DEVMODEW 0x401 of 220 bytes and
// the private part of 1,016 bytes), and the accessors of its single fields.
//
// Public part (items 1-34, DEVMODEW in declaration order):
//   off  width        field
//     0  32 units     dmDeviceName
//    64  u16 x4       dmSpecVersion, dmDriverVersion, dmSize, dmDriverExtra
//    72  u32          dmFields
//    76  i16 x13      dmOrientation .. dmCollate (step 2, to 100)
//   102  32 units     dmFormName
//   166  u16          dmLogPixels
//   168  u32 x13      dmBitsPerPel .. dmPanningHeight (step 4, to 216)
//
// Private header (byte of the DEVMODE; private offset = byte - 220):
//   byte  poff  width  item  field
//   220     0   4      -     signature "ZELT", not terminated
//   224     4   u32    724   rdmJobBinder; bit 0 keeps the context uncached
//   228     8   16     717   rdmIniFileName, ANSI, zero-filled
//   244    24   16     718   rdmiCDCVerStr (version text 1), ANSI
//   260    40   16     719   version text 2, ANSI
//   276    56   8      720   rdmRcomMark "DEDAREZ" and its zero
//   284    64   u8     721   rdmRcomVersion 5
//   285    65   32     722   rdmRcomMember (QuickSettingsBlock)
//   317    97   32     723   rdmRcomCaps (QuickCapsBlock)
//   349   129   u32    -     private tag ("priv" read little-endian)
//   353   133   u32    -     private size 1016
//   357   137   u32    -     private version number (330)
//   361   141   u16x3  -     section bases 0, 1236, 6500
//   367   147   1      -     reserved 0
// Multi-byte header fields are unaligned: they are byte arrays here and are
// read through the little-endian helpers below.
//
// Private fields the accessors touch (byte, width): 368 u8 rdmMachineID;
// 446 u8 rdmNUPPOSTKind; 576 u16 rdmQualityFunc bits (items 153-168);
// 810 u8 rdmMachineType bits; 811 u8 rdmDriverType; 852 u32 rdmFrontFunc;
// 896 u32 rdmHidden2Func bits (447-478); 1020 u32 rdmSupportFunc2Select bits
// (562-593; bit 0 JobComplete, bit 1 JobErr); 1178 u8 rdmLockPrnMethod.
//
// Flag bytes 1218-1235 (items 725-742), one byte each:
//   1218 PLInstalled  1219 CallSrc  1220 OSKind  1221 BatchInst  1222 PrintLog
//   1223 BiDirect  1224 NoPermission  1225 PresentUIMode  1226 BidiSupport
//   1227 ServerClientMode  1228 UserCodeFIX  1229 UserCodeGet  1230 JBInstalled
//   1231 PropertyType  1232 UserCodeDLL  1233 TSE  1234 Admin  1235 BidiFunc
//
// Accessors take a context (Ctx*: its working buffer) or a record (Dm*: a
// DEVMODE in the current layout of at least 1,236 bytes). They never fail
// and never validate; NULL is not allowed. Setters store the value
// truncated to the field's width; getters zero-extend unless noted.
#pragma once

#include <cstddef>
#include <cstdint>

#include "settings/devmode_buffer.h"
#include "zplat/zplat.h"

struct DrvContext;

// ---- Public part -----------------------------------------------------------
static_assert(sizeof(DEVMODEW) == kDmPublicSize);
static_assert(offsetof(DEVMODEW, dmDeviceName) == 0);
static_assert(offsetof(DEVMODEW, dmSpecVersion) == 64 && offsetof(DEVMODEW, dmDriverVersion) == 66);
static_assert(offsetof(DEVMODEW, dmSize) == 68 && offsetof(DEVMODEW, dmDriverExtra) == 70);
static_assert(offsetof(DEVMODEW, dmFields) == 72);
static_assert(offsetof(DEVMODEW, dmOrientation) == 76 && offsetof(DEVMODEW, dmPaperSize) == 78);
static_assert(offsetof(DEVMODEW, dmPaperLength) == 80 && offsetof(DEVMODEW, dmPaperWidth) == 82);
static_assert(offsetof(DEVMODEW, dmScale) == 84 && offsetof(DEVMODEW, dmCopies) == 86);
static_assert(offsetof(DEVMODEW, dmDefaultSource) == 88 && offsetof(DEVMODEW, dmPrintQuality) == 90);
static_assert(offsetof(DEVMODEW, dmColor) == 92 && offsetof(DEVMODEW, dmDuplex) == 94);
static_assert(offsetof(DEVMODEW, dmYResolution) == 96 && offsetof(DEVMODEW, dmTTOption) == 98);
static_assert(offsetof(DEVMODEW, dmCollate) == 100 && offsetof(DEVMODEW, dmFormName) == 102);
static_assert(offsetof(DEVMODEW, dmLogPixels) == 166 && offsetof(DEVMODEW, dmBitsPerPel) == 168);
static_assert(offsetof(DEVMODEW, dmPelsWidth) == 172 && offsetof(DEVMODEW, dmPelsHeight) == 176);
static_assert(offsetof(DEVMODEW, dmDisplayFlags) == 180 && offsetof(DEVMODEW, dmDisplayFrequency) == 184);
static_assert(offsetof(DEVMODEW, dmICMMethod) == 188 && offsetof(DEVMODEW, dmICMIntent) == 192);
static_assert(offsetof(DEVMODEW, dmMediaType) == 196 && offsetof(DEVMODEW, dmDitherType) == 200);
static_assert(offsetof(DEVMODEW, dmReserved1) == 204 && offsetof(DEVMODEW, dmReserved2) == 208);
static_assert(offsetof(DEVMODEW, dmPanningWidth) == 212 && offsetof(DEVMODEW, dmPanningHeight) == 216);

// ---- Private header ----------------------------------------------------------
struct PrivateDevmodeHeader {
  char signature[4];
  BYTE jobBinder[4];
  char iniFileName[16];
  char versionText1[16];
  char versionText2[16];
  char rcomMark[8];
  BYTE rcomVersion;
  BYTE rcomMember[32];
  BYTE rcomCaps[32];
  BYTE privateTag[4];
  BYTE privateSize[4];
  BYTE privateVersion[4];
  BYTE sectionBase[3][2];
  BYTE reserved;
};
static_assert(sizeof(PrivateDevmodeHeader) == 148 && alignof(PrivateDevmodeHeader) == 1);
constexpr size_t kDmPrivateHeaderAt = kDmPublicSize;
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, signature) == 220);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, jobBinder) == 224);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, iniFileName) == 228);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, versionText1) == 244);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, versionText2) == 260);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, rcomMark) == 276);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, rcomVersion) == 284);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, rcomMember) == 285);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, rcomCaps) == 317);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, privateTag) == 349);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, privateSize) == 353);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, privateVersion) == 357);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, sectionBase) == 361);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, sectionBase) + 2 == kDmSectionBaseAt[2]);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, sectionBase) + 4 == kDmSectionBaseAt[3]);
static_assert(kDmPrivateHeaderAt + offsetof(PrivateDevmodeHeader, reserved) == 367);

// Private fields and flag bytes (bytes of the DEVMODE).
constexpr size_t kDmMachineIdAt = 368;
constexpr size_t kDmNupPostKindAt = 446;
constexpr size_t kDmQualityFuncAt = 576;
constexpr size_t kDmMachineTypeAt = 810;
constexpr size_t kDmDriverTypeAt = 811;
constexpr size_t kDmFrontFuncAt = 852;
constexpr size_t kDmHidden2FuncAt = 896;
constexpr size_t kDmSupportFunc2At = 1020;
constexpr size_t kDmLockPrnMethodAt = 1178;
constexpr size_t kDmFlagBytesAt = 1218;  // 18 bytes, items 725-742
constexpr size_t kDmFlagBytesCount = 18;
static_assert(kDmFlagBytesAt + kDmFlagBytesCount == kDmDevmodeSize);

// Little-endian fields of a byte image; any alignment.
inline WORD DmRead16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
inline DWORD DmRead32(const BYTE* p) {
  return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24;
}
inline void DmWrite16(BYTE* p, WORD v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
inline void DmWrite32(BYTE* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}

// ---- Sizes ---------------------------------------------------------------------
DWORD DmPublicSize(void);    // 220: dmSize of a record written by this driver
DWORD DmPrivateSize(void);   // 1016: its dmDriverExtra
DWORD DmDevmodeSize(void);   // 1236: what the spooler sees; the device section's start
DWORD DmSection2Size(void);  // 5264: the device section
DWORD DmBufferSize(void);    // 10684: the whole DevmodeBuffer

// ---- Regions -------------------------------------------------------------------
// The context's working buffer.
DevmodeBuffer* CtxGetDevmode(DrvContext* ctx);
// The private part of the context's buffer: the buffer + its dmSize (220).
BYTE* CtxGetPrivate(DrvContext* ctx);
BYTE* CtxGetPrivateAny(DrvContext* ctx);
// The device section of the context's buffer (byte 1236; the base is
// constant, whatever a copied header says).
BYTE* CtxGetSection2(DrvContext* ctx);
// The private header of a record in the current layout (record + 220).
PrivateDevmodeHeader* DmGetPrivateHeader(DEVMODEW* record);
const PrivateDevmodeHeader* DmGetPrivateHeader(const DEVMODEW* record);
// The u32 private tag, size and version number (bytes 349, 353, 357).
DWORD DmGetPrivateTag(const DEVMODEW* record);
DWORD DmGetPrivateSizeField(const DEVMODEW* record);
DWORD DmGetPrivateVersion(const DEVMODEW* record);
// Bytes 368, 811, 810 and 446.
DWORD DmGetMachineID(const DEVMODEW* record);
DWORD DmGetDriverType(const DEVMODEW* record);
DWORD DmGetMachineType(const DEVMODEW* record);
DWORD DmGetNupPostKind(const DEVMODEW* record);
// dmColor, signed.
SHORT DmGetColor(const DEVMODEW* record);

// ---- Flag bytes 1218-1235 ---------------------------------------------------------
// Ctx get/set read and write the context's buffer, Dm get/set a record; the
// On/Off forms store 1/0 unless the name says otherwise.
void CtxSetPLInstalled(DrvContext* ctx, DWORD value);  // 1218
void CtxSetPlInstalledOn(DrvContext* ctx);
void CtxSetPlInstalledOff(DrvContext* ctx);

DWORD CtxGetCallSrc(DrvContext* ctx);  // 1219
void CtxSetCallSrc(DrvContext* ctx, DWORD value);
DWORD DmGetCallSrc(const DEVMODEW* record);
void DmSetCallSrc(DEVMODEW* record, DWORD value);
void CtxSetCallSrcOn(DrvContext* ctx);
void CtxSetCallSrcOff(DrvContext* ctx);

DWORD CtxGetOSKind(DrvContext* ctx);  // 1220: 1 older than NT 5, 2 NT 5 or later
void CtxSetOSKind(DrvContext* ctx, DWORD value);
DWORD DmGetOSKind(const DEVMODEW* record);
void DmSetOSKind(DEVMODEW* record, DWORD value);
void CtxSetOsKindNt5(DrvContext* ctx);  // 2
void CtxSetOsKindOld(DrvContext* ctx);  // 1

void CtxSetBatchInst(DrvContext* ctx, DWORD value);  // 1221
DWORD DmGetBatchInst(const DEVMODEW* record);
void DmSetBatchInst(DEVMODEW* record, DWORD value);
void CtxSetBatchInstOn(DrvContext* ctx);
void CtxSetBatchInstOff(DrvContext* ctx);

DWORD CtxGetPrintLog(DrvContext* ctx);  // 1222
void CtxSetPrintLog(DrvContext* ctx, DWORD value);
DWORD DmGetPrintLog(const DEVMODEW* record);
void DmSetPrintLog(DEVMODEW* record, DWORD value);
void CtxSetPrintLogOn(DrvContext* ctx);
void CtxSetPrintLogOff(DrvContext* ctx);

DWORD CtxGetBiDirect(DrvContext* ctx);  // 1223
void CtxSetBiDirect(DrvContext* ctx, DWORD value);
DWORD DmGetBiDirect(const DEVMODEW* record);
void DmSetBiDirect(DEVMODEW* record, DWORD value);
void CtxSetBiDirectOn(DrvContext* ctx);
void CtxSetBiDirectOff(DrvContext* ctx);

DWORD CtxGetNoPermission(DrvContext* ctx);  // 1224
void CtxSetNoPermission(DrvContext* ctx, DWORD value);
DWORD DmGetNoPermission(const DEVMODEW* record);
void DmSetNoPermission(DEVMODEW* record, DWORD value);
void CtxSetNoPermissionOn(DrvContext* ctx);
void CtxSetNoPermissionOff(DrvContext* ctx);

DWORD CtxGetPresentUIMode(DrvContext* ctx);  // 1225
void CtxSetPresentUIMode(DrvContext* ctx, DWORD value);
void CtxSetPresentUiModeOn(DrvContext* ctx);
void CtxSetPresentUiModeOff(DrvContext* ctx);

void CtxSetBidiSupport(DrvContext* ctx, DWORD value);  // 1226
void CtxSetBidiSupportOn(DrvContext* ctx);
void CtxSetBidiSupportOff(DrvContext* ctx);

DWORD CtxGetServerClientMode(DrvContext* ctx);  // 1227
void CtxSetServerClientMode(DrvContext* ctx, DWORD value);
DWORD DmGetServerClientMode(const DEVMODEW* record);
void DmSetServerClientMode(DEVMODEW* record, DWORD value);
void CtxSetServerClientOn(DrvContext* ctx);
void CtxSetServerClientOff(DrvContext* ctx);

void CtxSetUserCodeFIX(DrvContext* ctx, DWORD value);  // 1228
void CtxSetUserCodeFixOn(DrvContext* ctx);
void CtxSetUserCodeFixOff(DrvContext* ctx);

DWORD CtxGetUserCodeGet(DrvContext* ctx);  // 1229
void CtxSetUserCodeGet(DrvContext* ctx, DWORD value);
void CtxSetUserCodeGetOn(DrvContext* ctx);
void CtxSetUserCodeGetOff(DrvContext* ctx);

void CtxSetJBInstalled(DrvContext* ctx, DWORD value);  // 1230
void CtxSetJbInstalledOn(DrvContext* ctx);
void CtxSetJbInstalledOff(DrvContext* ctx);

void CtxSetPropertyType(DrvContext* ctx, DWORD value);  // 1231: 0 document, 1 printer
DWORD DmGetPropertyType(const DEVMODEW* record);
void DmSetPropertyType(DEVMODEW* record, DWORD value);
void CtxSetPropertyTypePrinter(DrvContext* ctx);   // 1
void CtxSetPropertyTypeDocument(DrvContext* ctx);  // 0

void CtxSetUserCodeDLL(DrvContext* ctx, DWORD value);  // 1232
void CtxSetUserCodeDllOn(DrvContext* ctx);
void CtxSetUserCodeDllOff(DrvContext* ctx);

DWORD CtxGetTSE(DrvContext* ctx);  // 1233
void CtxSetTSE(DrvContext* ctx, DWORD value);
DWORD DmGetTSE(const DEVMODEW* record);
void DmSetTSE(DEVMODEW* record, DWORD value);

DWORD CtxGetAdmin(DrvContext* ctx);  // 1234
void CtxSetAdmin(DrvContext* ctx, DWORD value);
DWORD DmGetAdmin(const DEVMODEW* record);
void DmSetAdmin(DEVMODEW* record, DWORD value);

DWORD CtxGetBidiFunc(DrvContext* ctx);  // 1235
void CtxSetBidiFunc(DrvContext* ctx, DWORD value);
DWORD DmGetBidiFunc(const DEVMODEW* record);
void DmSetBidiFunc(DEVMODEW* record, DWORD value);

// ---- Other private fields ------------------------------------------------------------
DWORD DmGetFrontFunc(const DEVMODEW* record);  // rdmFrontFunc, u32 at 852
void DmSetFrontFunc(DEVMODEW* record, DWORD value);
WORD DmGetQualityFunc(const DEVMODEW* record);  // rdmQualityFunc bits, u16 at 576
void DmSetQualityFunc(DEVMODEW* record, DWORD value);
DWORD DmGetHidden2Func(const DEVMODEW* record);  // rdmHidden2Func bits, u32 at 896
void DmSetHidden2Func(DEVMODEW* record, DWORD value);
DWORD DmGetSupportFunc2(const DEVMODEW* record);  // rdmSupportFunc2Select, u32 at 1020
// Bit 0 of byte 1020 := bit 0 of `value`; the other 31 bits stay.
void DmSetJobCompleteBit(DEVMODEW* record, DWORD value);
// Bit 1 of byte 1020 := bit 1 of `value`; the other 31 bits stay.
void DmSetJobErrBit(DEVMODEW* record, DWORD value);
DWORD DmGetLockPrnMethod(const DEVMODEW* record);  // rdmLockPrnMethod, u8 at 1178
void DmSetLockPrnMethod(DEVMODEW* record, DWORD value);

// ---- Print quality and resolution (through the item store) ---------------------------
// Getters give the raw stored value (signed items sign-extended); setters
// store raw values, so the item is marked changed. The setters return the
// item store's change-flag result.
int32_t ItemGetPrintQuality(DrvContext* ctx);  // 14 dmPrintQuality
uint64_t ItemSetPrintQuality(DrvContext* ctx, int32_t value);
uint64_t ItemSetYResolution(DrvContext* ctx, int32_t value);  // 17 dmYResolution
int32_t ItemGetDstResolutionW(DrvContext* ctx);  // 38 rdmDstResolutionW
uint64_t ItemSetDstResolutionW(DrvContext* ctx, int32_t value);
int32_t ItemGetDstResolutionH(DrvContext* ctx);  // 39 rdmDstResolutionH
uint64_t ItemSetDstResolutionH(DrvContext* ctx, int32_t value);
// The balance macro for a new resolution (see ItemSetBalanceMacro).
//   resolution  in: dots per inch
//   ctx         in-out: the context
void DmSetBalanceMacro(DWORD resolution, DrvContext* ctx);
// The resolution cap of the context: always 0, no cap.
DWORD DmGetResolutionCap(DrvContext* ctx);
// 1 when the sort command (rdmSortType) offers a selectable value other than
// 0, else 0 (also for a NULL context).
int DmIsCollateAvailable(DrvContext* ctx);
