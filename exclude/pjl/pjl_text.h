// The growable ANSI text in which the exclusion library builds every answer
// and every intermediate text (base merges, change texts, value lists).
//
// Layout (fixed, 16 bytes): 0 i32 capacity; 4 i32 length; 8 data.
// The data block is zero past the length, so the text is always followed by
// a NUL. A NUL-separated list counts each item's NUL in the length and ends
// with one more 0 byte: the items "a" and "b" are the bytes a NUL b NUL NUL.
//
// No context is needed: the line reader's fuzz target runs this alone.
#pragma once

#include <cstddef>
#include <cstdint>

struct PjlTextBuffer {
  int32_t capacity;  // bytes of `data`; 0 when there is no block
  int32_t length;    // bytes of the text (counted NULs included)
  char* data;        // zero past `length`
};
static_assert(sizeof(PjlTextBuffer) == 16);

// The first block a text gets, and the step its capacity is rounded to.
constexpr int32_t kPjlTextBlock = 4096;

// Starts an empty text with its first block.
//   text  out: length 0, capacity 4096, data zero-filled
// Returns 0, or -1 when the block cannot be had (capacity 0, data NULL).
int32_t PjlTextInit(PjlTextBuffer* text);

// Makes room for `more` bytes behind the text.
//   text  in-out: grown when needed; unchanged on failure
//   more  in: bytes wanted behind the length
// The capacity grows to the larger of the need rounded up to 4096 and twice
// the old capacity, so appending n bytes copies O(n) in all. Returns 0, or
// -1 when memory is short or the text would pass INT32_MAX bytes.
int32_t PjlTextReserve(PjlTextBuffer* text, uint32_t more);

// Appends a terminated text (its NUL is written but not counted).
// Returns 0, or -1 (text unchanged) when it cannot grow.
int32_t PjlTextAppend(PjlTextBuffer* text, const char* s);
// Appends `n` bytes (NUL is written after them, not counted).
int32_t PjlTextAppendN(PjlTextBuffer* text, const char* s, size_t n);
// Appends one byte, counted (a 0 byte ends a list or a block).
int32_t PjlTextAppendByte(PjlTextBuffer* text, uint8_t b);

// Cuts the text back to `length` bytes (no more than it holds) and clears
// what lay behind, so no partial line remains and the text stays
// NUL-ended.
void PjlTextCut(PjlTextBuffer* text, int32_t length);

// Releases the block: capacity and length 0, data NULL. NULL is ignored.
void PjlTextFree(PjlTextBuffer* text);
