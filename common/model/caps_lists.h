// The device-capability lists: which papers, sizes, paper names, bins, bin
// names and resolutions the model offers now, the custom-size extents, the
// landscape angle and whether the device prints colour.
//
// Every list builder takes an output buffer that may be NULL. The count-only
// call and the fill run one walk over the same context state, and a fill
// happens only after the same walk has counted the whole list, so an
// application that sizes its buffer from the first call always gets exactly
// that many entries from the second, and a list that fails part-way writes
// nothing.
#pragma once

#include <cstdint>

#include "model/caps_resolutions.h"
#include "settings/context.h"

// ---- Papers ------------------------------------------------------------------------------
// The paper codes of a list setting.
//   ctx      in: a context with a model image
//   out      out, optional: one code per entry
//   setting  in: 8 (dmPaperSize: the PickPage node of the slot table, values
//            the rules exclude now left out) or another list setting (its
//            PickOne node, every value listed)
// Returns the count; -1 without the node, its values, a valid value-name row
// for every value, or when nothing is left.
int CapsListPapers(DrvContext* ctx, WORD* out, WORD setting);
// The sizes of the same entries in 0.1 mm {width, length}: custom sizes
// 384-393 and 256 from their custom-size slot (loaded first when they
// changed), the others from the model's paper size. Same result.
int CapsGetPaperSizes(DrvContext* ctx, POINT* out, WORD setting);
// The names of the same entries, one cell of `cellUnits` UTF-16 units each,
// cleared first: the user's name of custom sizes 384-393, else the string
// resource of the value id with substitution. A name is cut to its cell,
// never inside a surrogate pair.
//   cellUnits  in: units per cell; a fill with less than 1 answers -1
// Same result.
int CapsListPaperNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting);

// ---- Bins -----------------------------------------------------------------------------------
// The bin numbers of the paper-source feature (PickSlot); values the rules
// exclude are left out unless a feature module answers event 33.
//   out      out, optional: one code per entry
//   setting  ignored (the paper source is the only bin list)
// Returns the count; -1 as CapsListPapers.
int CapsListBins(DrvContext* ctx, WORD* out, WORD setting);
// The names of the same bins (string resource of the value id), one cleared
// cell of `cellUnits` units each. Same result.
int CapsListBinNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting);

// ---- Resolutions ------------------------------------------------------------------------------
// The resolutions the model offers now (all when a feature module answers
// event 30).
//   out   out, optional: mode 0 two i32 {x dpi, y dpi} per entry; mode 1 one
//         resolution code per entry (the code of a rdmDstResolutionBoth
//         value, else the table's code for x and y, 0 when none)
//   mode  in: 0 or 1; any other mode answers -1
// Returns the count, at least 1: a model without a usable list gives one
// entry of the model's default resolution.
int CapsListResolutions(DrvContext* ctx, int32_t* out, int mode);
// CapsListResolutions writing at most capacity entries in one walk; returns
// the whole count (more than capacity when out was too small), -1 for a bad
// mode or a negative capacity.
int CapsListResolutionsUpTo(DrvContext* ctx, int32_t* out, int capacity, int mode);
// CapsListResolutions in mode 0: LONG pairs.
int CapsGetResolutions(DrvContext* ctx, LONG* out);
// 1 when the printer has a duplex unit (rdmSourceOptionTypeDuplex), else 0.
int CapsHasDuplexUnit(DrvContext* ctx);

// ---- Extents, angle, colour -----------------------------------------------------------------------
// The custom-size limits of the model record, in 1200-dpi dots.
struct CapsExtentLimits {
  int32_t minWidth, minLength, maxWidth, maxLength;
};
// Reads the four limits together. Returns 1; 0 (all zero) without a model
// record.
int CapsReadExtentLimits(DrvContext* ctx, CapsExtentLimits* out);
// One limit each (dots); 0 without a model record.
int32_t CapsGetExtentMinWidth(DrvContext* ctx);
int32_t CapsGetExtentMinLength(DrvContext* ctx);
int32_t CapsGetExtentMaxWidth(DrvContext* ctx);
int32_t CapsGetExtentMaxLength(DrvContext* ctx);
// The smallest (smallest non-zero) or largest custom size in 0.1 mm, held
// inside the custom-size limits in 0.1 mm whatever the context's display
// unit: the one computation behind CapsGetExtent and the exclusion library's
// 32-bit answer (ExcGetCustomExtent).
//   width, length  out, optional: the extent (both 0 without a model record)
// Returns 1; 0 without a model record.
int CapsComputeExtent(DrvContext* ctx, int smallest, int32_t* width, int32_t* length);
// The smallest (query 4) or largest (any other query) custom size in 0.1 mm,
// held inside the custom-size limits in 0.1 mm whatever the context's
// display unit.
//   out  out, optional: {width, length}
// Returns MAKELONG(width, length); -1 (out zeroed) without a model record.
int32_t CapsGetExtent(DrvContext* ctx, POINTS* out, int query);
// The model record's landscape angle (90 in the template); 0 without one.
int CapsGetOrientationAngle(DrvContext* ctx);
// Whether the device prints colour, from a queue's DEVMODE and the colour
// lock byte.
//   lockByte  in: bit 0 the administrator's colour lock
//   devmode   in, optional: read only when it holds this driver's whole
//             record (dmSize 220, dmDriverExtra 1016, 1,236 bytes readable)
// Returns 0 when the machine type has no colour, or when the lock holds the
// record at monochrome; 1 otherwise; -1 for a NULL or foreign DEVMODE.
int CapsIsColorDevice(BYTE lockByte, const DEVMODEW* devmode);

// ---- The names other callers use ---------------------------------------------------------------
int CapsGetPapers(DrvContext* ctx, WORD* out, WORD setting);
int CapsGetPaperNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting);
int CapsGetBins(DrvContext* ctx, WORD* out, WORD setting);
int CapsGetBinNames(DrvContext* ctx, WCHAR* out, int cellUnits, WORD setting);
