// The driver folder of a queue and the Windows folder paths.
#include <cstring>

#include "pdev/gr_pdev.h"

namespace {

constexpr uint32_t kPathUnits = 260;
constexpr uint32_t kMaxDriverPath = 240;
constexpr DWORD kPathBuffer = 4096;

// 1 when one ';'-separated element of `path` is `dir` (ignoring case).
// A substring test would take "C:\drivers\x64\3" for present in a PATH
// that holds only "C:\drivers\x64\30".
int PathHasElement(const WCHAR* path, const WCHAR* dir, size_t dirLength) {
  const WCHAR* p = path;
  while (*p) {
    const WCHAR* end = p;
    while (*end && *end != u';') ++end;
    if (static_cast<size_t>(end - p) == dirLength && _wcsnicmp(p, dir, dirLength) == 0) return 1;
    p = *end ? end + 1 : end;
  }
  return 0;
}

// Adds `dir` to PATH unless an element names it. No lock: two devices
// racing here may at worst both append it.
void AddToPath(GrPdev* pdev, const WCHAR* dir) {
  const size_t dirLength = static_cast<size_t>(lstrlenW(dir));
  WCHAR small[kPathBuffer];
  WCHAR* path = small;
  WCHAR* pooled = nullptr;
  DWORD n = GetEnvironmentVariableW(u"PATH", small, kPathBuffer);
  if (n == 0) small[0] = 0;
  if (n + dirLength + 1 >= kPathBuffer) {
    // Room for PATH, ';', the folder and the terminator.
    const uint64_t units = uint64_t{n} + dirLength + 2;
    pooled = static_cast<WCHAR*>(GrPoolAlloc(pdev->pool, units * sizeof(WCHAR)));
    if (!pooled) return;
    const DWORD again = GetEnvironmentVariableW(u"PATH", pooled, n + 1);
    if (again == 0 || again > n) {  // PATH changed between the two reads
      GrPoolFree(pdev->pool, pooled);
      return;
    }
    n = again;
    path = pooled;
  }
  if (!PathHasElement(path, dir, dirLength)) {
    WCHAR* tail = path + n;
    if (n > 0) *tail++ = u';';
    std::memcpy(tail, dir, (dirLength + 1) * sizeof(WCHAR));
    SetEnvironmentVariableW(u"PATH", path);
  }
  if (pooled) GrPoolFree(pdev->pool, pooled);
}

}  // namespace

int GrGetDriverDirectory(GrPdev* pdev, HANDLE printer, WCHAR* out, int withModule) {
  if (!pdev || !out) return 0;
  out[0] = 0;
  DWORD needed = 0;
  GetPrinterDriverW(printer, nullptr, 2, nullptr, 0, &needed);
  if (needed < sizeof(DRIVER_INFO_2W)) return 0;
  auto* info = static_cast<BYTE*>(GrPoolAlloc(pdev->pool, needed));
  if (!info) return 0;
  WCHAR dir[kPathUnits];
  int ok = 0;
  if (GetPrinterDriverW(printer, nullptr, 2, info, needed, &needed)) {
    DRIVER_INFO_2W di;
    std::memcpy(&di, info, sizeof di);
    const int length = di.pDriverPath ? lstrlenW(di.pDriverPath) : 0;
    if (length > 0 && length <= static_cast<int>(kMaxDriverPath)) {
      std::memcpy(dir, di.pDriverPath, (static_cast<size_t>(length) + 1) * sizeof(WCHAR));
      ok = 1;
    }
  }
  GrPoolFree(pdev->pool, info);
  if (!ok) return 0;
  WCHAR* slash = nullptr;
  for (WCHAR* p = dir; *p; ++p)
    if (*p == u'\\') slash = p;
  if (!slash) return 0;
  *slash = 0;
  const size_t dirLength = static_cast<size_t>(slash - dir);
  if (withModule) {
    // Checked before PATH changes, so that a failure leaves PATH alone.
    if (!pdev->moduleFileName) return 0;
    const size_t moduleLength = static_cast<size_t>(lstrlenW(pdev->moduleFileName));
    if (dirLength + 1 + moduleLength + 1 > kPathUnits) return 0;
  }
  AddToPath(pdev, dir);
  std::memcpy(out, dir, (dirLength + 1) * sizeof(WCHAR));
  if (withModule) {
    out[dirLength] = u'\\';
    std::memcpy(out + dirLength + 1, pdev->moduleFileName,
                (static_cast<size_t>(lstrlenW(pdev->moduleFileName)) + 1) * sizeof(WCHAR));
  }
  return 1;
}

int GrGetWindowsFilePath(WCHAR* out, uint32_t capacity, const WCHAR* fileName) {
  if (out && capacity) out[0] = 0;
  if (!out || !capacity || !fileName) return 0;
  WCHAR windows[kPathUnits];
  const UINT n = GetWindowsDirectoryW(windows, kPathUnits);
  if (n == 0 || n >= kPathUnits) return 0;
  const size_t nameLength = static_cast<size_t>(lstrlenW(fileName));
  if (n + 1 + nameLength + 2 > capacity) return 0;
  std::memcpy(out, windows, n * sizeof(WCHAR));
  out[n] = u'\\';
  std::memcpy(out + n + 1, fileName, (nameLength + 1) * sizeof(WCHAR));
  return 1;
}
