// Version, user, computer and locale queries, answered from the machine.
#include <cstring>
#include <string>

#include "root.h"
#include "zplat/identity_host.h"
#include "zplat/host.h"
#include "zplat/winbase.h"

namespace {

// ---- Version --------------------------------------------------------------------

int typeIndex(DWORD type) {
  // Only an exact single-bit value matches, giving its bit position 0 to 7. A combination such as
  // 0x3 equals none of the shifted bits and yields -1.
  for (int i = 0; i < 8; ++i)
    if (type == (1u << i)) return i;
  return -1;
}

// Reads back the three-bit field that VerSetConditionMask stores for a type. VER_MAJORVERSION is
// 0x2, so its index is 1 and its condition sits in bits 3 to 5. A result of 0 means that no
// condition was set.
BYTE conditionOf(ULONGLONG mask, DWORD type) {
  int i = typeIndex(type);
  return i < 0 ? 0 : static_cast<BYTE>((mask >> (3 * i)) & 7);
}

// The machine's value is the left operand, so VER_GREATER passes when the machine is newer than
// the request. VER_AND, VER_OR and 0 are not orderings and fail here.
bool compare(ULONGLONG current, ULONGLONG wanted, BYTE cond) {
  switch (cond) {
    case VER_EQUAL: return current == wanted;
    case VER_GREATER: return current > wanted;
    case VER_GREATER_EQUAL: return current >= wanted;
    case VER_LESS: return current < wanted;
    case VER_LESS_EQUAL: return current <= wanted;
    default: return false;
  }
}

// Relies on the five ordering conditions having consecutive values, 1 to 5. That shuts out 0
// (unset) as well as VER_AND and VER_OR, which only suit the suite mask.
bool plainCondition(BYTE c) { return c >= VER_EQUAL && c <= VER_LESS_EQUAL; }

// ---- Locale ---------------------------------------------------------------------

struct LocaleRow {
  LCID lcid;
  int country;     // LOCALE_ICOUNTRY: the international dialling code (doc)
  // Used only for a locale that is neither the user's nor the system's; those two take the
  // machine's own code page.
  UINT ansiCodePage;
};

// A small table of the locales tests and the Parts use.
constexpr LocaleRow kLocales[] = {
    {0x0409, 1, 1252},   {0x0809, 44, 1252},  {0x0C09, 61, 1252},  {0x1009, 2, 1252},
    {0x0407, 49, 1252},  {0x0C07, 43, 1252},  {0x0807, 41, 1252},  {0x040C, 33, 1252},
    {0x0410, 39, 1252},  {0x0C0A, 34, 1252},  {0x0413, 31, 1252},  {0x0416, 55, 1252},
    {0x0816, 351, 1252}, {0x041D, 46, 1252},  {0x0406, 45, 1252},  {0x0414, 47, 1252},
    {0x040B, 358, 1252}, {0x0415, 48, 1250},  {0x0405, 420, 1250}, {0x0419, 7, 1251},
    {0x0411, 81, 932},   {0x0804, 86, 936},   {0x0412, 82, 949},   {0x0404, 886, 950},
};

// The result points into the static table, so it needs no freeing. Null means the locale isn't
// listed, which GetLocaleInfoW still accepts for the machine's own locales.
const LocaleRow* findLocale(LCID lcid) {
  for (const LocaleRow& r : kLocales)
    if (r.lcid == lcid) return &r;
  return nullptr;
}

// Primary languages whose default number format writes the decimal sign as
// ',' (a sublanguage that differs, such as de-CH, is not told apart).
bool decimalComma(LCID lcid) {
  // Only the low ten bits count, so 0x0416 and 0x0816 both reduce to 0x16 and share one case.
  switch (PRIMARYLANGID(LANGIDFROMLCID(lcid))) {
    case 0x05:  // Czech
    case 0x06:  // Danish
    case 0x07:  // German
    case 0x0A:  // Spanish
    case 0x0B:  // Finnish
    case 0x0C:  // French
    case 0x10:  // Italian
    case 0x13:  // Dutch
    case 0x14:  // Norwegian
    case 0x15:  // Polish
    case 0x16:  // Portuguese
    case 0x19:  // Russian
    case 0x1D:  // Swedish
      return true;
    default:
      return false;
  }
}

// Sizes count WCHARs including the terminator: "," needs 2. A cch of 0 only asks for the size and
// never touches out, which may then be null. A short buffer gets nothing written, not a truncated
// string.
int copyOut(const std::u16string& text, LPWSTR out, int cch) {
  int need = static_cast<int>(text.size()) + 1;
  if (cch == 0) return need;
  if (cch < need) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, text.data(), text.size() * sizeof(WCHAR));
  out[text.size()] = 0;
  return need;
}

