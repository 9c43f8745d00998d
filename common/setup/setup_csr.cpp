// Client-side-rendering sections that older versions left in the ini files:
// their removal and its marker.
#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "settings/kept_slot.h"
#include "setup/setup_internal.h"
#include "setup/setup_user.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/profile.h"
#include "zplat/change_stamp.h"
#include "zplat/readpass_stamp.h"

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

// Files last read here without a client-side-rendering section, by path,
// with the size and times they had then, and search masks of settings files
// that found none, with their folder's fingerprint. The entry points strip
// the same few files at every call (a page start among them); a file that
// still has its size, write time and creation time is the one read before,
// so it is not read again. Any write changes the write time, and the
// platform's replacement of a file whole gives it a new creation time.
struct Fingerprint {
  DWORD sizeLow = 0, sizeHigh = 0;
  FILETIME write = {}, creation = {};
  bool operator==(const Fingerprint& o) const {
    return sizeLow == o.sizeLow && sizeHigh == o.sizeHigh && write.dwLowDateTime == o.write.dwLowDateTime &&
           write.dwHighDateTime == o.write.dwHighDateTime && creation.dwLowDateTime == o.creation.dwLowDateTime &&
           creation.dwHighDateTime == o.creation.dwHighDateTime;
  }
};

constexpr size_t kMaxKnownClean = 64;
std::mutex g_cleanLock;
std::unordered_map<std::u16string, Fingerprint>& KnownClean() {
  static std::unordered_map<std::u16string, Fingerprint> files;
  return files;
}

// What a look at a path found.
enum class Look { kAbsent, kOther, kFound };

// What earlier looks found, by path and kind, with the change stamp taken
// before each look. The entry points look at the same few files and folders
// at every call (a page start among them), each look a lookup of every
// folder on the way: while the stamp comes back the same, nothing on the way
// changed, by this process or another, and the look found then stands.
struct KeptLook {
  ULONGLONG stamp = 0;
  Look look = Look::kAbsent;
  Fingerprint print;
};
constexpr size_t kMaxKeptLooks = 64;
std::mutex g_lookLock;
std::unordered_map<std::u16string, KeptLook>& KeptLooks() {
  static std::unordered_map<std::u16string, KeptLook> looks;
  return looks;
}

