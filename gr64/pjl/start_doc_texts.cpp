/*
 * Keeps the process's document-start texts: the escape copy fills rows by position, and the lookup
 * copies one out by key, so its caller never reads a row while another thread rewrites it.
 */
#include "pjl/start_doc_texts.h"

#include <cstring>
#include <mutex>

namespace {
std::mutex g_lock;
// The zero key of the last row is the only bound on the lookup's scan.
StartDocTextRow g_table[kStartDocTextRows + 1] = {{731, 15000, {}}, {733, 15001, {}}, {735, 15002, {}}, {0, 0, {}}};
constexpr size_t kTextUnits = 260;
}  // namespace

StartDocTextRow* GrStartDocTextTable(void) { return g_table; }

int GrCopyEscapeTexts(StartDocTextRow* table, const void* input, size_t inputBytes) {
  if (!table || !input || inputBytes < kStartDocTextInputBytes) return 0;
  const auto* bytes = static_cast<const BYTE*>(input);
  std::lock_guard<std::mutex> hold(g_lock);
  for (size_t row = 0; row < kStartDocTextRows && table[row].key; ++row) {
    std::memcpy(table[row].text, bytes + row * sizeof(StartDocTextRow) + offsetof(StartDocTextRow, text),
                kTextUnits * sizeof(WCHAR));
    // Only 260 units are copied, leaving the 261st for the terminator.
    table[row].text[kTextUnits] = 0;
  }
  return 1;
}

int GrGetStartDocText(WORD key, WORD* stringId, WCHAR* text) {
  text[0] = 0;
  std::lock_guard<std::mutex> hold(g_lock);
  for (const StartDocTextRow* row = g_table; row->key; ++row) {
    if (row->key != key) continue;
    if (stringId) *stringId = row->stringId;
    std::memcpy(text, row->text, sizeof row->text);
    text[kTextUnits] = 0;
    return 1;
  }
  return 0;
}
