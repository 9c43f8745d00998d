// printf with Windows semantics, from TYPED arguments.
//
// The engine formats from an array of tagged arguments; the variadic C++
// templates below carry the Windows names and build that array, so a format
// (often a resource string, i.e. untrusted) can never read past or misread
// the arguments it was given.
//
// Conversions: %d %i %u %x %X %o %c %C %s %S %p %f %e %E %g %G %%, flags
// "-+ 0#", width and precision as digits or '*'. Windows rules: in a wide
// format %s is wide text and %S narrow, in a narrow format the opposite;
// "%ws"/"%ls" always wide, "%hs" always narrow (the same for c/C);
// "l" means 32 bits (LONG), "ll"/"I64" 64 bits, "h" 16, "hh" 8, "I"/"z"/
// "j"/"t" 64 bits (pointer size); a NULL string prints "(null)"; %p prints
// 16 upper-case hex digits.
// Rules of this layer:
// - A conversion whose argument is missing or of another kind (a number for
//   %s, text for %d, narrow text where wide text is due, a floating value
//   for %d) renders EMPTY; it still uses up the argument it looked at.
// - An integer argument wider than the conversion is cut to the
//   conversion's size (what Windows reads from the 64-bit argument slot); a
//   narrower one is extended by its own signedness.
// - %n writes nothing and renders nothing (it uses up one argument).
// - An unknown conversion character is copied to the output.
// - Precision above 512 for floating values is taken as 512.
//
// Deviations from Windows (C linkage is impossible for templates):
// - wsprintfW/wsprintfA, swprintf, _snwprintf, _snprintf are C++ templates
//   in the global namespace, not exported C functions; the va_list forms
//   (wvsprintfW, vswprintf...) do not exist. The engine zplat_format* is
//   exported with C linkage.
// - wsprintf also accepts the C runtime's conversions (%o, %p, floating).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

#include "zplat/wintypes.h"

enum zplat_arg_kind {
  ZPLAT_ARG_I32 = 1,
  ZPLAT_ARG_U32,
  ZPLAT_ARG_I64,
  ZPLAT_ARG_U64,
  ZPLAT_ARG_F64,
  ZPLAT_ARG_STR,    // narrow text
  ZPLAT_ARG_WSTR,   // wide text
  ZPLAT_ARG_CHAR,   // one narrow character (a number to %d)
  ZPLAT_ARG_WCHAR,  // one UTF-16 unit (a number to %d)
  ZPLAT_ARG_PTR,
};

typedef struct zplat_arg {
  int kind;
  union {
    int64_t i;
    uint64_t u;
    double f;
    const char* s;
    const WCHAR* ws;
    const void* p;
  } v;
} zplat_arg;

// Formats into out[0..cap) WITHOUT a terminating NUL; returns the units
// written. *length (optional) receives the length the whole output would
// have (saturating at SIZE_MAX). out may be null when cap is 0.
ZPLAT_API size_t zplat_formatW(WCHAR* out, size_t cap, const WCHAR* format, const zplat_arg* args, size_t count,
                               size_t* length);
ZPLAT_API size_t zplat_formatA(char* out, size_t cap, const char* format, const zplat_arg* args, size_t count,
                               size_t* length);

namespace zplat::fmt {

template <class T>
zplat_arg toArg(T v) {
  zplat_arg a{};
  using U = std::remove_cv_t<T>;
  if constexpr (std::is_same_v<U, std::nullptr_t>) {
    a.kind = ZPLAT_ARG_PTR, a.v.p = nullptr;
  } else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char> ||
                       std::is_same_v<U, unsigned char>) {
    a.kind = ZPLAT_ARG_CHAR, a.v.u = static_cast<unsigned char>(v);
  } else if constexpr (std::is_same_v<U, char16_t>) {
    a.kind = ZPLAT_ARG_WCHAR, a.v.u = v;
  } else if constexpr (std::is_same_v<U, bool>) {
    a.kind = ZPLAT_ARG_I32, a.v.i = v ? 1 : 0;
  } else if constexpr (std::is_enum_v<U>) {
    return toArg(static_cast<std::underlying_type_t<U>>(v));
  } else if constexpr (std::is_integral_v<U>) {
    if constexpr (std::is_signed_v<U>) {
      a.kind = sizeof(U) <= 4 ? ZPLAT_ARG_I32 : ZPLAT_ARG_I64, a.v.i = static_cast<int64_t>(v);
    } else {
      a.kind = sizeof(U) <= 4 ? ZPLAT_ARG_U32 : ZPLAT_ARG_U64, a.v.u = static_cast<uint64_t>(v);
    }
  } else if constexpr (std::is_floating_point_v<U>) {
    a.kind = ZPLAT_ARG_F64, a.v.f = static_cast<double>(v);
  } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*>) {
    a.kind = ZPLAT_ARG_STR, a.v.s = v;
  } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*>) {
    a.kind = ZPLAT_ARG_WSTR, a.v.ws = v;
  } else if constexpr (std::is_pointer_v<U>) {
    a.kind = ZPLAT_ARG_PTR, a.v.p = reinterpret_cast<const void*>(v);
  } else {
    static_assert(std::is_pointer_v<U>, "this argument type has no printf conversion");
  }
  return a;
}

