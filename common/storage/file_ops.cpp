// File helpers. Copies go through a temporary file in the target's folder
// that is renamed over the target: copying in place would leave a torn file
// when the process dies or the disk fills mid-copy, and deleting the old
// target first would leave none at all.
#include "storage/file_ops.h"

#include <atomic>

#include "settings/sys_env.h"
#include "setup/setup_paths.h"
#include "storage/data_folders.h"

namespace {

constexpr size_t kPathUnits = MAX_PATH;

size_t Length(const WCHAR* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return n;
}

// The text behind the last backslash, possibly empty; NULL for NULL.
const WCHAR* FilePart(const WCHAR* path) {
  if (!path) return nullptr;
  const WCHAR* part = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\') part = p + 1;
  return part;
}

bool IsAbsolute(const WCHAR* path) { return path && path[0] && path[1] == u':'; }

bool SamePath(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

uint64_t ToU64(const FILETIME& t) { return (static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime; }

// A temporary name in the folder of `target`, unique within this machine's
// processes: "~zc<pid><count>.tmp". False when it would not fit.
bool MakeTempPath(const WCHAR* target, WCHAR* out) {
  static std::atomic<unsigned long> counter{0};
  size_t folder = 0, len = Length(target);
  for (size_t i = 0; i < len; ++i)
    if (target[i] == u'\\') folder = i + 1;
  WCHAR name[40];
  int n = wsprintfW(name, u"~zc%08lx%08lx.tmp", static_cast<unsigned long>(GetCurrentProcessId()),
                    ++counter);
  if (n <= 0 || folder + static_cast<size_t>(n) + 1 > kPathUnits) return false;
  for (size_t i = 0; i < folder; ++i) out[i] = target[i];
  for (int i = 0; i <= n; ++i) out[folder + i] = name[i];
  return true;
}

// Copies `source` to `target` through a temporary file and a rename.
//   failIfExists     in: an existing target fails (ERROR_FILE_EXISTS)
//   replaceProtected in: a read-only, hidden or system target is replaced
//                    (the install operations); otherwise it fails as
//                    CopyFileW fails on it
// The temporary file is removed on every failure; the old target stays.
bool CopyReplacing(const WCHAR* source, const WCHAR* target, bool failIfExists, bool replaceProtected) {
  if (GetFileAttributesW(source) == INVALID_FILE_ATTRIBUTES) return false;
  if (SamePath(source, target)) {
    SetLastError(ERROR_SHARING_VIOLATION);
    return false;
  }
  const DWORD old = GetFileAttributesW(target);
  if (old != INVALID_FILE_ATTRIBUTES) {
    if (failIfExists) {
      SetLastError(ERROR_FILE_EXISTS);
      return false;
    }
    if ((old & FILE_ATTRIBUTE_DIRECTORY) ||
        (!replaceProtected && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN)))) {
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  WCHAR temp[kPathUnits];
  if (!MakeTempPath(target, temp)) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  // CopyFileW keeps the source's data, attributes and last-write time.
  bool ok = CopyFileW(source, temp, TRUE) && SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
  if (ok && replaceProtected && old != INVALID_FILE_ATTRIBUTES &&
      (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)))
    ok = SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL) != FALSE;
  if (ok) ok = MoveFileExW(temp, target, MOVEFILE_REPLACE_EXISTING) != FALSE;
  if (!ok) {
    DWORD err = GetLastError();
    SetFileAttributesW(temp, FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(temp);
    SetLastError(err);
  }
  return ok;
}

// The copy of the install operations: a read-only target is replaced, and
// the result carries SfileCopy's attributes.
int InstallCopy(const WCHAR* source, const WCHAR* target) {
  if (!CopyReplacing(source, target, false, true)) return 0;
  return SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL) && SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE) ? 1
                                                                                                              : 0;
}

// The decision shared by the install operations once both paths are known.
//   replace in: for modes other than 1, whether the source should replace
//           the target (the caller's time test)
int InstallDecide(const WCHAR* source, const WCHAR* target, int mode, bool replace) {
  if (!source[0] || !target[0]) return 0;
  if (SamePath(source, target)) return 1;
  if (mode == 1) {
    if (!SfileExists(source)) return 0;
    if (SfileExists(target)) return 1;
    return InstallCopy(source, target);
  }
  if (!SfileExists(source) || !replace) return 0;
  return InstallCopy(source, target);
}

