// "DrvInstSet" of a printer's section: 1 after batch user settings were
// applied, read and reset by the next context build.
#include "setup/setup_services.h"

namespace {

constexpr size_t kSectionUnits = 261;

// Copies a section name into out[261] with '[' and ']' replaced by ',',
// since a bracket would end or open a section header in the file. False
// when the name is missing or longer than 260 units.
bool SanitizedSection(const WCHAR* section, WCHAR* out) {
  if (!section) return false;
  size_t n = 0;
  for (; section[n]; ++n) {
    if (n + 1 >= kSectionUnits) return false;
    WCHAR c = section[n];
    out[n] = (c == u'[' || c == u']') ? u',' : c;
  }
  out[n] = 0;
  return true;
}

}  // namespace

int SetupReadDrvInstSet(const WCHAR* iniPath, const WCHAR* section) {
  WCHAR name[kSectionUnits];
  if (!iniPath || !SanitizedSection(section, name)) return 0;
  // 32767 stands for "absent": a stored 32767 reads as absent too.
  UINT value = GetPrivateProfileIntW(name, u"DrvInstSet", 32767, iniPath);
  return (value != 32767 && value != 0) ? 1 : 0;
}

int SetupWriteDrvInstSet(const WCHAR* iniPath, const WCHAR* section, DWORD value) {
  WCHAR name[kSectionUnits];
  if (!iniPath || !SanitizedSection(section, name)) return 0;
  WCHAR digits[11];
  WCHAR text[11];
  int n = 0;
  do {
    digits[n++] = static_cast<WCHAR>(u'0' + value % 10);
    value /= 10;
  } while (value);
  for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  text[n] = 0;
  BOOL written = WritePrivateProfileStringW(name, u"DrvInstSet", text, iniPath);
  // Flushes the system's profile cache so that the next reader sees the value.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, iniPath);
  return written ? 1 : 0;
}

