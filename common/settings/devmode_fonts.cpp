// The device-font list, the font-substitution lookup and the replacement of
// the substitution table. Names in the tables are fixed 32-unit fields that
// need not be terminated: they are compared within 32 units and handed out
// as terminated copies.
#include <cstring>

#include "settings/context.h"
#include "settings/devmode_fonts.h"

namespace {


// Copies a 32-unit name field into `out` (33 units) and terminates it.
WCHAR* copyName(const BYTE* field, WCHAR* out) {
  size_t n = 0;
  for (; n < kFontNameUnits; ++n) {
    WCHAR c;
    std::memcpy(&c, field + 2 * n, sizeof c);
    if (c == 0) break;
    out[n] = c;
  }
  out[n] = 0;
  return out;
}

// wcsncmp(field, face, 32) == 0, reading the face no further than its end.
bool sameFace(const BYTE* field, const WCHAR* face) {
  for (size_t n = 0; n < kFontNameUnits; ++n) {
    WCHAR c;
    std::memcpy(&c, field + 2 * n, sizeof c);
    if (c != face[n]) return false;
    if (c == 0) return true;
  }
  return true;
}

const BYTE* deviceFontName(DrvContext* ctx, unsigned id, int32_t row) {
  const auto* table = static_cast<const BYTE*>(CtxGetVarTable(ctx, id, nullptr));
  return table + size_t(row) * sizeof(DeviceFontEntry) + offsetof(DeviceFontEntry, name);
}

}  // namespace

int32_t DmDeviceFontCount(DrvContext* ctx) {
  return CtxVarTableRows(ctx, kItemDeviceFont) + CtxVarTableRows(ctx, kItemOptionFont);
}

WCHAR* DmGetDeviceFontName(DrvContext* ctx, int32_t index, WCHAR* name) {
  if (!name) return name;
  name[0] = 0;
  if (!ctx || index < 0) return name;
  int32_t devices = CtxVarTableRows(ctx, kItemDeviceFont);
  if (index < devices) return copyName(deviceFontName(ctx, kItemDeviceFont, index), name);
  index -= devices;
  if (index < CtxVarTableRows(ctx, kItemOptionFont)) return copyName(deviceFontName(ctx, kItemOptionFont, index), name);
  return name;
}

WCHAR* DmFindFontSubst(DrvContext* ctx, const WCHAR* face, WCHAR* name) {
  if (!name) return name;
  name[0] = 0;
  if (!ctx) return name;
  const auto* table = static_cast<const BYTE*>(CtxGetVarTable(ctx, kItemFontTable, nullptr));
  int32_t rows = CtxVarTableRows(ctx, kItemFontTable);
  for (int32_t i = 0; face && table && i < rows; ++i) {
    const BYTE* row = table + size_t(i) * sizeof(FontSubstEntry);
    if (sameFace(row + offsetof(FontSubstEntry, trueTypeFace), face))
      return copyName(row + offsetof(FontSubstEntry, deviceFont), name);
  }
  return DmGetDeviceFontName(ctx, 0, name);
}

int DmSetFontSubstTable(DrvContext* ctx, int32_t count, void* table) {
  if (!ctx || !ctx->work) return 0;
  WorkRecord* w = ctx->work;
  if (table && CtxOwnsVarTable(ctx, table)) return 0;  // one block, one owner
  if (!w->firstSubstHeld) {
    // The table in force before the first replacement is kept, not freed: a
    // snapshot pop brings it back or frees it.
    int16_t current = DmGetVarTableCount(ctx->devmode, kItemFontTable);
    int32_t rows = 0;
    w->firstSubstTable = CtxTakeVarTable(ctx, kItemFontTable, &rows);
    w->firstSubstCount = static_cast<DWORD>(int32_t(current));
    w->firstSubstRows = rows;
    w->firstSubstHeld = 1;
  }
  if (!table) return FtblLoadDefaultSubstTable(ctx->printer, ctx);
  if (!CtxSetVarTable(ctx, kItemFontTable, table, count)) return 0;
  DmSetVarTableCount(ctx->devmode, kItemFontTable, static_cast<int16_t>(count));
  return 1;
}
