// Client-side-rendering sections that older versions left in the ini files:
// their removal and its marker.
#include <cstring>

#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"

using namespace setup_detail;

namespace {

constexpr BYTE kCsrHeader[6] = {'[', '\\', '\\', 'C', 'S', 'R'};
constexpr DWORD kMaxIniBytes = 16u * 1024u * 1024u;

bool IsBlank(BYTE b) { return b == ' ' || b == '\t'; }

// The end of the line that starts at `at` (just past its LF, or the end).
// Double-byte characters are stepped over whole, so a trail byte is never
// read as a character of its own.
size_t LineEnd(const BYTE* in, size_t size, size_t at) {
  while (at < size) {
    const BYTE b = in[at];
    if (b == '\n') return at + 1;
    if (IsDBCSLeadByte(b) && at + 1 < size && in[at + 1] != '\n' && in[at + 1] != '\r' && in[at + 1] != 0) {
      at += 2;
      continue;
    }
    ++at;
  }
  return size;
}

// What the line at `at` is: 0 not a header, 1 a header, 2 a client-side
// rendering header. A '[' opens a section only as a line's first
// character after blanks.
int HeaderKind(const BYTE* in, size_t size, size_t at) {
  while (at < size && IsBlank(in[at])) ++at;
  if (at >= size || in[at] != '[') return 0;
  // "[\\CSR|": the bracket, two backslashes, CSR and the bar.
  if (size - at >= 7 && std::memcmp(in + at, kCsrHeader, 6) == 0 && in[at + 6] == '|') return 2;
  return 1;
}

}  // namespace

size_t SetupStripCsrBytes(const BYTE* in, size_t size, BYTE* out) {
  size_t kept = 0;
  bool dropping = false;
  for (size_t at = 0; at < size;) {
    const size_t end = LineEnd(in, size, at);
    const int kind = HeaderKind(in, size, at);
    if (kind != 0) dropping = kind == 2;
    if (!dropping) {
      std::memcpy(out + kept, in + at, end - at);
      kept += end - at;
    }
    at = end;
  }
  return kept;
}

int SetupStripCsrSections(const WCHAR* file) {
  if (!file || !file[0]) return 0;
  HANDLE h = CreateFileW(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  DWORD high = 0;
  const DWORD size = GetFileSize(h, &high);
  if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxIniBytes) {
    CloseHandle(h);
    return 0;
  }
  BYTE* in = static_cast<BYTE*>(SysAllocZero(size_t(size) * 2 + 2));
  if (!in) {
    CloseHandle(h);
    return 0;
  }
  BYTE* out = in + size + 1;
  const bool read = size == 0 || SfileReadBytes(h, in, size);
  CloseHandle(h);
  if (!read) {
    SysFreeBlock(in);
    return 0;
  }
  const size_t kept = SetupStripCsrBytes(in, size, out);
  int result = 1;
  if (kept != size) {
    // The kept text goes to a file beside the ini and is renamed over it, so
    // a crash leaves the old file or the new one, never a cut one; the
    // settings mutex the callers hold keeps the driver's own writers out.
    WCHAR temp[kPathUnits + 8];
    const size_t len = static_cast<size_t>(lstrlenW(file));
    result = 0;
    if (len + 6 < kPathUnits + 8) {
      std::memcpy(temp, file, len * sizeof(WCHAR));
      const WCHAR suffix[] = u".csr~";
      std::memcpy(temp + len, suffix, sizeof suffix);
      HANDLE t = CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (t != INVALID_HANDLE_VALUE) {
        DWORD done = 0;
        bool ok = kept == 0 || (WriteFile(t, out, static_cast<DWORD>(kept), &done, nullptr) && done == kept);
        ok = FlushFileBuffers(t) && ok;
        CloseHandle(t);
        if (ok && MoveFileExW(temp, file, MOVEFILE_REPLACE_EXISTING)) result = 1;
        else DeleteFileW(temp);
      }
    }
  }
  SysFreeBlock(in);
  return result;
}

int SetupCsrIniState(HANDLE printer, const PRINTER_INFO_2W* infoIn, int perUser) {
  HeldInfo held(printer, infoIn);
  const PRINTER_INFO_2W* info = held.get();
  WCHAR ini[kPathUnits];
  if (!SfileBuildPrinterIniPathEx(ini, nullptr, perUser ? 1 : 0, printer, info)) return 1;
  if (!FileExists(ini)) return 0;
  return HasKey(u"COMMON", u"CSRIniCorrectDone", ini) ? 0 : 2;
}

int SetupMigrateCsrIni(HANDLE printer, const PRINTER_INFO_2W* infoIn, int perUser, int mark) {
  HeldInfo held(printer, infoIn);
  const PRINTER_INFO_2W* info = held.get();
  WCHAR ini[kPathUnits];
  if (!SfileBuildPrinterIniPathEx(ini, nullptr, perUser ? 1 : 0, printer, info)) return 1;
  WCHAR folder[kPathUnits];
  if (!FolderOf(ini, folder, kPathUnits)) return 1;
  if (!SetupStripCsrSections(ini)) return 1;
  // The settings files of the same printer family: the ini name's first
  // four characters, any middle, ".rsr".
  const WCHAR* name = SfileFindFileName(ini);
  WCHAR prefix[5] = {};
  for (int i = 0; i < 4 && name[i]; ++i) prefix[i] = name[i];
  WCHAR mask[kPathUnits];
  WCHAR pattern[12] = {};
  int n = 0;
  for (; prefix[n]; ++n) pattern[n] = prefix[n];
  for (const WCHAR* s = u"*.rsr"; *s; ++s) pattern[n++] = *s;
  if (!JoinPath(mask, kPathUnits, folder, pattern)) return 1;
  WIN32_FIND_DATAW found = {};
  HANDLE find = FindFirstFileW(mask, &found);
  int files = 0;
  bool all = true;
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      WCHAR path[kPathUnits];
      ++files;
      if (!JoinPath(path, kPathUnits, folder, found.cFileName) || !SetupStripCsrSections(path)) all = false;
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  if (files > 0 && all) ProfWriteString(u"COMMON", u"CSRIniCorrectDone", mark ? u"1" : nullptr, ini);
  return 0;
}
