// Small helpers the setup files share: the queue's ini paths and section,
// decimal texts, the settings mutex as a scope and the installation flag as
// a scope.
#pragma once

#include <cstddef>

#include "settings/context.h"
#include "settings/sys_env.h"
#include "setup/setup_services.h"
#include "zplat/zplat.h"

namespace setup_detail {

constexpr size_t kPathUnits = 260;
constexpr size_t kNameUnits = 261;

// The driver's version text and settings version as the static model
// record gives them ("9.00" and 330).
const WCHAR* DriverVersionText(void);
DWORD SettingsVersion(void);

// The settings mutex held for a scope (re-entrant for its owner).
class MutexScope {
 public:
  MutexScope() { SysAcquireSettingsMutex(nullptr); }
  ~MutexScope() { SysReleaseSettingsMutex(nullptr); }
  MutexScope(const MutexScope&) = delete;
  MutexScope& operator=(const MutexScope&) = delete;
};

// The calling thread's installation flag set to `value` for a scope and put
// back as it was at the end, on every path.
class InstallFlagScope {
 public:
  explicit InstallFlagScope(DWORD value = 1) : old_(SetupInstallInProgress) { SetupInstallInProgress = value; }
  ~InstallFlagScope() { SetupInstallInProgress = old_; }
  InstallFlagScope(const InstallFlagScope&) = delete;
  InstallFlagScope& operator=(const InstallFlagScope&) = delete;

 private:
  DWORD old_;
};

// The caller's printer information, else the spooler's read here and freed
// with the holder.
class HeldInfo {
 public:
  HeldInfo(HANDLE printer, const PRINTER_INFO_2W* info)
      : own_(info ? nullptr : SysGetPrinterInfo(printer, 2)),
        info_(info ? info : static_cast<const PRINTER_INFO_2W*>(own_)) {}
  ~HeldInfo() { SysFreeBlock(own_); }
  HeldInfo(const HeldInfo&) = delete;
  HeldInfo& operator=(const HeldInfo&) = delete;
  const PRINTER_INFO_2W* get() const { return info_; }

 private:
  void* own_;
  const PRINTER_INFO_2W* info_;
};

// The queue's files and section, read once from its printer information.
struct QueueFiles {
  WCHAR section[kNameUnits] = {};    // normalised queue name
  WCHAR sharedIni[kPathUnits] = {};  // per-printer ini in the shared data folder
  WCHAR userIni[kPathUnits] = {};    // per-printer ini in the per-user data folder
};
// Fills `files` for the printer. Returns true when the section and the
// shared ini are known.
bool QueueFilesOf(HANDLE printer, const PRINTER_INFO_2W* info, QueueFiles& files);
// SetupTsIniState on places already built by QueueFilesOf (which succeeded).
int TsIniStateOf(const QueueFiles& files);
// SetupCompareInstallTimes on places already built by QueueFilesOf (which
// succeeded): *state as there. `locked` reads the stamps under the settings
// mutex; a read-only look that decides again under the locks before any
// work passes false. Returns 1.
int CompareInstallTimesOf(HANDLE printer, const QueueFiles& files, DWORD* state, bool locked);

// Writes `value` as decimal text. Returns the write's result.
BOOL WriteNumber(const WCHAR* section, const WCHAR* key, DWORD value, const WCHAR* file);
// The text of a key into out[units] (empty default). Returns its length.
DWORD ReadText(const WCHAR* section, const WCHAR* key, WCHAR* out, DWORD units, const WCHAR* file);
// 1 when the key is present (with any value, the empty one included).
int HasKey(const WCHAR* section, const WCHAR* key, const WCHAR* file);
// Whether the file exists as a file.
bool FileExists(const WCHAR* path);
// folder + "\" + name into out[units]; false (out emptied) when it does not fit.
bool JoinPath(WCHAR* out, size_t units, const WCHAR* folder, const WCHAR* name);
// The folder part of `path` (without the last backslash) into out[units].
bool FolderOf(const WCHAR* path, WCHAR* out, size_t units);
// Creates `folder` and every missing folder above it. True when it exists
// afterwards.
bool MakeFolders(const WCHAR* folder);
// Case-blind equality of two texts (ASCII and Latin-1 folded as the
// platform's lstrcmpiW does).
bool SameText(const WCHAR* a, const WCHAR* b);
// Copies a whole section (at most `units` units) from one ini to another.
// A section read that fills the buffer is cut, and a cut section is never
// written: the target stays. Returns 1 when copied, 0 when the source has
// no such section or the copy failed.
int CopySection(const WCHAR* source, const WCHAR* sourceSection, const WCHAR* target, const WCHAR* targetSection,
                DWORD units);
// Copies one key when the source has a non-empty value. Returns 1 when written.
int CopyKey(const WCHAR* source, const WCHAR* target, const WCHAR* section, const WCHAR* key);

}  // namespace setup_detail
