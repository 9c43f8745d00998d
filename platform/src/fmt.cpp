// The printf engine behind wsprintfW/swprintf/_snwprintf and the narrow forms.
// Formats are untrusted (resource strings): every read is bounded by the
// format's own NUL and by the argument count, and output only grows by
// counting once the buffer is full.
#include "zplat/fmt.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "codepage.h"
#include "zplat/wincodes.h"

namespace {

constexpr size_t kMaxWidth = size_t{1} << 30;
constexpr int kMaxFloatPrecision = 512;

size_t satAdd(size_t a, size_t b) { return a > SIZE_MAX - b ? SIZE_MAX : a + b; }

template <class Ch>
struct Sink {
  Ch* out;
  size_t cap;
  size_t n = 0;
  size_t len = 0;
  void put(Ch c) { fill(c, 1); }
  void fill(Ch c, size_t k) {
    size_t room = cap - n;
    for (size_t i = 0, w = k < room ? k : room; i < w; ++i) out[n++] = c;
    len = satAdd(len, k);
  }
  void append(const Ch* s, size_t k) {
    size_t room = cap - n;
    size_t w = k < room ? k : room;
    for (size_t i = 0; i < w; ++i) out[n++] = s[i];
    len = satAdd(len, k);
  }
};

struct Spec {
  bool left = false, plus = false, space = false, zero = false, alt = false;
  size_t width = 0;
  bool hasPrecision = false;
  size_t precision = 0;
  int bits = 32;      // integer size
  int textWidth = 0;  // -1 narrow, +1 wide, 0 by the conversion letter
};

bool isNumberKind(int k) {
  return k == ZPLAT_ARG_I32 || k == ZPLAT_ARG_U32 || k == ZPLAT_ARG_I64 || k == ZPLAT_ARG_U64 ||
         k == ZPLAT_ARG_CHAR || k == ZPLAT_ARG_WCHAR;
}

uint64_t rawBits(const zplat_arg& a) {
  if (a.kind == ZPLAT_ARG_I32 || a.kind == ZPLAT_ARG_I64) return static_cast<uint64_t>(a.v.i);
  if (a.kind == ZPLAT_ARG_PTR) return reinterpret_cast<uintptr_t>(a.v.p);
  return a.v.u;
}

// Text of one string argument in the output's character type.
template <class Ch>
std::basic_string<Ch> textOf(const char* s, size_t n);
template <>
std::basic_string<char> textOf<char>(const char* s, size_t n) {
  return std::string(s, n);
}
template <>
std::basic_string<char16_t> textOf<char16_t>(const char* s, size_t n) {
  return zplat::cp::toWide(CP_ACP, std::string_view(s, n));
}
template <class Ch>
std::basic_string<Ch> textOf(const char16_t* s, size_t n);
template <>
std::basic_string<char> textOf<char>(const char16_t* s, size_t n) {
  return zplat::cp::fromWide(CP_ACP, std::u16string_view(s, n));
}
template <>
std::basic_string<char16_t> textOf<char16_t>(const char16_t* s, size_t n) {
  return std::u16string(s, n);
}

template <class Ch>
size_t boundedLen(const Ch* s, size_t max) {
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

template <class Ch>
void padded(Sink<Ch>& sink, const Spec& sp, const Ch* body, size_t n, Ch padChar = Ch(' ')) {
  size_t pad = sp.width > n ? sp.width - n : 0;
  if (!sp.left) sink.fill(padChar, pad);
  sink.append(body, n);
  if (sp.left) sink.fill(Ch(' '), pad);
}

template <class Ch>
void formatInt(Sink<Ch>& sink, const Spec& sp, char conv, uint64_t raw) {
  const int bits = conv == 'p' ? 64 : sp.bits;
  const uint64_t mask = bits == 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
  uint64_t v = raw & mask;
  bool neg = false;
  if (conv == 'd' || conv == 'i') {
    if (bits < 64 && (v >> (bits - 1)) & 1) v |= ~mask;  // sign-extend
    if (static_cast<int64_t>(v) < 0) neg = true, v = ~v + 1;
  }
  unsigned base = (conv == 'o') ? 8 : (conv == 'x' || conv == 'X' || conv == 'p') ? 16 : 10;
  const char* digitsOf = (conv == 'x') ? "0123456789abcdef" : "0123456789ABCDEF";
  char digits[24];
  size_t nd = 0;
  for (uint64_t t = v; t; t /= base) digits[nd++] = digitsOf[t % base];
  size_t precision = sp.hasPrecision ? sp.precision : 1;
  if (conv == 'p') precision = 16;
  char prefix[3];
  size_t np = 0;
  if (neg)
    prefix[np++] = '-';
  else if ((conv == 'd' || conv == 'i') && sp.plus)
    prefix[np++] = '+';
  else if ((conv == 'd' || conv == 'i') && sp.space)
    prefix[np++] = ' ';
  if (sp.alt && v != 0 && (conv == 'x' || conv == 'X')) prefix[np++] = '0', prefix[np++] = conv;
  size_t zeros = precision > nd ? precision - nd : 0;
  if (sp.alt && conv == 'o' && zeros == 0 && (nd == 0 || digits[nd - 1] != '0')) zeros = 1;
  size_t body = satAdd(satAdd(np, zeros), nd);
  size_t pad = sp.width > body ? sp.width - body : 0;
  if (sp.zero && !sp.left && !sp.hasPrecision) zeros = satAdd(zeros, pad), pad = 0;
  if (!sp.left) sink.fill(Ch(' '), pad);
  for (size_t i = 0; i < np; ++i) sink.put(Ch(prefix[i]));
  sink.fill(Ch('0'), zeros);
  while (nd) sink.put(Ch(digits[--nd]));
  if (sp.left) sink.fill(Ch(' '), pad);
}

template <class Ch>
void formatFloat(Sink<Ch>& sink, const Spec& sp, char conv, double d) {
  char f[16];
  size_t k = 0;
  f[k++] = '%';
  if (sp.plus) f[k++] = '+';
  if (sp.space) f[k++] = ' ';
  if (sp.alt) f[k++] = '#';
  f[k++] = '.', f[k++] = '*', f[k++] = conv, f[k] = 0;
  int prec = !sp.hasPrecision ? 6 : sp.precision > kMaxFloatPrecision ? kMaxFloatPrecision
                                                                       : static_cast<int>(sp.precision);
  int n = std::snprintf(nullptr, 0, f, prec, d);
  if (n <= 0) return;
  std::string s(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(s.data(), s.size(), f, prec, d);
  s.resize(static_cast<size_t>(n));
  size_t pad = sp.width > s.size() ? sp.width - s.size() : 0;
  size_t signLen = (!s.empty() && (s[0] == '-' || s[0] == '+' || s[0] == ' ')) ? 1 : 0;
  bool finite = d - d == 0;
  if (sp.zero && !sp.left && finite) {
    for (size_t i = 0; i < signLen; ++i) sink.put(Ch(s[i]));
    sink.fill(Ch('0'), pad);
    for (size_t i = signLen; i < s.size(); ++i) sink.put(Ch(s[i]));
    return;
  }
  if (!sp.left) sink.fill(Ch(' '), pad);
  for (char c : s) sink.put(Ch(c));
  if (sp.left) sink.fill(Ch(' '), pad);
}

template <class Ch>
size_t formatImpl(Ch* out, size_t cap, const Ch* f, const zplat_arg* args, size_t count, size_t* length) {
  Sink<Ch> sink{out, out ? cap : 0};
  size_t next = 0;
  auto take = [&]() -> const zplat_arg* { return next < count ? &args[next++] : nullptr; };
  if (!f) {
    if (length) *length = 0;
    return 0;
  }
  while (*f) {
    if (*f != Ch('%')) {
      sink.put(*f++);
      continue;
    }
    ++f;
    Spec sp;
    bool bad = false;
    for (;; ++f) {
      if (*f == Ch('-')) sp.left = true;
      else if (*f == Ch('+')) sp.plus = true;
      else if (*f == Ch(' ')) sp.space = true;
      else if (*f == Ch('0')) sp.zero = true;
      else if (*f == Ch('#')) sp.alt = true;
      else break;
    }
    auto readCount = [&](size_t* value, bool* negative) {
      if (*f == Ch('*')) {
        ++f;
        const zplat_arg* a = take();
        if (!a || !isNumberKind(a->kind)) {
          bad = true;
          return;
        }
        int32_t v = static_cast<int32_t>(rawBits(*a));
        if (v < 0) *negative = true, v = v == INT32_MIN ? INT32_MAX : -v;
        *value = static_cast<size_t>(v);
        return;
      }
      for (; *f >= Ch('0') && *f <= Ch('9'); ++f) {
        *value = *value * 10 + static_cast<size_t>(*f - Ch('0'));
        if (*value > kMaxWidth) *value = kMaxWidth;
      }
    };
    bool negWidth = false;
    readCount(&sp.width, &negWidth);
    if (negWidth) sp.left = true;
    if (*f == Ch('.')) {
      ++f;
      bool negPrecision = false;
      sp.hasPrecision = true;
      readCount(&sp.precision, &negPrecision);
      if (negPrecision) sp.hasPrecision = false, sp.precision = 0;
    }
    if (sp.width > kMaxWidth) sp.width = kMaxWidth;
    // Size prefixes.
    for (bool more = true; more;) {
      switch (*f) {
        case 'h':
          if (f[1] == Ch('h')) sp.bits = 8, ++f;
          else sp.bits = 16;
          sp.textWidth = -1;
          ++f;
          break;
        case 'l':
          if (f[1] == Ch('l')) sp.bits = 64, ++f;
          else sp.bits = 32;
          sp.textWidth = 1;
          ++f;
          break;
        case 'w':
          sp.textWidth = 1;
          ++f;
          break;
        case 'I':
          if (f[1] == Ch('6') && f[2] == Ch('4')) sp.bits = 64, f += 3;
          else if (f[1] == Ch('3') && f[2] == Ch('2')) sp.bits = 32, f += 3;
          else sp.bits = 64, ++f;
          break;
        case 'z':
        case 'j':
        case 't':
          sp.bits = 64;
          ++f;
          break;
        case 'L':
          ++f;
          break;
        default:
          more = false;
      }
    }
    if (!*f) break;  // the format ends inside a conversion: nothing to render
    const Ch convCh = *f++;
    const char conv = convCh < 0x80 ? static_cast<char>(convCh) : '\0';
    switch (conv) {
      case '%':
        sink.put(Ch('%'));
        break;
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
      case 'p': {
        const zplat_arg* a = take();
        if (bad || !a || !(isNumberKind(a->kind) || (conv == 'p' && a->kind == ZPLAT_ARG_PTR))) break;
        formatInt(sink, sp, conv, rawBits(*a));
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A': {
        const zplat_arg* a = take();
        if (bad || !a || a->kind != ZPLAT_ARG_F64) break;
        formatFloat(sink, sp, conv, a->v.f);
        break;
      }
      case 'c':
      case 'C': {
        const zplat_arg* a = take();
        if (bad || !a || !isNumberKind(a->kind)) break;
        bool wideFormat = sizeof(Ch) == 2;
        bool wide = sp.textWidth ? sp.textWidth > 0 : (conv == 'c') == wideFormat;
        std::basic_string<Ch> t;
        if (wide) {
          char16_t u = static_cast<char16_t>(rawBits(*a));
          t = textOf<Ch>(&u, 1);
        } else {
          char b = static_cast<char>(rawBits(*a));
          t = textOf<Ch>(&b, 1);
        }
        padded(sink, sp, t.data(), t.size(), sp.zero && !sp.left ? Ch('0') : Ch(' '));
        break;
      }
      case 's':
      case 'S': {
        const zplat_arg* a = take();
        if (bad || !a) break;
        bool wideFormat = sizeof(Ch) == 2;
        bool wide = sp.textWidth ? sp.textWidth > 0 : (conv == 's') == wideFormat;
        size_t max = sp.hasPrecision ? sp.precision : SIZE_MAX;
        std::basic_string<Ch> t;
        bool isNull = (a->kind == ZPLAT_ARG_PTR && !a->v.p) || (a->kind == ZPLAT_ARG_STR && !a->v.s) ||
                      (a->kind == ZPLAT_ARG_WSTR && !a->v.ws);
        if (isNull) {
          static const char kNull[] = "(null)";
          t = textOf<Ch>(kNull, boundedLen(kNull, max));
        } else if (wide && a->kind == ZPLAT_ARG_WSTR) {
          t = textOf<Ch>(a->v.ws, boundedLen(a->v.ws, max));
        } else if (!wide && a->kind == ZPLAT_ARG_STR) {
          t = textOf<Ch>(a->v.s, boundedLen(a->v.s, max));
        } else {
          break;  // a number, or text of the other width
        }
        padded(sink, sp, t.data(), t.size(), sp.zero && !sp.left ? Ch('0') : Ch(' '));
        break;
      }
      case 'n':
        take();
        break;
      default:
        sink.put(convCh);
        break;
    }
  }
  if (length) *length = sink.len;
  return sink.n;
}

}  // namespace

size_t zplat_formatW(WCHAR* out, size_t cap, const WCHAR* format, const zplat_arg* args, size_t count,
                     size_t* length) {
  return formatImpl<char16_t>(out, cap, format, args, args ? count : 0, length);
}

size_t zplat_formatA(char* out, size_t cap, const char* format, const zplat_arg* args, size_t count,
                     size_t* length) {
  return formatImpl<char>(out, cap, format, args, args ? count : 0, length);
}