const DRIVER_INFO_3W* CachedDriver(DrvContext* ctx) { return ctx && ctx->work ? ctx->work->driverInfo : nullptr; }
HANDLE Printer(DrvContext* ctx) { return ctx ? ctx->printer : nullptr; }

}  // namespace

namespace {

constexpr size_t kPrefixUnits = 16;

WCHAR AsciiUpper(WCHAR c) { return c >= u'a' && c <= u'z' ? WCHAR(c - 32) : c; }

void GuardName(WCHAR* out, const WCHAR* guard, unsigned long pid) { wsprintfW(out, u"%s%08lx", guard, pid); }

// The folder part of `path` (behind its last backslash or slash): its units.
size_t FolderUnits(const WCHAR* path) {
  size_t folder = 0;
  for (size_t i = 0; path[i]; ++i)
    if (path[i] == u'\\' || path[i] == u'/') folder = i + 1;
  return folder;
}

}  // namespace

HANDLE SfileHoldWriterGuard(const WCHAR* guard) {
  if (!guard || Length(guard) > 40) return nullptr;
  WCHAR name[64];
  GuardName(name, guard, static_cast<unsigned long>(GetCurrentProcessId()));
  return CreateMutexW(nullptr, FALSE, name);
}

int SfileWriterAlive(const WCHAR* guard, unsigned long pid) {
  if (!guard || Length(guard) > 40) return 0;
  WCHAR name[64];
  GuardName(name, guard, pid);
  HANDLE alive = OpenMutexW(SYNCHRONIZE, FALSE, name);
  if (!alive) return 0;
  CloseHandle(alive);
  return 1;
}

int SfileMakeWriterTempPath(WCHAR* out, size_t units, const WCHAR* beside, const WCHAR* prefix) {
  static std::atomic<unsigned long> counter{0};
  if (!out || !beside || !prefix || Length(prefix) > kPrefixUnits) return 0;
  const size_t folder = FolderUnits(beside);
  WCHAR name[kPrefixUnits + 24];
  const int n = wsprintfW(name, u"%s%08lx%08lx.tmp", prefix, static_cast<unsigned long>(GetCurrentProcessId()),
                          ++counter);
  if (n <= 0 || folder + static_cast<size_t>(n) + 1 > units) return 0;
  for (size_t i = 0; i < folder; ++i) out[i] = beside[i];
  for (int i = 0; i <= n; ++i) out[folder + i] = name[i];
  return 1;
}

int SfileWriterTempOwner(const WCHAR* name, const WCHAR* prefix, unsigned long* pid) {
  if (!name || !prefix) return 0;
  const size_t p = Length(prefix);
  // The prefix, 8 hex digits of the id, 8 of the count, ".tmp".
  if (Length(name) != p + 20 || lstrcmpiW(name + p + 16, u".tmp") != 0) return 0;
  for (size_t i = 0; i < p; ++i)
    if (AsciiUpper(name[i]) != AsciiUpper(prefix[i])) return 0;
  unsigned long id = 0;
  for (size_t i = p; i < p + 16; ++i) {
    const WCHAR c = name[i];
    const int d = c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : -1;
    if (d < 0) return 0;
    if (i < p + 8) id = id * 16 + static_cast<unsigned long>(d);
  }
  if (pid) *pid = id;
  return 1;
}

void SfileRemoveDeadTempFiles(const WCHAR* beside, const WCHAR* prefix, const WCHAR* guard) {
  if (!beside || !prefix || Length(prefix) > kPrefixUnits) return;
  const size_t folder = FolderUnits(beside);
  constexpr size_t kName = kPrefixUnits + 24;
  auto* path = static_cast<WCHAR*>(SysAllocZero(2 * (folder + kName)));
  if (!path) return;
  for (size_t i = 0; i < folder; ++i) path[i] = beside[i];
  wsprintfW(path + folder, u"%s*.tmp", prefix);
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      unsigned long pid = 0;
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !SfileWriterTempOwner(found.cFileName, prefix, &pid) ||
          SfileWriterAlive(guard, pid))
        continue;
      const size_t n = Length(found.cFileName);
      for (size_t i = 0; i <= n; ++i) path[folder + i] = found.cFileName[i];
      DeleteFileW(path);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  SysFreeBlock(path);
}

int SfileExists(const WCHAR* path) {
  if (!path) return 0;
  HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  CloseHandle(h);
  return 1;
}

int SfileDelete(const WCHAR* path) {
  if (!path || !SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) return 0;
  DeleteFileW(path);
  return 1;
}