template <class... A>
struct Args {
  zplat_arg items[sizeof...(A) ? sizeof...(A) : 1];
  explicit Args(const A&... a) : items{toArg<std::decay_t<const A&>>(a)...} {}
  size_t size() const { return sizeof...(A); }
};

// The whole output as a string.
template <class... A>
std::u16string formatW(const char16_t* format, const A&... a) {
  Args<A...> args(a...);
  size_t len = 0;
  zplat_formatW(nullptr, 0, format, args.items, args.size(), &len);
  std::u16string s(len, u'\0');
  zplat_formatW(s.data(), s.size(), format, args.items, args.size(), nullptr);
  return s;
}
template <class... A>
std::string formatA(const char* format, const A&... a) {
  Args<A...> args(a...);
  size_t len = 0;
  zplat_formatA(nullptr, 0, format, args.items, args.size(), &len);
  std::string s(len, '\0');
  zplat_formatA(s.data(), s.size(), format, args.items, args.size(), nullptr);
  return s;
}

}  // namespace zplat::fmt

// wsprintf: the output buffer holds at most 1024 units with the terminator
// (doc); longer output is cut. Returns the units stored without the NUL.
template <class... A>
int wsprintfW(LPWSTR out, LPCWSTR format, const A&... a) {
  zplat::fmt::Args<A...> args(a...);
  size_t n = zplat_formatW(out, 1023, format, args.items, args.size(), nullptr);
  out[n] = 0;
  return static_cast<int>(n);
}
template <class... A>
int wsprintfA(LPSTR out, LPCSTR format, const A&... a) {
  zplat::fmt::Args<A...> args(a...);
  size_t n = zplat_formatA(out, 1023, format, args.items, args.size(), nullptr);
  out[n] = 0;
  return static_cast<int>(n);
}

// ISO swprintf: count includes the terminator; the output is always
// terminated when count > 0; returns the length, or -1 when it was cut.
template <class... A>
int swprintf(WCHAR* out, size_t count, const WCHAR* format, const A&... a) {
  if (count == 0) return -1;
  zplat::fmt::Args<A...> args(a...);
  size_t len = 0;
  size_t n = zplat_formatW(out, count - 1, format, args.items, args.size(), &len);
  out[n] = 0;
  return len > n || n > INT32_MAX ? -1 : static_cast<int>(n);
}

// _snwprintf / _snprintf (CRT doc): length < count: terminated, returns the
// length; length == count: count units, no terminator, returns count;
// longer: count units, no terminator, returns -1.
template <class... A>
int _snwprintf(WCHAR* out, size_t count, const WCHAR* format, const A&... a) {
  zplat::fmt::Args<A...> args(a...);
  size_t len = 0;
  size_t n = zplat_formatW(out, count, format, args.items, args.size(), &len);
  if (len > count || len > INT32_MAX) return -1;
  if (len < count) out[n] = 0;
  return static_cast<int>(n);
}
template <class... A>
int _snprintf(char* out, size_t count, const char* format, const A&... a) {
  zplat::fmt::Args<A...> args(a...);
  size_t len = 0;
  size_t n = zplat_formatA(out, count, format, args.items, args.size(), &len);
  if (len > count || len > INT32_MAX) return -1;
  if (len < count) out[n] = 0;
  return static_cast<int>(n);
}
