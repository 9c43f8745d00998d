// What the public-field merge, the quick blocks and the paper geometry ask of
// the model description, the rule engine, the custom-size slots and the
// device. The model queries read the context's model image
// (public_model.cpp); the device capabilities come from the capability lists
// (model/caps_lists.cpp); the bidirectional query asks the printer
// (device/bidi_query.h).
#pragma once

#include <cstdint>

#include "settings/context.h"

// Option types of a model node as the public-field checks see them.
enum : unsigned {
  kOptPickOne = 1,
  kOptBoolean = 4,
  kOptNumeric = 8,
  kOptPickPage = 257,
  kOptPickSlot = 513,
};

// A printable area: the rectangle on the paper and the paper's size, in
// dots at the destination resolution.
struct PaperArea {
  int32_t left, top, right, bottom;
  int32_t width, length;
};

// ---- Acceptors of public fields: 1 when the model takes the value --------------------
// Each asks ItemCheckValueSimple for the field's item (short fields as signed
// 16-bit); when the model does not describe the item a fixed rule of the
// field's own codes decides. DmAcceptOrientation asks the fixing variant, so
// a refused orientation may first be replaced in the item store;
// DmAcceptFormName takes every name; DmIsModelForm has no fixed rule (0).
int DmAcceptDefaultSource(DrvContext* ctx, int32_t value);
int DmAcceptOrientation(DrvContext* ctx, int32_t value);
int DmIsModelForm(DrvContext* ctx, int32_t paper);
int DmAcceptFormName(DrvContext* ctx, const WCHAR* name);
int DmAcceptMediaType(DrvContext* ctx, int32_t value);
int DmAcceptPrintQuality(DrvContext* ctx, int32_t value);
int DmAcceptDuplex(DrvContext* ctx, int32_t value);
int DmAcceptColor(DrvContext* ctx, int32_t value);
int DmAcceptTTOption(DrvContext* ctx, int32_t value);
int DmAcceptICMMethod(DrvContext* ctx, int32_t value);
int DmAcceptICMIntent(DrvContext* ctx, int32_t value);
int DmAcceptDitherType(DrvContext* ctx, int32_t value);
// 1 for the preset print-quality codes -4 to -1.
int DmIsPresetResolution(int32_t value);
// ItemCheckChoiceSimple (validation.h) of the item `id`: 1 valid, 0 not.
int ItemCheckChoiceSimple(DrvContext* ctx, WORD id, int32_t value);
// Loads the user quality set when the settings ask for one.
void ItemApplyUserMacro(DrvContext* ctx);
// The same by its settings-core name: runs the build of the library it is
// linked into (SettingsBuilds).
void DmLoadUserPrintMacro(DrvContext* ctx);
// The graphics library's build: the set loads through GrSfileLoad and its
// name is not read.
void GrLoadUserPrintMacro(DrvContext* ctx);

// ---- Model queries, as the public-field code asks them ------------------------------------
// The option type of the model node of an item (0 without a node; the type
// flags without Identity and TypeUnknown); for a Numeric node also its range
// (minimum, maximum: out, optional).
unsigned MdlItemNodeType(DrvContext* ctx, WORD id, int32_t* minimum, int32_t* maximum);
// The printable area of the paper whose stored code is `paper` in the list
// of item `id` (8 or 46), for the current resolution and orientation.
// Returns 1 when the model has one, else 0 (area zeroed).
int DmGetModelPrintableArea(DrvContext* ctx, WORD id, int32_t paper, PaperArea* area);
// The model's extent of the paper whose dmPaperSize code is `paper`, in
// 0.1 mm, for an orientation (2 landscape: exchanged). Returns 1 when given.
int DmGetModelPaperExtent(DrvContext* ctx, int32_t paper, int32_t orientation, int32_t* length, int32_t* width);
// The output paper, body-print and perfect-bind extents (0.1 mm); the
// adjust position 1-7. Return 1 when the model gives them.
int DmGetModelOutputExtent(DrvContext* ctx, int32_t* length, int32_t* width);
int DmGetModelBodyExtent(DrvContext* ctx, int32_t* length, int32_t* width);
int DmGetModelBindExtent(DrvContext* ctx, int32_t* length, int32_t* width);
int DmGetModelAdjustPosition(DrvContext* ctx, int index, int32_t* value);
// The value identifiers of a single-choice list item's node, in list order.
//   out  out, optional; capacity  in: entries of out
// Returns the number of values; -1 without a single-choice node.
int MdlItemListValueIds(DrvContext* ctx, WORD id, WORD* out, int capacity);
// 1 when the rules exclude value `valueId` of item `id` now.
int ItemIsValueExcluded(DrvContext* ctx, WORD id, WORD valueId);
// Runs transact list 1 of the item's model node. Returns 1 when it has a node.
int ItemRunNodeTransact(DrvContext* ctx, WORD id);

// ---- Device capabilities (model/caps_lists.h) ------------------------------------------
// 1 when the printer has a duplex unit, else 0.
int CapsHasDuplexUnit(DrvContext* ctx);
// The resolutions offered now as {x dpi, y dpi} pairs.
//   out  out, optional: two LONG per entry, exactly the count
// Returns the count (at least 1: the model's default resolution).
int CapsGetResolutions(DrvContext* ctx, LONG* out);

// ---- Outside sources -----------------------------------------------------------------------
// The custom-size slot `slot`: width and length in 1/1200 inch, tray.
// Returns 1 when the slot exists.
int UlistGetCustomSlot(DrvContext* ctx, int slot, DWORD* width, DWORD* length, int32_t* tray);
// Applies the selected watermark to the items.
void UlistApplyWatermark(DrvContext* ctx);
// Queries the device through the bidirectional library (device/bidi_query.h).
//   owner  in: the wait dialog's owner, or NULL
// Returns 1 on success or when the model does not use the library.
int BidiQuery(DrvContext* ctx, HWND owner, WORD flags);
// Loads storage classes (2: printer-side values) and the font tables.
int PdataLoadClasses(DrvContext* ctx, int storageClass);
