// A context's item rows kept as bytes, for the caches that reuse what a
// walk over them made: every row, then every row's value information (the
// block is the context's own, so its contents stand in for its address),
// then the block's address when the rows point into it in order.
#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

#include "settings/context.h"

std::vector<BYTE> CtxKeptRows(const DrvContext* ctx);
// The context's rows equal their kept form, value-information addresses
// aside. The address words may be swapped for the compare; they are put
// back before it returns.
bool CtxSameKeptRows(const std::vector<BYTE>& kept, const DrvContext* ctx);

template <typename T>
std::vector<BYTE> CtxBytesOf(const T* p, size_t n) {
  const auto* b = reinterpret_cast<const BYTE*>(p);
  return std::vector<BYTE>(b, b + n * sizeof(T));
}
template <typename T>
bool CtxSameBytes(const std::vector<BYTE>& v, const T* p, size_t n) {
  return v.size() == n * sizeof(T) && std::memcmp(v.data(), p, v.size()) == 0;
}
