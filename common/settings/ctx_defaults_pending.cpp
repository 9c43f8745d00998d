// Until the context services for font faces, character sets and the driver
// identifier land: the face is "Arial", the other writes do nothing.
#include "settings/ctx_defaults.h"
#include "settings/pending_calls.h"

void CtxDefaultFontName(DrvContext*, WCHAR* dest) {
  DmPendingRecord("CtxDefaultFontName");
  if (!dest) return;
  const WCHAR face[] = u"Arial";
  for (size_t i = 0; i < sizeof face / sizeof face[0]; ++i) dest[i] = face[i];
}

int ItemSetAuthCharsets(DrvContext*, int) {
  DmPendingRecord("ItemSetAuthCharsets");
  return 0;
}

uint64_t ItemSetCharsetFromCodePage(DrvContext*, WORD) {
  DmPendingRecord("ItemSetCharsetFromCodePage");
  return 0;
}

int ItemLoadDriverId(DrvContext*) {
  DmPendingRecord("ItemLoadDriverId");
  return 0;
}
