// The installed-font test of the status and capability handlers: a TrueType
// family of exactly the given face, on the display's font list.
#include <cstring>

#include "api/api_services.h"
#include "zplat/wingdi_paint.h"

namespace {

// Units of a face name with its terminator: a longer face is no family's.
constexpr int kFaceUnits = 32;

struct FontSearch {
  const WCHAR* face;
  int found;
};

// The answer travels through lParam: two tests at once never share it.
int CALLBACK MatchFace(const LOGFONTW* logical, const TEXTMETRICW*, DWORD type, LPARAM lParam) {
  auto* search = reinterpret_cast<FontSearch*>(lParam);
  if (!(type & TRUETYPE_FONTTYPE) || logical->lfFaceName[0] == u'@') return 1;
  for (int i = 0; i < kFaceUnits; ++i) {
    if (logical->lfFaceName[i] != search->face[i]) return 1;
    if (!search->face[i]) break;
  }
  search->found = 1;
  return 0;
}

}  // namespace

int ApiIsFontInstalled(DrvContext*, const char* faceName) {
  if (!faceName || !faceName[0]) return 0;
  WCHAR face[kFaceUnits] = {};
  // A face that does not convert whole, terminator included, is not cut.
  const int n = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, faceName, -1, face, kFaceUnits);
  if (n <= 1 || face[n - 1] != 0) return 0;
  HDC dc = GetDC(nullptr);
  if (!dc) return 0;
  FontSearch search{face, 0};
  EnumFontFamiliesW(dc, nullptr, MatchFace, reinterpret_cast<LPARAM>(&search));
  ReleaseDC(nullptr, dc);
  return search.found;
}
