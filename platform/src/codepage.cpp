// Code-page conversions from the generated tables (codepage_tables.inc).
#include "codepage.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "root.h"
#include "zplat/host.h"
#include "zplat/wincodes.h"

namespace zplat::cp {
namespace {

struct CodePageTable {
  UINT id;
  const uint16_t* single;    // 256 entries; 0xFFFF: undefined (or a lead byte)
  const uint8_t* leads;      // inclusive ranges, {0, 0} ends; null: single-byte page
  const uint8_t* trails;     // inclusive ranges, {0, 0} ends
  const int16_t* rowOf;      // lead byte -> row of `rows`, -1: no defined pair
  const uint16_t (*rows)[191];
  uint16_t unicodeDefault;   // what undefined input becomes
  const uint16_t (*reverse)[2];  // {unicode, preferred code}, {0xFFFF, 0xFFFF} ends
};

#include "codepage_tables.inc"

static_assert(ZPLAT_CP_TRAIL_COUNT == 191);
constexpr uint16_t kUndefined = 0xFFFF;
constexpr size_t kPageCount = sizeof kCodePages / sizeof kCodePages[0];

const CodePageTable* findPage(UINT id) {
  for (const CodePageTable& t : kCodePages)
    if (t.id == id) return &t;
  return nullptr;
}

bool inRanges(const uint8_t* r, unsigned b) {
  for (; r[0] != 0 || r[1] != 0; r += 2)
    if (b >= r[0] && b <= r[1]) return true;
  return false;
}

bool isLead(const CodePageTable& t, unsigned b) { return t.leads && inRanges(t.leads, b); }

// Unicode -> code (single byte: 0x00XX; double: lead << 8 | trail), built on
// first use from the forward tables: each character takes the lowest code
// that decodes to it unless the page prefers another (kReverse).
struct ReverseMap {
  std::once_flag once;
  std::unique_ptr<uint16_t[]> map;
};
std::array<ReverseMap, kPageCount> g_reverse;

const uint16_t* reverseOf(const CodePageTable& t) {
  ReverseMap& r = g_reverse[static_cast<size_t>(&t - kCodePages)];
  std::call_once(r.once, [&] {
    auto m = std::make_unique<uint16_t[]>(0x10000);
    for (size_t i = 0; i < 0x10000; ++i) m[i] = kUndefined;
    if (t.leads) {
      for (int lead = 0xFF; lead >= 0; --lead) {
        if (t.rowOf[lead] < 0) continue;
        const uint16_t* row = t.rows[t.rowOf[lead]];
        for (int i = ZPLAT_CP_TRAIL_COUNT - 1; i >= 0; --i)
          if (row[i] != kUndefined) m[row[i]] = static_cast<uint16_t>(lead << 8 | (i + ZPLAT_CP_TRAIL_FIRST));
      }
    }
    for (int b = 0xFF; b >= 0; --b)
      if (t.single[b] != kUndefined) m[t.single[b]] = static_cast<uint16_t>(b);
    for (const uint16_t(*e)[2] = t.reverse; (*e)[0] != kUndefined; ++e) m[(*e)[0]] = (*e)[1];
    r.map = std::move(m);
  });
  return r.map.get();
}

// ---- UTF-8 -------------------------------------------------------------------

// Decodes one character; malformed input gives U+FFFD for each maximal
// subpart of an ill-formed sequence.
size_t utf8Decode(const unsigned char* p, size_t n, char32_t* cp, bool* bad) {
  unsigned b = p[0];
  *bad = false;
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t need;
  char32_t c;
  unsigned lo = 0x80, hi = 0xBF;
  if (b >= 0xC2 && b <= 0xDF) {
    need = 1, c = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    need = 2, c = b & 0x0F;
    if (b == 0xE0) lo = 0xA0;
    if (b == 0xED) hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    need = 3, c = b & 0x07;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;
  } else {
    *cp = 0xFFFD, *bad = true;
    return 1;
  }
  size_t i = 1;
  for (; i <= need; ++i) {
    if (i >= n || p[i] < lo || p[i] > hi) {
      *cp = 0xFFFD, *bad = true;
      return i;
    }
    c = (c << 6) | (p[i] & 0x3F);
    lo = 0x80, hi = 0xBF;
  }
  *cp = c;
  return i;
}

ToWideResult utf8ToWide(const unsigned char* in, size_t n, char16_t* out, size_t cap, ToWideOptions opt) {
  ToWideResult r;
  while (r.consumed < n) {
    char32_t c;
    bool bad;
    size_t used = utf8Decode(in + r.consumed, n - r.consumed, &c, &bad);
    if (bad && opt.failOnInvalid) {
      r.invalid = true;
      return r;
    }
    size_t units = c > 0xFFFF ? 2 : 1;
    if (out) {
      if (r.units + units > cap) {
        r.full = true;
        return r;
      }
      if (units == 2) {
        out[r.units] = static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
        out[r.units + 1] = static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      } else {
        out[r.units] = static_cast<char16_t>(c);
      }
    }
    r.units += units;
    r.consumed += used;
  }
  return r;
}

FromWideResult wideToUtf8(const char16_t* in, size_t n, unsigned char* out, size_t cap, FromWideOptions opt) {
  FromWideResult r;
  while (r.consumed < n) {
    char32_t c = in[r.consumed];
    size_t used = 1;
    if (c >= 0xD800 && c <= 0xDBFF && r.consumed + 1 < n && in[r.consumed + 1] >= 0xDC00 &&
        in[r.consumed + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (in[r.consumed + 1] - 0xDC00);
      used = 2;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (opt.failOnInvalid) {
        r.invalid = true;
        return r;
      }
      c = 0xFFFD;
    }
    unsigned char buf[4];
    size_t len;
    if (c < 0x80) {
      buf[0] = static_cast<unsigned char>(c), len = 1;
    } else if (c < 0x800) {
      buf[0] = static_cast<unsigned char>(0xC0 | (c >> 6)), buf[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 2;
    } else if (c < 0x10000) {
      buf[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
      buf[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      buf[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 3;
    } else {
      buf[0] = static_cast<unsigned char>(0xF0 | (c >> 18));
      buf[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
      buf[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
      buf[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
      len = 4;
    }
    if (out) {
      if (r.bytes + len > cap) {
        r.full = true;
        return r;
      }
      for (size_t i = 0; i < len; ++i) out[r.bytes + i] = buf[i];
    }
    r.bytes += len;
    r.consumed += used;
  }
  return r;
}

}  // namespace

UINT ansiCodePage() { return detail::machineRef()->ansiCodePage; }

UINT oemCodePage() {
  switch (UINT acp = ansiCodePage()) {
    case 932:
    case 936:
    case 949:
    case 950:
      return acp;
    case 1250: return 852;
    case 1251: return 866;
    case 1253: return 737;
    case 1254: return 857;
    case 1255: return 862;
    case 1256: return 720;
    case 1257: return 775;
    default: return 437;
  }
}

UINT resolve(UINT codePage) {
  if (codePage == CP_ACP || codePage == CP_THREAD_ACP) return ansiCodePage();
  if (codePage == CP_OEMCP) return oemCodePage();
  return codePage;
}

bool isKnown(UINT codePage) { return codePage == CP_UTF8 || findPage(codePage) != nullptr; }

bool isDoubleByte(UINT codePage) {
  const CodePageTable* t = findPage(codePage);
  return t && t->leads;
}

bool isLeadByte(UINT codePage, unsigned char b) {
  const CodePageTable* t = findPage(resolve(codePage));
  return t && isLead(*t, b);
}

ToWideResult toWide(UINT codePage, const unsigned char* in, size_t n, char16_t* out, size_t cap,
                    ToWideOptions opt) {
  if (codePage == CP_UTF8) return utf8ToWide(in, n, out, cap, opt);
  ToWideResult r;
  const CodePageTable* t = findPage(codePage);
  if (!t) return r;
  while (r.consumed < n) {
    unsigned b = in[r.consumed];
    size_t used = 1;
    uint16_t u;
    if (isLead(*t, b)) {
      if (r.consumed + 1 >= n) {
        // A lead byte with nothing after it.
        if (opt.stopAtLoneLead) return r;
        u = kUndefined;
      } else if (unsigned trail = in[r.consumed + 1]; inRanges(t->trails, trail)) {
        used = 2;
        int row = t->rowOf[b];
        u = row < 0 ? kUndefined : t->rows[row][trail - ZPLAT_CP_TRAIL_FIRST];
      } else {
        // Not a trail byte: the lead byte alone is undefined and the next
        // byte stands for itself, so a broken pair never swallows a NUL,
        // a line end or a delimiter.
        u = kUndefined;
      }
    } else {
      u = t->single[b];
    }
    if (u == kUndefined) {
      if (opt.failOnInvalid) {
        r.invalid = true;
        return r;
      }
      u = t->unicodeDefault;
    }
    if (out) {
      if (r.units + 1 > cap) {
        r.full = true;
        return r;
      }
      out[r.units] = u;
    }
    ++r.units;
    r.consumed += used;
  }
  return r;
}

FromWideResult fromWide(UINT codePage, const char16_t* in, size_t n, unsigned char* out, size_t cap,
                        FromWideOptions opt) {
  if (codePage == CP_UTF8) return wideToUtf8(in, n, out, cap, opt);
  FromWideResult r;
  const CodePageTable* t = findPage(codePage);
  if (!t) return r;
  const uint16_t* rev = reverseOf(*t);
  static const unsigned char kQuestion = '?';
  const unsigned char* def = opt.defaultChar ? opt.defaultChar : &kQuestion;
  size_t defLen = opt.defaultChar ? opt.defaultLen : 1;
  while (r.consumed < n) {
    uint16_t code = rev[in[r.consumed]];
    unsigned char buf[2];
    const unsigned char* src = buf;
    size_t len;
    bool usedDefault = false;
    if (code == kUndefined) {
      src = def, len = defLen, usedDefault = true;
    } else if (code > 0xFF) {
      buf[0] = static_cast<unsigned char>(code >> 8), buf[1] = static_cast<unsigned char>(code);
      len = 2;
    } else {
      buf[0] = static_cast<unsigned char>(code), len = 1;
    }
    if (out) {
      if (r.bytes + len > cap) {
        r.full = true;
        return r;
      }
      for (size_t i = 0; i < len; ++i) out[r.bytes + i] = src[i];
    }
    r.usedDefault |= usedDefault;
    r.bytes += len;
    ++r.consumed;
  }
  return r;
}

std::u16string toWide(UINT codePage, std::string_view bytes) {
  UINT cp = resolve(codePage);
  if (!isKnown(cp)) cp = 1252;
  auto in = reinterpret_cast<const unsigned char*>(bytes.data());
  ToWideResult need = toWide(cp, in, bytes.size(), nullptr, 0);
  std::u16string w(need.units, u'\0');
  toWide(cp, in, bytes.size(), w.data(), w.size());
  return w;
}

std::string fromWide(UINT codePage, std::u16string_view text) {
  UINT cp = resolve(codePage);
  if (!isKnown(cp)) cp = 1252;
  FromWideResult need = fromWide(cp, text.data(), text.size(), nullptr, 0);
  std::string s(need.bytes, '\0');
  fromWide(cp, text.data(), text.size(), reinterpret_cast<unsigned char*>(s.data()), s.size());
  return s;
}

}  // namespace zplat::cp