Look LookNow(const WCHAR* path, Fingerprint* out, bool folder) {
  WIN32_FILE_ATTRIBUTE_DATA d;
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &d)) return Look::kAbsent;
  if (((d.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) return Look::kOther;
  out->sizeLow = d.nFileSizeLow;
  out->sizeHigh = d.nFileSizeHigh;
  out->write = d.ftLastWriteTime;
  out->creation = d.ftCreationTime;
  return Look::kFound;
}

// A file's fingerprint, or with `folder` a folder's (whose write time moves
// whenever an entry is added, removed or renamed). kAbsent when nothing can
// be found there, kOther when it is not of the kind asked for.
Look LookAt(const WCHAR* path, Fingerprint* out, bool folder = false) {
  const ULONGLONG stamp = zplat_PathChangeStamp(path, folder ? TRUE : FALSE);
  std::u16string key;
  if (stamp != 0) {
    key = path;
    key.push_back(folder ? u'1' : u'0');
    std::lock_guard<std::mutex> lock(g_lookLock);
    auto it = KeptLooks().find(key);
    if (it != KeptLooks().end() && it->second.stamp == stamp) {
      *out = it->second.print;
      return it->second.look;
    }
  }
  Fingerprint found;
  const Look look = LookNow(path, &found, folder);
  if (look == Look::kFound) *out = found;
  if (stamp != 0) {
    std::lock_guard<std::mutex> lock(g_lookLock);
    auto& looks = KeptLooks();
    if (looks.size() >= kMaxKeptLooks && !looks.count(key)) looks.clear();
    looks[key] = KeptLook{stamp, look, found};
  }
  return look;
}

bool FingerprintOf(const WCHAR* path, Fingerprint* out, bool folder = false) {
  return LookAt(path, out, folder) == Look::kFound;
}

bool IsKnownClean(const WCHAR* file, const Fingerprint& now) {
  std::lock_guard<std::mutex> lock(g_cleanLock);
  auto it = KnownClean().find(file);
  return it != KnownClean().end() && it->second == now;
}

// Moves whenever a file's entry changes, so that no answer taken from the
// entries before outlives them.
std::atomic<uint64_t> g_cleanChanges{0};

void NoteClean(const WCHAR* file, const Fingerprint& then, bool clean) {
  g_cleanChanges.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard<std::mutex> lock(g_cleanLock);
  auto& files = KnownClean();
  if (!clean) {
    files.erase(file);
    return;
  }
  if (files.size() >= kMaxKnownClean && !files.count(file)) files.clear();
  files[file] = then;
}

// The known-clean answers of one read pass. A page start asks about the
// shared ini twice (the per-user check, then the epilogue's clean-up), each
// time looking at the file and its folder again. A read pass already lets a
// change another process makes while it is open be seen only by the next
// pass, so the first answer is kept for the pass's length; it is dropped
// when the pass's stamp moves (any write of this process, a wait for an
// object another process may hold) or an entry above changes.
struct PassAnswer {
  WCHAR path[kPathUnits];
  bool withFolder;
  int answer;
};
constexpr int kPassAnswers = 8;
thread_local ULONGLONG t_passStamp = 0;
thread_local uint64_t t_passChanges = 0;
thread_local int t_passCount = 0;
thread_local PassAnswer t_passAnswers[kPassAnswers];

bool SameUnits(const WCHAR* a, const WCHAR* b) {
  while (*a && *a == *b) ++a, ++b;
  return *a == *b;
}

// The answer this pass already gave for `path`; false when there is none.
bool PassAnswerOf(const WCHAR* path, bool withFolder, int* answer) {
  const ULONGLONG stamp = zplat_ReadPassStamp();
  const uint64_t changes = g_cleanChanges.load(std::memory_order_relaxed);
  if (stamp == 0 || stamp != t_passStamp || changes != t_passChanges) {
    t_passStamp = stamp;
    t_passChanges = changes;
    t_passCount = 0;
    return false;
  }
  for (int i = 0; i < t_passCount; ++i)
    if (t_passAnswers[i].withFolder == withFolder && SameUnits(t_passAnswers[i].path, path)) {
      *answer = t_passAnswers[i].answer;
      return true;
    }
  return false;
}

// Keeps `answer` for the rest of the pass when nothing moved since the
// lookup before it (`stamp` and `changes` as they were then).
void KeepPassAnswer(const WCHAR* path, bool withFolder, int answer, ULONGLONG stamp, uint64_t changes) {
  if (stamp == 0 || stamp != zplat_ReadPassStamp() || changes != g_cleanChanges.load(std::memory_order_relaxed) ||
      stamp != t_passStamp || changes != t_passChanges || t_passCount >= kPassAnswers ||
      lstrlenW(path) >= static_cast<int>(kPathUnits))
    return;
  PassAnswer& a = t_passAnswers[t_passCount++];
  lstrcpynW(a.path, path, kPathUnits);
  a.withFolder = withFolder;
  a.answer = answer;
}

// The settings files of the same printer family as `ini`: its name's first
// four characters, any middle, ".rsr", in `folder`, into mask[260].
bool SettingsFileMask(const WCHAR* ini, const WCHAR* folder, WCHAR* mask) {
  const WCHAR* name = SfileFindFileName(ini);
  WCHAR pattern[12] = {};
  int n = 0;
  for (; n < 4 && name[n]; ++n) pattern[n] = name[n];
  for (const WCHAR* s = u"*.rsr"; *s; ++s) pattern[n++] = *s;
  return JoinPath(mask, kPathUnits, folder, pattern);
}

}  // namespace

