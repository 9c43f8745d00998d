// The installed font families of the emulated machine, as the font-family
// enumeration hands them out: one font per family (the machine keeps one),
// in the machine's order, with a logical font and metrics made from the
// face name alone (no file stands behind a listed family).
#include <cstring>
#include <memory>

#include "gdi_paint_internal.h"
#include "root.h"
#include "zplat/host.h"
#include "zplat/zplat.h"

namespace {

bool sameFamily(const std::u16string& face, const WCHAR* name) {
  size_t i = 0;
  for (; i < face.size() && name[i]; ++i) {
    char16_t a = face[i], b = name[i];
    if (a >= u'a' && a <= u'z') a = static_cast<char16_t>(a - 32);
    if (b >= u'a' && b <= u'z') b = static_cast<char16_t>(b - 32);
    if (a != b) return false;
  }
  return i == face.size() && !name[i];
}

// The records one family is handed out with: the names cut to their fields,
// metrics of a 16-pixel cell as the box fonts measure (docs/platform-paint.md).
void describe(const zplat::InstalledFont& f, ENUMLOGFONTW& elf, NEWTEXTMETRICW& tm) {
  std::memset(&elf, 0, sizeof elf);
  std::memset(&tm, 0, sizeof tm);
  const size_t face = f.face.size() < LF_FACESIZE - 1 ? f.face.size() : LF_FACESIZE - 1;
  std::memcpy(elf.elfLogFont.lfFaceName, f.face.data(), face * sizeof(WCHAR));
  const size_t full = f.face.size() < LF_FULLFACESIZE - 1 ? f.face.size() : LF_FULLFACESIZE - 1;
  std::memcpy(elf.elfFullName, f.face.data(), full * sizeof(WCHAR));
  std::memcpy(elf.elfStyle, u"Regular", 8 * sizeof(WCHAR));
  elf.elfLogFont.lfHeight = 16;
  elf.elfLogFont.lfWeight = 400;
  elf.elfLogFont.lfCharSet = 1;  // DEFAULT_CHARSET
  elf.elfLogFont.lfOutPrecision = (f.type & TRUETYPE_FONTTYPE) ? 7 : 2;  // OUT_TT_PRECIS : OUT_STRING_PRECIS
  elf.elfLogFont.lfClipPrecision = 2;                                    // CLIP_STROKE_PRECIS
  elf.elfLogFont.lfQuality = 1;                                          // DRAFT_QUALITY
  tm.tmHeight = 16;
  tm.tmAscent = 16 - 16 / 5;
  tm.tmDescent = 16 / 5;
  tm.tmAveCharWidth = 8;
  tm.tmMaxCharWidth = 12;
  tm.tmWeight = 400;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x1F;
  tm.tmBreakChar = 0x20;
  tm.tmCharSet = 1;
  if (f.type & TRUETYPE_FONTTYPE) {
    tm.ntmFlags = NTM_REGULAR;
    tm.ntmSizeEM = 2048;
    tm.ntmCellHeight = 2048;
    tm.ntmAvgWidth = 1024;
  }
}

}  // namespace

extern "C" int WINAPI EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpProc, LPARAM lParam) {
  {
    zplat::paint::PaintGuard g(zplat::paint::lock());
    if (!lpProc || !zplat::paint::dc(hdc)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
  }
  // The machine's list is read once and held for the whole walk: a callback
  // that changes the machine changes the next enumeration, not this one.
  const std::shared_ptr<const zplat::MachineState> m = zplat::detail::machineRef();
  int answer = 1;
  ENUMLOGFONTW elf;
  NEWTEXTMETRICW tm;
  for (const zplat::InstalledFont& f : m->fonts) {
    if (lpszFamily && !sameFamily(f.face, lpszFamily)) continue;
    describe(f, elf, tm);
    // The callback runs without the drawing lock: it may draw.
    answer = lpProc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&tm), f.type, lParam);
    if (answer == 0) break;
  }
  return answer;
}
