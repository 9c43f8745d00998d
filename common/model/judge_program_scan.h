// Scanning a judge program of an unrelocated image in place: where it ends
// and whether it passes the expression check. Shared by the image checks.
#pragma once

#include <cstdint>

#include "model/image_layout.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#if defined(__SSE2__)
// Lane masks of four judge cells: the cells before cell k, for k = 0-4.
inline const __m128i kCellsBefore[5] = {_mm_setr_epi32(0, 0, 0, 0), _mm_setr_epi32(-1, 0, 0, 0), _mm_setr_epi32(-1, -1, 0, 0),
                                 _mm_setr_epi32(-1, -1, -1, 0), _mm_setr_epi32(-1, -1, -1, -1)};
#endif

// Programs whose end cell is among their first four cells, by the classes
// of those cells: bit k of the index's low four bits says cell k is the end
// cell, of the next four that its kind is the operator's, of the top four
// that it is a value's. An entry is 0 where none of the four ends the
// program; otherwise kShortEnded, the cells before the end cell in its low
// two bits, and kShortPasses when the expression check passes (every cell
// before the end cell a value or an operator, one value or more pending
// after each, exactly one at the end cell).
inline constexpr BYTE kShortEnded = 0x80, kShortPasses = 0x40;
struct ShortProgramTable {
  BYTE entry[4096];
};
constexpr ShortProgramTable MakeShortPrograms() {
  ShortProgramTable t{};
  for (int index = 0; index < 4096; ++index) {
    int end = 0;
    while (end < 4 && !((index >> end) & 1)) ++end;
    if (end == 4) continue;
    int pending = 0;
    bool passes = true;
    for (int cell = 0; cell < end; ++cell) {
      if ((index >> (8 + cell)) & 1)
        ++pending;
      else if ((index >> (4 + cell)) & 1)
        --pending;
      else
        passes = false;
      passes = passes && pending >= 1;
    }
    passes = passes && pending == 1;
    t.entry[index] = static_cast<BYTE>(kShortEnded | (passes ? kShortPasses : 0) | end);
  }
  return t;
}
inline constexpr ShortProgramTable kShortPrograms = MakeShortPrograms();

// What ImgScanProgram answers for a program without an end cell.
inline constexpr uint64_t kImgNoEndCell = ~uint64_t{0};

