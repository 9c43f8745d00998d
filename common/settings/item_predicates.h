// Small shared operations on a context's settings: the change-flag word,
// the settings-file load status, the signed-adjustment control, the
// administrator's lock bits, the integer scaler and the decimal-comma test.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;

// ---- Change-flag word ------------------------------------------------------
// Bits 16-31 are change classes; bits 0-15 carry the number that came with
// the last class that had one.
constexpr DWORD kChangeNumberMask = 0x0000FFFFu;
constexpr DWORD kChangeSnapshotMask = 0xF0000000u;  // classes also cleared in the snapshot copies

// Adds change classes to the context's word.
//   ctx    in-out: the context (its work record holds the word)
//   flags  in: classes to add; 0 clears the WHOLE word (callers use it as a
//          reset); flags with any of bits 0-15 first clear bits 0-15
// Returns the new word; 0 without a context or work record.
DWORD CtxAddChangeFlags(DrvContext* ctx, DWORD flags);
// The change-flag word; 0 without a context or work record.
DWORD CtxGetChangeFlags(DrvContext* ctx);
// Clears the bits of `mask` in the word. When the mask has any of bits
// 28-31, those bits are cleared in the change-flag copies of every snapshot
// level as well, so that a later restore cannot bring them back.
void CtxClearChangeFlags(DrvContext* ctx, DWORD mask);

// ---- Load status of the last settings-file transfer -------------------------
// 0 accepted, 1 header mismatch, 2 unreadable, 3 locked setting differs.
constexpr DWORD kLoadStatusMax = 3;
// Stores `status`. Returns TRUE; FALSE and nothing stored for a status above
// 3 or no context.
BOOL CtxSetLoadStatus(DrvContext* ctx, DWORD status);
// The stored status; 0 without a context.
DWORD CtxGetLoadStatus(DrvContext* ctx);

// ---- Signed-adjustment control ----------------------------------------------
// Remembers the control's item when it is rdmAjstPosVer (701), rdmAjstPosHor
// (702) or rdmCutPosAdjst (708); any other control changes nothing.
void CtxNoteSignedAdjustControl(DrvContext* ctx, const ControlDef* control);
// Forgets the remembered item.
void CtxClearSignedAdjustControl(DrvContext* ctx);
// The remembered item identifier, 0 for none.
WORD CtxGetSignedAdjustControl(DrvContext* ctx);

// ---- Lock bits of the administrator's settings lock -------------------------
// Each predicate: 1 when its lock-bit item reads non-zero, else 0 (also for
// no context or no such item).
int ItemIsDefaultLocked(DrvContext* ctx);       // 10418 rdmLock000InfoBitDefault
int ItemIsTrayLocked(DrvContext* ctx);          // 10419 rdmLock000InfoBitTray
int ItemIsMediaLocked(DrvContext* ctx);         // 10420 rdmLock000InfoBitMedia
int ItemIsNupKindLocked(DrvContext* ctx);       // 10421 rdmLock000InfoBitNupKind
int ItemIsNupKindAllLocked(DrvContext* ctx);    // 10422 rdmLock000InfoBitNupKindAll
int ItemIsDuplexLocked(DrvContext* ctx);        // 10423 rdmLock000InfoBitDuplex
int ItemIsPrintTypeLocked(DrvContext* ctx);     // 10424 rdmLock000InfoBitPrintType
int ItemIsResolutionLocked(DrvContext* ctx);    // 10425 rdmLock000InfoBitResolution
int ItemIsColorLocked(DrvContext* ctx);         // 10426 rdmLock001InfoBitColor
int ItemIsHeaderFooterLocked(DrvContext* ctx);  // 10427 rdmLock001InfoBitHeaderFooter
// 1 when any of the sixteen lock-bit items 10418-10433 is set.
int ItemAnyLockSet(DrvContext* ctx);
// The raw 32-bit rdmLockInfoLockInfo (10386).
DWORD ItemGetLockInfo(DrvContext* ctx);
// Whether the control shows the lock mark: 0 for no control or a control
// without a lock string; else the model's lock judge of the control's value
// or feature when the model has one, else whether the control's lock-bit item
// reads non-zero.
int ItemControlIsLocked(DrvContext* ctx, const ControlDef* control);

// ---- Integer scaling ----------------------------------------------------------
// a * b / c with a 64-bit product, truncated toward zero.
// Returns -1 when c is 0 (callers rely on it); a quotient outside the i32
// range saturates at INT32_MIN / INT32_MAX.
int32_t CalcMulDiv(int32_t a, int32_t b, int32_t c);
// The same; *error (may be NULL) becomes 1 when c is 0 or the quotient
// saturated, else 0.
int32_t CalcMulDivChecked(int32_t a, int32_t b, int32_t c, int* error);

// ---- Display language -----------------------------------------------------------
// 1 when rdmLanguageID (169) is 2-15 (the languages that write a decimal
// comma), else 0.
int ItemUsesDecimalComma(DrvContext* ctx);

// Brings the paper-dependent items in line after a paper change of `kind`
// (1 the scale from the fit pair, 3 and 4 the custom slot).
void ItemSyncPaperItems(DrvContext* ctx, WORD kind);

// ---- Output paper ---------------------------------------------------------------
// Whether the output is fitted automatically to the default fit paper: bit 3
// of rdmFrontFunc and rdmExtOutput2A4Fit set, rdmOutPaperSize 1024-1028, the
// print method neither 5 nor 7, no free scaling, dmPaperSize not the fit
// paper itself and in the region's paper list.
//   ctx  in: the context
// Returns 1 or 0 (0 for NULL; always 0 in this build, the region list being
// empty).
int ItemUsesAutoFitPaper(DrvContext* ctx);
// The paper the job is printed on, by the raw rdmOutPaperSize: 1024 (as the
// source) gives dmPaperSize unless the automatic fit applies; with the fit,
// and for 1025-1028, the default fit paper; any other value is returned as
// it stands.
//   ctx  in: the context
// Returns the DEVMODE paper code (0 for NULL).
int32_t ItemGetEffectiveOutputPaper(DrvContext* ctx);
