// The custom-size module's services: the length and width ranges of a tray
// and orientation, the ranges of the edit and spin controls of the two
// custom-size dialogs, the inch values kept while the user types inches,
// and the slot the user custom-size dialog shows.
#pragma once

#include <cstdint>

#include "zplat/zplat.h"

struct DrvContext;
struct ControlDef;
struct PageDef;
struct TrayRangeRow;

// The two dialogs whose controls have tray ranges.
constexpr WORD kFmSizeSlotsPage = 1017;  // the ten user custom sizes
constexpr WORD kFmSizeInputPage = 1041;  // custom paper or print size input
constexpr WORD kFmSizeUnitPage = 1013;   // the display unit

// The range of a width or length edit of the custom-size page shown, for
// the tray and orientation in effect.
//   control           in: the control definition
//   maximum, minimum  out: dots at 1200 dpi, written only when answering 1
// Returns 1 when the module has a range for the control, else 0.
int FmSizeGetControlRange(DrvContext* ctx, const ControlDef* control, int32_t* maximum, int32_t* minimum);
// The same for the given page in place of the current one (NULL: none).
int FmSizeGetPageControlRange(DrvContext* ctx, const PageDef* page, const ControlDef* control, int32_t* maximum,
                              int32_t* minimum);
// The range of a control of `page` in display units: the tray range when
// there is one, else the control's numeric range moved inward to whole
// display units.
//   minimum, maximum  out: written only when answering 1
// Returns 1 when a range was written, 0 when the control has neither.
int FmSizeGetPageControlDisplayRange(DrvContext* ctx, const PageDef* page, const ControlDef* control,
                                     int32_t* minimum, int32_t* maximum);
// The model's own range table, or NULL (always NULL in this build: the
// default table applies).
const TrayRangeRow* FmSizeModelRangeTable(DrvContext* ctx);
// Moves a range in dots inward to whole display units of the context's
// display unit (the tray range's last step).
void FmSizeSnapRange(DrvContext* ctx, int32_t* maximum, int32_t* minimum);

// 1 while the custom paper size is edited in inches: dmPaperSize 256,
// rdmDspUnit 1 and wdmInputFreeSizeType 1.
int FmSizeInchInputMode(DrvContext* ctx);
// The inch values rdmPaperINCHLength and rdmPaperINCHWidth derived again
// from the dots of the custom paper size, held inside the input dialog's
// edit ranges (inch input mode only).
void FmSizeSyncInchSize(DrvContext* ctx);
// The first of the input dialog's three length (`length` 1) or width (0)
// edits that `page` holds and does not hide; NULL when none.
ControlDef* FmSizeFirstShownEdit(DrvContext* ctx, PageDef* page, int length);
// 1 when `dots` equals the default of the numeric range of the input
// dialog's first shown edit of that dimension, else 0.
int FmSizeIsModelDefault(DrvContext* ctx, int32_t dots, int length);
// The display unit dialog was confirmed: the custom paper size follows a
// switch of the unit (its inch values from the millimetres shown, or its
// dots from the inch values typed). Nothing when the unit is unchanged.
void FmSizeUnitConfirmed(DrvContext* ctx);

// The slot (0-9) the user custom-size dialog shows; -1 when none.
int32_t FmSizeCurrentSlot(DrvContext* ctx);
void FmSizeSetCurrentSlot(DrvContext* ctx, int32_t slot);
// Stores the dialog's values into the current slot; nothing when the slot
// is not one of the ten user sizes. Returns 1 when stored.
int FmSizeStoreCurrentSlot(DrvContext* ctx);
