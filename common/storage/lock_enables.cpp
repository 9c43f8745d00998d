// The function enables an administrator grants through a user-information
// file named in the defaults ini, and the per-user settings switch.
#include "settings/ctx_services.h"
#include "settings/item.h"
#include "setup/setup_lock_paths.h"
#include "storage/data_folders.h"
#include "storage/locks.h"
#include "storage/profile.h"

namespace {

constexpr WORD kItemSpecial1 = 1200;  // wdmSpecial1 .. wdmSpecial16 (1215)
constexpr unsigned kEnables = 16;
constexpr DWORD kPathUnits = 261;     // 260 characters and the terminator
constexpr DWORD kUserUnits = 257;     // GetUserNameW's 256 characters

// Where the enables are read: the user-information file and its section.
struct EnableSource {
  WCHAR defaultsIni[kPathUnits];
  WCHAR file[kPathUnits];
  WCHAR choice[16];
  WCHAR user[kUserUnits];
  const WCHAR* section;
};

bool equalsNoCase(const WCHAR* a, const WCHAR* b) { return lstrcmpiW(a, b) == 0; }

// Finds the file and its section. False when a step fails: no defaults ini
// in the driver folder, no usable "UserInfomationFile", or a "SectionName"
// that names none of the three choices.
bool findSource(DrvContext* ctx, EnableSource* s) {
  const WCHAR* iniName = ctx->model ? MdlText(ctx->model, kMdlDefaultsIniName) : nullptr;
  const WCHAR* printerName = PdataGetPrinterName(ctx);
  if (!iniName || !printerName || !printerName[0]) return false;
  s->defaultsIni[0] = 0;
  SetupMakeDriverPath(s->defaultsIni, kPathUnits, iniName, ctx->printer);
  if (!s->defaultsIni[0]) return false;
  ProfGetString(printerName, u"UserInfomationFile", u"", s->file, kPathUnits, s->defaultsIni);
  // Only an absolute path (a drive letter, or the system drive or root
  // macro) is accepted; a UNC or relative path is refused.
  if (!s->file[0] || SetupExpandRootMacro(s->file, kPathUnits, ctx) != 1) return false;
  ProfGetString(u"Common", u"SectionName", u"", s->choice, 16, s->file);
  if (equalsNoCase(s->choice, u"User")) {
    DWORD units = kUserUnits;
    if (!GetUserNameW(s->user, &units) || !s->user[0]) return false;
    s->section = s->user;
  } else if (equalsNoCase(s->choice, u"Driver")) {
    s->section = PdataGetDriverName(ctx);
  } else if (equalsNoCase(s->choice, u"Printer")) {
    s->section = printerName;
  } else {
    return false;
  }
  return s->section && s->section[0];
}

}  // namespace

void LockLoadFunctionEnables(DrvContext* ctx) {
  if (!ctx) return;
  EnableSource* source = nullptr;
  bool found = false, stopped = false;
  for (unsigned n = 0; n < kEnables; ++n) {
    UINT value = 0;
    if (!stopped && TblIsFeatureBit(n)) {
      // The file is looked up once, at the first enable this build has.
      if (!found) {
        source = static_cast<EnableSource*>(SysAllocZero(sizeof(EnableSource)));
        found = source && findSource(ctx, source);
        stopped = !found;
      }
      if (found) {
        WCHAR key[16] = u"Function";
        unsigned number = n + 1;
        size_t at = 8;
        if (number >= 10) key[at++] = static_cast<WCHAR>(u'0' + number / 10);
        key[at++] = static_cast<WCHAR>(u'0' + number % 10);
        key[at] = 0;
        value = ProfGetInt(source->section, key, 0, source->file);
      }
    }
    ItemSetRaw(ctx, static_cast<WORD>(kItemSpecial1 + n), value);
  }
  SysFreeBlock(source);
}

void LockLoadUserSettingsSwitch(DrvContext* /*ctx*/) {
  // The per-user switch that would replace wdmSpecial2 hangs on feature
  // bit 1, which this build does not have.
}