// Stores the raw DWORD in the text buffer, while sizes are still counted in WCHARs, so the answer
// is 2 rather than 4 bytes. memcpy is used because a WCHAR buffer need not be aligned for a DWORD.
int numberOut(DWORD value, LPWSTR out, int cch) {
  constexpr int kUnits = sizeof(DWORD) / sizeof(WCHAR);
  if (cch == 0) return kUnits;
  if (cch < kUnits) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(out, &value, sizeof value);
  return kUnits;
}

// std::to_string gives only ASCII digits and perhaps a minus sign, so widening char by char is
// exact.
std::u16string decimalText(long long v) {
  std::string s = std::to_string(v);
  return std::u16string(s.begin(), s.end());
}

}  // namespace

// ---- Version ------------------------------------------------------------------------

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  if (!info) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The caller must fill in the size beforehand; it alone tells which of the two structures the
  // pointer refers to.
  const DWORD size = info->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOW) && size != sizeof(OSVERSIONINFOEXW)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const auto ref = zplat::detail::machineRef();
  const zplat::MachineState& m = *ref;
  info->dwMajorVersion = m.osMajor;
  info->dwMinorVersion = m.osMinor;
  info->dwBuildNumber = m.osBuild;
  info->dwPlatformId = m.platformId;
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  // At most 127 units are copied into the zeroed 128-unit array, so the last one stays 0 and
  // terminates the string.
  size_t n = m.csdVersion.size() < 127 ? m.csdVersion.size() : 127;
  std::memcpy(info->szCSDVersion, m.csdVersion.data(), n * sizeof(WCHAR));
  // These fields exist only in the larger structure; writing them for the smaller size would run
  // past the caller's memory.
  if (size == sizeof(OSVERSIONINFOEXW)) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = m.servicePackMajor;
    ex->wServicePackMinor = m.servicePackMinor;
    ex->wSuiteMask = m.suiteMask;
    ex->wProductType = m.productType;
    ex->wReserved = 0;
  }
  return TRUE;
}

ULONGLONG WINAPI VerSetConditionMask(ULONGLONG ConditionMask, DWORD TypeMask, BYTE Condition) {
  if (TypeMask == 0 || Condition == 0) return ConditionMask;
  for (int i = 0; i < 8; ++i) {
    if (!(TypeMask & (1u << i))) continue;
    const int shift = 3 * i;
    // The old field is cleared before the new one is set, so a repeated call for a type replaces
    // its condition instead of mixing bits. VER_GREATER_EQUAL (3) for VER_MAJORVERSION is shifted
    // by 3 and adds 0x18.
    ConditionMask = (ConditionMask & ~(7ull << shift)) | (static_cast<ULONGLONG>(Condition & 7) << shift);
  }
  return ConditionMask;
}

