// The section swap of the user lists: a settings-file load or save works on
// the context's printer section, so a list entry's section takes its place
// for one call and the printer's own name comes back afterwards.
#pragma once

#include "storage/profile.h"

#include "settings/context.h"
#include "storage/data_folders.h"
#include "storage/settings_file.h"

namespace ulist {

constexpr size_t kSectionUnits = 261;
constexpr size_t kPathUnits = 261;

// Copies at most units - 1 units of `source` and terminates.
inline void CopyText(WCHAR* dest, const WCHAR* source, size_t units) { SfileCopyText(dest, source, units); }

// Runs SfileLoad (save = false) or SfileSave on `file` with `section` in
// place of the printer section; the path is copied first because the
// context's path buffers are rebuilt by the calls the transfer makes.
// Returns the procedure's result; 0 for a missing argument.
inline int TransferSection(DrvContext* ctx, const WCHAR* file, const WCHAR* section, DWORD flags, bool save) {
  if (!ctx || !ctx->work || !file || !file[0] || !section || !section[0]) return 0;
  WorkRecord* work = ctx->work;
  WCHAR path[kPathUnits];
  CopyText(path, file, kPathUnits);
  CopyText(work->userListText, work->printerSection, sizeof work->userListText / sizeof(WCHAR));
  CopyText(work->printerSection, section, kSectionUnits);
  int result = save ? SfileSave(ctx->printer, path, flags, ctx) : SfileLoad(ctx->printer, path, flags, ctx);
  CopyText(work->printerSection, work->userListText, kSectionUnits);
  return result;
}

// The language section's copy (NULL without one).
inline const WCHAR* LanguageSection(DrvContext* ctx, WCHAR* out) {
  const WCHAR* code = UlistGetLanguageSection(ctx);
  if (!code) return nullptr;
  CopyText(out, code, 32);
  return out;
}

// Appends the decimal `n` (n >= 0) and then `tail` to `prefix` into `out`
// (kSectionUnits units).
inline WCHAR* FormatNumbered(WCHAR* out, const char16_t* prefix, int n, const WCHAR* tail) {
  size_t at = 0;
  for (; prefix[at] && at + 1 < kSectionUnits; ++at) out[at] = prefix[at];
  WCHAR digits[12];
  int d = 0;
  unsigned v = n < 0 ? 0u : static_cast<unsigned>(n);
  do {
    digits[d++] = WCHAR(u'0' + v % 10);
    v /= 10;
  } while (v);
  while (d && at + 1 < kSectionUnits) out[at++] = digits[--d];
  for (size_t i = 0; tail && tail[i] && at + 1 < kSectionUnits; ++i) out[at++] = tail[i];
  out[at] = 0;
  return out;
}

// `key` followed by `suffix` (a list entry's "Name", "Comment" ...) into
// out[64]; empty when the key is longer than any list key (40 units).
inline void KeyWith(WCHAR* out, const WCHAR* key, const WCHAR* suffix) {
  size_t n = 0;
  while (key[n] && n < 40) out[n] = key[n], ++n;
  if (key[n]) {
    out[0] = 0;
    return;
  }
  for (size_t s = 0; suffix[s] && n + 1 < 64; ++s) out[n++] = suffix[s];
  out[n] = 0;
}

// Writes a list's count as decimal text under `key` of the per-printer
// ini's language section. Returns 1 when written.
inline int WriteLanguageCount(DrvContext* ctx, const WCHAR* key, int count) {
  WCHAR language[32];
  if (!LanguageSection(ctx, language)) return 0;
  WCHAR path[kPathUnits];
  CopyText(path, SfileGetPrinterIniPath(ctx), kPathUnits);
  if (!path[0]) return 0;
  WCHAR text[16];
  wsprintfW(text, u"%d", count);
  return ProfWriteString(language, key, text, path) ? 1 : 0;
}

}  // namespace ulist