namespace {

// 1 when `path` is absent, or present and unchanged since it was found
// clean; 0 when it cannot be looked at or has changed. `found` says whether
// it is present.
int PathKnownClean(const WCHAR* path, bool* found) {
  Fingerprint now;
  *found = false;
  switch (LookAt(path, &now)) {
    case Look::kAbsent:
      return 1;
    case Look::kOther:
      return 0;
    case Look::kFound:
      break;
  }
  *found = true;
  return IsKnownClean(path, now) ? 1 : 0;
}

int FileKnownClean(const WCHAR* file) {
  bool found = false;
  return PathKnownClean(file, &found);
}

int IniKnownClean(const WCHAR* ini) {
  WCHAR folder[kPathUnits], mask[kPathUnits];
  bool found = false;
  const int clean = PathKnownClean(ini, &found);
  // An absent ini has nothing to strip; a changed one needs a look.
  if (!clean || !found) return clean;
  Fingerprint folderNow;
  return FolderOf(ini, folder, kPathUnits) && SettingsFileMask(ini, folder, mask) &&
                 FingerprintOf(folder, &folderNow, true) && IsKnownClean(mask, folderNow)
             ? 1
             : 0;
}

// The known-clean answers for the shared and per-user ini across passes.
// Each callback of a sheet opens a pass of its own and asks again, each
// time looking at the ini, its folder and both kept fingerprints. The answer
// is made only of those two looks and the known-clean entries: while the
// ini's and its folder's change stamps come back as they were before the
// looks (nothing on the way to the ini, nor in its folder, changed, by this
// process or another) and no entry changed since, it stands.
struct KeptIniAnswer {
  WCHAR path[kPathUnits];
  ULONGLONG fileStamp;
  ULONGLONG folderStamp;
  uint64_t changes;
  int answer;
};
constexpr int kKeptIniAnswers = 4;
std::mutex g_iniAnswerLock;
KeptIniAnswer g_iniAnswers[kKeptIniAnswers];
int g_iniAnswerNext = 0;

int IniKnownCleanKept(const WCHAR* ini) {
  WCHAR folder[kPathUnits];
  const uint64_t changes = g_cleanChanges.load(std::memory_order_relaxed);
  const ULONGLONG fileStamp = zplat_PathChangeStamp(ini, FALSE);
  const ULONGLONG folderStamp =
      fileStamp != 0 && FolderOf(ini, folder, kPathUnits) ? zplat_PathChangeStamp(folder, TRUE) : 0;
  const bool keepable = folderStamp != 0 && lstrlenW(ini) < static_cast<int>(kPathUnits);
  if (keepable) {
    std::lock_guard<std::mutex> lock(g_iniAnswerLock);
    for (const KeptIniAnswer& a : g_iniAnswers)
      if (a.fileStamp == fileStamp && a.folderStamp == folderStamp && a.changes == changes && SameUnits(a.path, ini))
        return a.answer;
  }
  const int answer = IniKnownClean(ini);
  if (keepable && changes == g_cleanChanges.load(std::memory_order_relaxed)) {
    std::lock_guard<std::mutex> lock(g_iniAnswerLock);
    KeptIniAnswer* slot = &KeptSlot(g_iniAnswers, g_iniAnswerNext, [&](const KeptIniAnswer& a) {
      return a.fileStamp != 0 && SameUnits(a.path, ini);
    });
    lstrcpynW(slot->path, ini, kPathUnits);
    slot->fileStamp = fileStamp;
    slot->folderStamp = folderStamp;
    slot->changes = changes;
    slot->answer = answer;
  }
  return answer;
}

// `test` of `path`, answered once per read pass.
int OncePerPass(const WCHAR* path, bool withFolder, int (*test)(const WCHAR*)) {
  int answer = 0;
  if (PassAnswerOf(path, withFolder, &answer)) return answer;
  const ULONGLONG stamp = t_passStamp;
  const uint64_t changes = t_passChanges;
  answer = test(path);
  KeepPassAnswer(path, withFolder, answer, stamp, changes);
  return answer;
}

}  // namespace

int SetupCsrFileKnownClean(const WCHAR* file) {
  if (!file || !file[0]) return 0;
  return OncePerPass(file, false, FileKnownClean);
}

int SetupCsrIniKnownClean(HANDLE printer, const PRINTER_INFO_2W* infoIn, int perUser) {
  HeldInfo held(printer, infoIn);
  WCHAR ini[kPathUnits];
  if (!SfileBuildPrinterIniPathEx(ini, nullptr, perUser ? 1 : 0, printer, held.get())) return 0;
  return SetupCsrIniPathKnownClean(ini);
}

int SetupCsrIniPathKnownClean(const WCHAR* ini) {
  if (!ini || !ini[0]) return 0;
  return OncePerPass(ini, true, IniKnownCleanKept);
}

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
  // Taken before the read: a change after it gives another fingerprint, so
  // the file is read again next time.
  Fingerprint before;
  const bool fingerprinted = FingerprintOf(file, &before);
  if (fingerprinted && IsKnownClean(file, before)) return 1;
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
  if (fingerprinted) NoteClean(file, before, kept == size);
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
  WCHAR mask[kPathUnits];
  if (!SettingsFileMask(ini, folder, mask)) return 1;
  // A folder that had no such file and has not changed since has none.
  Fingerprint folderBefore;
  const bool folderKnown = FingerprintOf(folder, &folderBefore, true);
  if (folderKnown && IsKnownClean(mask, folderBefore)) return 0;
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
  if (folderKnown) NoteClean(mask, folderBefore, files == 0);
  if (files > 0 && all) ProfWriteString(u"COMMON", u"CSRIniCorrectDone", mark ? u"1" : nullptr, ini);
  return 0;
}