BOOL WINAPI VerifyVersionInfoW(LPOSVERSIONINFOEXW want, DWORD typeMask, ULONGLONG condMask) {
  const DWORD kKnown = VER_MINORVERSION | VER_MAJORVERSION | VER_BUILDNUMBER | VER_PLATFORMID |
                       VER_SERVICEPACKMINOR | VER_SERVICEPACKMAJOR | VER_SUITENAME | VER_PRODUCT_TYPE;
  if (!want || want->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW) || typeMask == 0 || (typeMask & ~kKnown)) {
    SetLastError(ERROR_BAD_ARGUMENTS);
    return FALSE;
  }
  // Every requested type is checked before anything is compared, so a missing or unsuitable
  // condition gives ERROR_BAD_ARGUMENTS even when an earlier field would have failed the test
  // anyway.
  for (int i = 0; i < 8; ++i) {
    const DWORD t = 1u << i;
    if (!(typeMask & t)) continue;
    const BYTE c = conditionOf(condMask, t);
    const bool ok = t == VER_SUITENAME ? (c == VER_AND || c == VER_OR) : plainCondition(c);
    if (!ok) {
      SetLastError(ERROR_BAD_ARGUMENTS);
      return FALSE;
    }
  }
  const auto ref = zplat::detail::machineRef();
  const zplat::MachineState& m = *ref;
  bool pass = true;

  // Major, minor and the service pack form one version number: the first of
  // them that differs decides, under its own condition; when all are equal,
  // the last one's condition says whether equality passes.
  struct Level {
    DWORD type;
    ULONGLONG current, wanted;
  };
  // The order is significant, from major down to service pack minor, because the loop stops at the
  // first difference.
  const Level levels[] = {
      {VER_MAJORVERSION, m.osMajor, want->dwMajorVersion},
      {VER_MINORVERSION, m.osMinor, want->dwMinorVersion},
      {VER_SERVICEPACKMAJOR, m.servicePackMajor, want->wServicePackMajor},
      {VER_SERVICEPACKMINOR, m.servicePackMinor, want->wServicePackMinor},
  };
  BYTE lastCond = 0;
  bool decided = false;
  for (const Level& l : levels) {
    if (!(typeMask & l.type)) continue;
    lastCond = conditionOf(condMask, l.type);
    // With machine 10.0, wanted 6.1 and VER_GREATER_EQUAL, 10 against 6 decides and passes; the
    // minor numbers 0 and 1 are never compared.
    if (l.current != l.wanted) {
      pass = compare(l.current, l.wanted, lastCond);
      decided = true;
      break;
    }
  }
  // Comparing 0 with 0 stands for equality: the conditions that include equality pass, strict
  // greater or less fails. lastCond is 0 only when none of the four levels was requested, since
  // the check above refuses unset conditions.
  if (!decided && lastCond != 0) pass = compare(0, 0, lastCond);

  // Build, platform and product type are independent tests, each under its own condition, and all
  // the requested ones must pass.
  if (pass && (typeMask & VER_BUILDNUMBER))
    pass = compare(m.osBuild, want->dwBuildNumber, conditionOf(condMask, VER_BUILDNUMBER));
  if (pass && (typeMask & VER_PLATFORMID))
    pass = compare(m.platformId, want->dwPlatformId, conditionOf(condMask, VER_PLATFORMID));
  if (pass && (typeMask & VER_PRODUCT_TYPE))
    pass = compare(m.productType, want->wProductType, conditionOf(condMask, VER_PRODUCT_TYPE));
  if (pass && (typeMask & VER_SUITENAME)) {
    // VER_AND needs every wanted suite bit, VER_OR at least one. If 0x0300 is wanted and the
    // machine has 0x0100, VER_AND fails and VER_OR passes.
    const WORD have = m.suiteMask & want->wSuiteMask;
    pass = conditionOf(condMask, VER_SUITENAME) == VER_AND ? have == want->wSuiteMask : have != 0;
  }
  if (!pass) {
    SetLastError(ERROR_OLD_WIN_VERSION);
    return FALSE;
  }
  return TRUE;
}

// ---- User and computer --------------------------------------------------------------

