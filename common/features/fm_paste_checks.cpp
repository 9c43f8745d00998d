// The job-type dialogs' paste checks and merge-file name check: input a
// user controls (the clipboard, a typed name) checked within its bounds.
#include "features/fm_paste_checks.h"

#include <cstring>
#include <string>

#include "settings/item_queries.h"
#include "storage/data_folders.h"
#include "storage/profile.h"
#include "storage/user_lists.h"

namespace {

bool IsLetterOrDigit(unsigned char b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

}  // namespace

int FmPasteTextPasses(const char* text, size_t bytes, size_t window, int rule, UINT codePage) {
  if (rule == kFmPasteNever) return 0;
  if (!text) return 1;
  const size_t end = bytes < window ? bytes : window;
  for (size_t i = 0; i < end;) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == 0) break;
    if (IsDBCSLeadByteEx(codePage, b)) {
      if (rule != kFmPasteNoQuote) return 0;
      // The character is skipped whole; its trail byte is read nowhere,
      // so one past the text's end is never touched.
      i += 2;
      continue;
    }
    switch (rule) {
      case kFmPasteLettersDigits:
        if (!IsLetterOrDigit(b)) return 0;
        break;
      case kFmPasteNoQuote:
        if (b == '"') return 0;
        break;
      case kFmPasteNameChars:
        if (!ItemIsAllowedTextChar(static_cast<WCHAR>(b), 1)) return 0;
        break;
      default:
        return 0;
    }
    ++i;
  }
  return 1;
}

int FmPasteCheckClipboard(HWND owner, size_t window, int rule) {
  if (!OpenClipboard(owner)) return -1;
  int answer = -1;
  if (HANDLE data = GetClipboardData(CF_TEXT)) {
    const auto* text = static_cast<const char*>(GlobalLock(data));
    // The block's size bounds the text: the clipboard owner may have left
    // the terminator out.
    const size_t bytes = GlobalSize(data);
    if (text) {
      answer = FmPasteTextPasses(text, bytes, window, rule, GetACP());
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return answer;
}

UINT FmJobCheckMergeFile(DrvContext* ctx, const WCHAR* name, WCHAR* path) {
  if (path) path[0] = 0;
  if (!ctx || !name || !path) return 10051;
  for (const WCHAR* c = name; *c; ++c)
    for (const WCHAR* bad = u"\\/:;,*?\"<>|"; *bad; ++bad)
      if (*c == *bad) return 10051;
  const WCHAR* ini = SfileGetPrinterIniPath(ctx);
  const WCHAR* section = UlistGetSection(ctx);
  // One unit more than a path holds tells a long value from a fitting one.
  WCHAR folder[kUlistPathUnits + 1] = {};
  WCHAR ext[kUlistPathUnits + 1] = {};
  ProfGetString(section, u"DrvDefJobMergePath", u"<OS>\\Temp\\Rmp", folder, kUlistPathUnits + 1, ini);
  ProfGetString(section, u"DrvDefJobMergeFileExt", u"rmp", ext, kUlistPathUnits + 1, ini);
  WCHAR windows[kUlistPathUnits] = {};
  const UINT windowsUnits = GetWindowsDirectoryW(windows, kUlistPathUnits);
  if (windowsUnits == 0 || windowsUnits >= kUlistPathUnits) windows[0] = 0;
  std::u16string composed;
  const std::u16string given = folder;
  if (given.rfind(u"<OS>", 0) == 0)
    composed = windows + given.substr(4);
  else if (given.rfind(u"<OSDRIVE>", 0) == 0)
    composed = std::u16string(windows, windows[0] && windows[1] ? 2 : 0) + given.substr(9);
  else
    composed = given;
  composed += u'\\';
  composed += name;
  composed += u'.';
  composed += ext;
  // A cut path would name another file.
  if (composed.size() >= kUlistPathUnits) return 10051;
  std::memcpy(path, composed.c_str(), (composed.size() + 1) * sizeof(WCHAR));
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? 10050 : 0;
}