int SfileDeleteByMask(const WCHAR* mask) {
  if (!mask) return 0;
  size_t folder = 0, len = Length(mask);
  for (size_t i = 0; i < len; ++i)
    if (mask[i] == u'\\') folder = i + 1;
  if (folder == 0) return 0;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(mask, &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int handled = 0;
  do {
    const WCHAR* name = found.cFileName;
    if ((name[0] == u'.' && name[1] == 0) || (name[0] == u'.' && name[1] == u'.' && name[2] == 0)) continue;
    const size_t nameLen = Length(name);
    if (folder + nameLen + 1 > kPathUnits) continue;
    WCHAR path[kPathUnits];
    for (size_t i = 0; i < folder; ++i) path[i] = mask[i];
    for (size_t i = 0; i <= nameLen; ++i) path[folder + i] = name[i];
    if (SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL)) {
      DeleteFileW(path);
      handled = 1;
    }
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return handled;
}

int SfileCopy(const WCHAR* source, const WCHAR* target, BOOL failIfExists) {
  if (!source || !target) return 0;
  if (!CopyReplacing(source, target, failIfExists != FALSE, false)) return 0;
  return SetFileAttributesW(target, FILE_ATTRIBUTE_NORMAL) && SetFileAttributesW(target, FILE_ATTRIBUTE_ARCHIVE) ? 1
                                                                                                              : 0;
}

int SfileClearReadOnly(const WCHAR* path) {
  DWORD attrs = path ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
  if (attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_READONLY))
    SetFileAttributesW(path, attrs & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY));
  return 1;
}