BOOL WINAPI GetUserNameW(LPWSTR lpBuffer, LPDWORD pcbBuffer) {
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = zplat::identity::current().name;
  const DWORD need = static_cast<DWORD>(name.size()) + 1;
  // The count is in characters, not bytes. A null buffer is treated as a size query whatever the
  // count says, and the needed size is handed back with the terminator included.
  if (*pcbBuffer < need || !lpBuffer) {
    *pcbBuffer = need;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.data(), name.size() * sizeof(WCHAR));
  lpBuffer[name.size()] = 0;
  *pcbBuffer = need;
  return TRUE;
}

BOOL WINAPI GetComputerNameW(LPWSTR lpBuffer, LPDWORD nSize) {
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::u16string name = zplat::machine().computerName;
  const DWORD need = static_cast<DWORD>(name.size()) + 1;
  if (*nSize < need || !lpBuffer) {
    *nSize = need;
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  // On success the count handed back leaves out the terminator, unlike GetUserNameW: a four-letter
  // name needs 5 but reports 4. The failure path above reports the full 5.
  std::memcpy(lpBuffer, name.data(), name.size() * sizeof(WCHAR));
  lpBuffer[name.size()] = 0;
  *nSize = need - 1;
  return TRUE;
}

// ---- Locale ------------------------------------------------------------------------------

LCID WINAPI GetUserDefaultLCID(void) { return zplat::machine().userLcid; }
LANGID WINAPI GetUserDefaultLangID(void) { return LANGIDFROMLCID(zplat::machine().userLcid); }
LCID WINAPI GetSystemDefaultLCID(void) { return zplat::machine().systemLcid; }
LANGID WINAPI GetSystemDefaultLangID(void) { return LANGIDFROMLCID(zplat::machine().systemLcid); }

int WINAPI GetLocaleInfoW(LCID Locale, DWORD LCType, LPWSTR lpLCData, int cchData) {
  if (cchData < 0 || (cchData > 0 && !lpLCData)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const auto ref = zplat::detail::machineRef();
  const zplat::MachineState& m = *ref;
  LCID lcid = Locale;
  // Placeholders are turned into real locale ids first, so that the table lookup and the
  // comparisons below see the actual locale.
  if (lcid == LOCALE_USER_DEFAULT || lcid == 0) lcid = m.userLcid;
  if (lcid == LOCALE_SYSTEM_DEFAULT) lcid = m.systemLcid;
  const bool isMachine = lcid == m.userLcid || lcid == m.systemLcid;
  const LocaleRow* row = findLocale(lcid);
  // A machine locale missing from the table is still answered from the machine's state. Past this
  // check, a null row implies isMachine, which the code page case depends on when it reads row.
  if (!row && !isMachine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const bool asNumber = (LCType & LOCALE_RETURN_NUMBER) != 0;
  const DWORD type = LCType & ~(LOCALE_RETURN_NUMBER | LOCALE_NOUSEROVERRIDE);
  long long number;
  switch (type) {
    case LOCALE_ICOUNTRY:
      // The machine's country setting wins for the user's locale, even over a table row. Other
      // locales use their row, and an unlisted system locale falls back to the machine's country.
      number = lcid == m.userLcid ? m.country : row ? row->country : m.country;
      break;
    case LOCALE_IDEFAULTANSICODEPAGE:
      number = isMachine ? m.ansiCodePage : row->ansiCodePage;
      break;
    case LOCALE_SDECIMAL:
      // The decimal sign exists only as text, so asking for it as a number is refused.
      if (asNumber) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
      }
      return copyOut(decimalComma(lcid) ? u"," : u".", lpLCData, cchData);
    default:
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
  }
  // For country 49, the number form returns 2 and stores a DWORD, while the text form returns 3
  // for "49" and its terminator.
  if (asNumber) return numberOut(static_cast<DWORD>(number), lpLCData, cchData);
  return copyOut(decimalText(number), lpLCData, cchData);
}
