// Until the public-field merge and the items-to-public rebuild land: each
// function records its call; the public defaults are the model record's
// (what the real checks give for a model without nodes).
#include <cstring>

#include "settings/devmode_public.h"
#include "settings/pending_calls.h"

namespace {
void put16(BYTE* p, uint64_t v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
}
void put32(BYTE* p, uint64_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<BYTE>(v >> (8 * i));
}
}  // namespace

void DmMergePublicFields(DEVMODEW*, const DEVMODEW*, DrvContext*) { DmPendingRecord("DmMergePublicFields"); }
void DmApplyPublicToItems(DEVMODEW*, const DEVMODEW*, DrvContext*) { DmPendingRecord("DmApplyPublicToItems"); }
void DmApplyItemsToPublic(DEVMODEW*, DrvContext*, int) { DmPendingRecord("DmApplyItemsToPublic"); }
void DmApplyItemsToPublicBase(DEVMODEW*, DrvContext*, int) { DmPendingRecord("DmApplyItemsToPublicBase"); }
void DmSetOutputPaperItems(int, WORD, DrvContext*, DEVMODEW*) { DmPendingRecord("DmSetOutputPaperItems"); }

void DmSetPublicDefaults(int, DrvContext* ctx) {
  DmPendingRecord("DmSetPublicDefaults");
  if (!ctx || !ctx->devmode) return;
  const ModelRecord* r = ctx->model ? ctx->model : MdlStaticRecord();
  BYTE* b = ctx->devmode->bytes;
  put16(b + 64, MdlNumber(r, kMdlSpecVersion));
  put16(b + 66, MdlNumber(r, kMdlDriverVersion));
  put16(b + 68, kDmPublicSize);
  put16(b + 70, kDmPrivateSize);
  put32(b + 72, MdlNumber(r, kMdlFields));
  for (unsigned i = 0; i < 13; ++i) put16(b + 76 + 2 * i, MdlNumber(r, kMdlDefOrientation + i));
  std::memset(b + 102, 0, 64);
  if (const WCHAR* form = MdlText(r, kMdlDefFormName)) {
    for (size_t i = 0; i < 31 && form[i]; ++i) put16(b + 102 + 2 * i, form[i]);
  }
  for (unsigned i = 0; i < 4; ++i) put32(b + 188 + 4 * i, MdlNumber(r, kMdlDefICMMethod + i));
}