int SfileCompareTimes(const WCHAR* a, const WCHAR* b, int mode) {
  if (!a || !b) return 0;
  HANDLE ha = CreateFileW(a, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (ha == INVALID_HANDLE_VALUE) return 0;
  HANDLE hb = CreateFileW(b, 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (hb == INVALID_HANDLE_VALUE) {
    CloseHandle(ha);
    return 0;
  }
  FILETIME ta = {}, tb = {};
  bool ok = GetFileTime(ha, nullptr, nullptr, &ta) && GetFileTime(hb, nullptr, nullptr, &tb);
  CloseHandle(ha);
  CloseHandle(hb);
  if (!ok) return 0;
  if (mode == 0) return ToU64(ta) == ToU64(tb) ? 1 : 0;
  if (mode == 1) return ToU64(tb) >= ToU64(ta) ? 1 : 0;
  return 0;
}

int SfileCreateDir(const WCHAR* path) {
  if (!path) return 0;
  if (CreateDirectoryW(path, nullptr)) return 1;
  DWORD attrs = GetFileAttributesW(path);
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 1 : 0;
}

int SfileReadBytes(HANDLE file, void* buffer, DWORD count) {
  DWORD read = 0;
  if (!ReadFile(file, buffer, count, &read, nullptr)) return -1;
  return static_cast<int>(read);
}

int SfileInstallToSystemDir(const WCHAR* name, const WCHAR* source, int mode, DrvContext* ctx) {
  if (!name) return 0;
  WCHAR from[kPathUnits] = {}, to[kPathUnits] = {};
  SetupMakeDriverPathFrom(from, kPathUnits, source ? source : name, Printer(ctx), CachedDriver(ctx));
  SetupMakeSystemPath(to, kPathUnits, name);
  // Mode other than 1: copy when the target is missing or older.
  const bool replace = from[0] && to[0] && SfileCompareTimes(from, to, 1) == 0;
  return InstallDecide(from, to, mode, replace);
}

int SfileInstallFileEx(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx, int timeMode) {
  if (!path) return 0;
  if (!IsAbsolute(path)) return SfileInstallToSystemDir(path, source, mode, ctx);
  WCHAR from[kPathUnits] = {};
  SetupMakeDriverPathFrom(from, kPathUnits, source ? source : SfileFindFileName(path), Printer(ctx),
                          CachedDriver(ctx));
  const bool replace = from[0] && SfileCompareTimes(from, path, timeMode) == 0;
  return InstallDecide(from, path, mode, replace);
}

int SfileInstallFile(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx) {
  return SfileInstallFileEx(path, source, mode, ctx, 0);
}

int SfileInstallFileTimed(const WCHAR* path, const WCHAR* source, int mode, DrvContext* ctx, int timeMode) {
  return SfileInstallFileEx(path, source, mode, ctx, timeMode);
}

int SfileCopyIfChanged(const WCHAR* target, const WCHAR* source, int mode) {
  if (!IsAbsolute(target) || !IsAbsolute(source)) return 0;
  const bool replace = SfileCompareTimes(target, source, 0) == 0;
  return InstallDecide(source, target, mode, replace);
}

const WCHAR* SfileFindFileName(const WCHAR* path) {
  if (!path) return nullptr;
  const WCHAR* part = path;
  for (const WCHAR* p = path; *p; ++p)
    if (*p == u'\\') part = p + 1;
  return *part ? part : path;
}

const WCHAR* SfileFindBaseName(const WCHAR* path, size_t* length) {
  size_t n = 0;
  const WCHAR* part = FilePart(path);
  if (part && !*part) part = path;
  else if (part)
    while (part[n] && part[n] != u'.') ++n;
  if (length) *length = n;
  return part;
}

const WCHAR* SfileFindExtension(const WCHAR* path, size_t* length) {
  size_t n = 0;
  const WCHAR* part = FilePart(path);
  const WCHAR* result = part;
  if (part && !*part) {
    result = path;
  } else if (part) {
    const WCHAR* dot = nullptr;
    for (const WCHAR* p = part; *p; ++p)
      if (*p == u'.') dot = p;
    if (dot) {
      result = dot + 1;
      n = Length(result);
    }
  }
  if (length) *length = n;
  return result;
}

int SfileHasShortExtension(const WCHAR* path) {
  size_t base = 0, ext = 0;
  SfileFindBaseName(path, &base);
  SfileFindExtension(path, &ext);
  return base > 0 && ext >= 1 && ext <= 3 ? 1 : 0;
}

int SfileReplaceExtension(WCHAR* dest, const WCHAR* path, const WCHAR* ext) {
  if (!dest || !path || !ext || !path[0]) return 0;
  size_t extLen = 0;
  const WCHAR* behindDot = SfileFindExtension(path, &extLen);
  if (extLen == 0 && (behindDot == path || behindDot[-1] != u'.')) return 0;  // no dot in the file part
  const size_t keep = static_cast<size_t>(behindDot - path);
  const size_t newLen = Length(ext);
  for (size_t i = 0; i < keep; ++i) dest[i] = path[i];
  for (size_t i = 0; i < newLen; ++i) dest[keep + i] = ext[i];
  dest[keep + newLen] = 0;
  return 1;
}

WCHAR* SfileMakeRsqPath(WCHAR* dest, const WCHAR* path, size_t size) {
  if (!dest || !path || size == 0) return dest;
  dest[0] = 0;
  size_t extLen = 0;
  const WCHAR* behindDot = SfileFindExtension(path, &extLen);
  if (extLen == 0 && (behindDot == path || behindDot[-1] != u'.')) return dest;
  if (static_cast<size_t>(behindDot - path) + 3 + 1 > size) return dest;
  if (!SfileReplaceExtension(dest, path, u"rsq")) dest[0] = 0;
  return dest;
}

int SfileMakeRsrPathEx(WCHAR* dest, const WCHAR* file, size_t size, DrvContext* ctx) {
  if (!dest || size == 0) return 0;
  dest[0] = 0;
  if (!file || !ctx || !ctx->work) return 0;
  WorkRecord* work = ctx->work;
  WCHAR folder[kPathUnits];
  const bool perUser =
      SysIsTerminalServerForDriver(ctx->printer, work->driverInfo) && !(work->kind & 0x40000);
  const DWORD n = perUser ? SfileGetUserDataDirEx(folder, kPathUnits, ctx, work->printerInfo)
                          : SfileGetSharedDataDirEx(folder, kPathUnits, ctx, work->printerInfo);
  if (n == 0 || n >= kPathUnits) return 0;
  const WCHAR* part = SfileFindFileName(file);
  size_t extLen = 0;
  const WCHAR* behindDot = SfileFindExtension(part, &extLen);
  if (extLen == 0 && (behindDot == part || behindDot[-1] != u'.')) return 0;
  const size_t stem = static_cast<size_t>(behindDot - part);  // up to and with the dot
  if (n + 1 + stem + 3 + 1 > size) return 0;
  for (DWORD i = 0; i < n; ++i) dest[i] = folder[i];
  dest[n] = u'\\';
  for (size_t i = 0; i < stem; ++i) dest[n + 1 + i] = part[i];
  const WCHAR ext[] = u"rsr";
  for (size_t i = 0; i < 4; ++i) dest[n + 1 + stem + i] = ext[i];
  return 1;
}

int SfileMakeRsrPath(WCHAR* dest, const WCHAR* file, size_t size, DrvContext* ctx) {
  return SfileMakeRsrPathEx(dest, file, size, ctx);
}