// The judge program at `at` of the `size` bytes at `image` (`at` past the
// first 16 KB, so the size is past 4): the offset of its first end cell,
// kImgNoEndCell when none lies inside the bytes; `passes` (out) says whether
// it passes the expression check (RuleCheckExpression's rule: at most 127
// values pending, exactly one left at the end cell), both found in one pass
// over the cells in place.
inline __attribute__((always_inline)) uint64_t ImgScanProgram(const BYTE* image, uint64_t size, uint64_t at,
                                                              bool* passes) {
  // A cell pushes a value (item, literal) or takes two and pushes one
  // (operator); the count pending must stay within 1-127 after every cell,
  // which is the same as taking two only where two are pending. Counted
  // without a branch per cell: only the end cell stops the loop.
  constexpr uint32_t kEndCell = (uint32_t{kOpEnd} << 16) | kCellOperator;
    const uint64_t last = size - 4;  // the size is past the header
  uint64_t end = at;
  int64_t pending = 0;
  uint32_t bad = 0;
#if defined(__SSE2__)
  // The commonest program is one test, ended within its first four cells:
  // those four cells' classes (value, operator, end cell) index a table of
  // where the program ends and whether it passes.
  if (at + 16 <= size) {
    const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at));
    const __m128i kind = _mm_and_si128(cells, _mm_set1_epi32(0xFFFF));
    const __m128i endCell = _mm_set1_epi32(static_cast<int>(kEndCell));
    const int ends = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(cells, endCell)));
    const int ops = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(kind, _mm_set1_epi32(kCellOperator))));
    const int values = _mm_movemask_ps(_mm_castsi128_ps(
        _mm_or_si128(_mm_cmpeq_epi32(kind, _mm_set1_epi32(1)), _mm_cmpeq_epi32(kind, _mm_set1_epi32(2)))));
    const BYTE shape = kShortPrograms.entry[ends | ops << 4 | values << 8];
    if (shape) {
      *passes = (shape & kShortPasses) != 0;
      return at + 4 * static_cast<uint64_t>(shape & 3);
    }
  }
  // Most programs end within their first sixteen cells: those are checked
  // in one straight run, their kinds packed into bytes, with no loop whose
  // end the processor must guess.
  if (at + 64 <= size) {
    const __m128i endCell = _mm_set1_epi32(static_cast<int>(kEndCell)), low = _mm_set1_epi32(0xFFFF);
    const __m128i c0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at));
    const __m128i c1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at + 16));
    const __m128i c2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at + 32));
    const __m128i c3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + at + 48));
    const int ends = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c0, endCell))) |
                     _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c1, endCell))) << 4 |
                     _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c2, endCell))) << 8 |
                     _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(c3, endCell))) << 12;
    if (ends) {
      const int cells = __builtin_ctz(static_cast<unsigned>(ends));  // before the end cell
      // Each kind as a byte: saturation turns any kind above 255 into 255,
      // which is as wrong as the kind itself.
      const __m128i kinds = _mm_packus_epi16(_mm_packs_epi32(_mm_and_si128(c0, low), _mm_and_si128(c1, low)),
                                             _mm_packs_epi32(_mm_and_si128(c2, low), _mm_and_si128(c3, low)));
      const __m128i isOp = _mm_cmpeq_epi8(kinds, _mm_set1_epi8(static_cast<char>(kCellOperator)));
      const __m128i known = _mm_or_si128(
          isOp, _mm_or_si128(_mm_cmpeq_epi8(kinds, _mm_set1_epi8(1)), _mm_cmpeq_epi8(kinds, _mm_set1_epi8(2))));
      // +1 or -1 per cell before the end cell, 0 from it on; the running
      // sums are the counts pending (at most 15, so bytes hold them).
      const __m128i before = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(cells)),
                                            _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
      __m128i run = _mm_and_si128(_mm_sub_epi8(_mm_set1_epi8(1), _mm_and_si128(isOp, _mm_set1_epi8(2))), before);
      run = _mm_add_epi8(run, _mm_slli_si128(run, 1));
      run = _mm_add_epi8(run, _mm_slli_si128(run, 2));
      run = _mm_add_epi8(run, _mm_slli_si128(run, 4));
      run = _mm_add_epi8(run, _mm_slli_si128(run, 8));
      const unsigned fine = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_and_si128(known, _mm_cmpgt_epi8(run, _mm_setzero_si128()))));
      const unsigned want = (1u << cells) - 1;
      const int left = static_cast<int8_t>(_mm_extract_epi16(run, 7) >> 8);
      end = at + 4 * static_cast<uint64_t>(cells);
      *passes = (fine & want) == want && left == 1;
      return end;
    }
  }
  {
    // Four cells at a time up to the four that hold the end cell, whose
    // cells from the end cell on take no step: the counts after each cell
    // are a running sum of +1 and -1 steps.
    const __m128i endCell = _mm_set1_epi32(static_cast<int>(kEndCell)), low = _mm_set1_epi32(0xFFFF);
    const __m128i op = _mm_set1_epi32(kCellOperator), one = _mm_set1_epi32(1), most = _mm_set1_epi32(127);
    __m128i run = _mm_setzero_si128();  // the count pending, in every lane
    __m128i wrong = _mm_setzero_si128();
    for (; end + 16 <= size; end += 16) {
      const __m128i cells = _mm_loadu_si128(reinterpret_cast<const __m128i*>(image + end));
      const int ends = _mm_movemask_epi8(_mm_cmpeq_epi32(cells, endCell));
      const __m128i keep = kCellsBefore[ends ? __builtin_ctz(static_cast<unsigned>(ends)) >> 2 : 4];
      const __m128i kind = _mm_and_si128(cells, low);
      const __m128i isOp = _mm_cmpeq_epi32(kind, op);
      __m128i step = _mm_and_si128(_mm_add_epi32(one, _mm_add_epi32(isOp, isOp)), keep);
      step = _mm_add_epi32(step, _mm_slli_si128(step, 4));
      step = _mm_add_epi32(step, _mm_slli_si128(step, 8));
      const __m128i after = _mm_add_epi32(run, step);
      const __m128i outside = _mm_or_si128(_mm_or_si128(_mm_cmplt_epi32(kind, one), _mm_cmpgt_epi32(kind, op)),
                                           _mm_or_si128(_mm_cmplt_epi32(after, one), _mm_cmpgt_epi32(after, most)));
      wrong = _mm_or_si128(wrong, _mm_and_si128(outside, keep));
      run = _mm_shuffle_epi32(after, 0xFF);
      if (ends) {
        end += static_cast<uint64_t>(__builtin_ctz(static_cast<unsigned>(ends)) & ~3);  // on the end cell
        break;
      }
    }
    pending = _mm_cvtsi128_si32(run);
    bad = _mm_movemask_epi8(wrong) != 0;
  }
#endif
  for (; end <= last; end += 4) {
    const uint32_t cell = ImgU32(image, end);
    if (cell == kEndCell) break;
    const uint32_t kind = cell & 0xFFFF;
    bad |= static_cast<uint32_t>(kind - 1u > 2u);
    pending += kind == kCellOperator ? -1 : 1;
    bad |= static_cast<uint32_t>(static_cast<uint64_t>(pending - 1) > 126u);
  }
  if (end > last) return kImgNoEndCell;
  *passes = !bad && pending == 1;
  return end;
}

