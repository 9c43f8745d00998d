// The growable text of the exclusion library.
#include "pjl_text.h"  // beside this file: the graphics library has a pjl/pjl_text.h of its own

#include <climits>
#include <cstring>

#include "settings/context.h"

int32_t PjlTextInit(PjlTextBuffer* text) {
  if (!text) return -1;
  text->length = 0;
  text->data = static_cast<char*>(SysAllocZero(kPjlTextBlock));
  text->capacity = text->data ? kPjlTextBlock : 0;
  return text->data ? 0 : -1;
}

int32_t PjlTextReserve(PjlTextBuffer* text, uint32_t more) {
  if (!text) return -1;
  // Signed 64-bit arithmetic: a length near INT32_MAX plus any u32 cannot
  // wrap, and the text never passes what its i32 length can count.
  const int64_t need = static_cast<int64_t>(text->length) + more;
  if (text->data && need <= text->capacity) return 0;
  if (need > INT32_MAX) return -1;
  // Steps of a fixed size would copy a large text once per step (a 20 MB
  // base thousands of times); doubling keeps the copies linear.
  int64_t grown = (need + kPjlTextBlock - 1) / kPjlTextBlock * kPjlTextBlock;
  if (grown < 2 * static_cast<int64_t>(text->capacity)) grown = 2 * static_cast<int64_t>(text->capacity);
  if (grown > INT32_MAX) grown = INT32_MAX;
  auto* block = static_cast<char*>(SysAllocUnfilled(static_cast<size_t>(grown)));
  if (!block) return -1;
  const size_t kept = text->data ? static_cast<size_t>(text->length) : 0;
  if (kept) std::memcpy(block, text->data, kept);
  // Everything behind the text is zero, as a fresh block would be.
  std::memset(block + kept, 0, static_cast<size_t>(grown) - kept);
  SysFreeBlock(text->data);
  text->data = block;
  text->capacity = static_cast<int32_t>(grown);
  text->length = static_cast<int32_t>(kept);
  return 0;
}

int32_t PjlTextAppendN(PjlTextBuffer* text, const char* s, size_t n) {
  if (!text || (!s && n)) return -1;
  if (n > static_cast<size_t>(INT32_MAX) - 1) return -1;
  if (PjlTextReserve(text, static_cast<uint32_t>(n + 1)) != 0) return -1;
  if (n) std::memcpy(text->data + text->length, s, n);
  text->length += static_cast<int32_t>(n);
  text->data[text->length] = 0;
  return 0;
}

int32_t PjlTextAppend(PjlTextBuffer* text, const char* s) {
  if (!s) return -1;
  return PjlTextAppendN(text, s, std::strlen(s));
}

int32_t PjlTextAppendByte(PjlTextBuffer* text, uint8_t b) {
  // Room for a NUL behind the byte too: the text stays NUL-ended.
  if (PjlTextReserve(text, 2) != 0) return -1;
  text->data[text->length++] = static_cast<char>(b);
  return 0;
}

void PjlTextCut(PjlTextBuffer* text, int32_t length) {
  if (!text || !text->data || length < 0 || length >= text->length) return;
  std::memset(text->data + length, 0, static_cast<size_t>(text->length - length));
  text->length = length;
}

void PjlTextFree(PjlTextBuffer* text) {
  if (!text) return;
  SysFreeBlock(text->data);
  text->data = nullptr;
  text->capacity = 0;
  text->length = 0;
}
