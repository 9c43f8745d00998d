// The user code (an account code jobs carry): from printer data when the
// print server keeps it, else from the user-code ini "TV00C170.ini" in the
// shared data folder, whose "MRUUserCode" all printers share.
#include <cstring>

#include "settings/ansi_text.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/sys_env.h"
#include "setup/setup_files.h"
#include "storage/data_folders.h"
#include "storage/file_ops.h"
#include "storage/locks.h"
#include "storage/profile.h"

namespace {

constexpr WORD kItemLogCodeUse = 10002;     // rdmLogCodeUse
constexpr WORD kItemLogCode = 10003;        // rdmLogCode, 9-byte ANSI text
constexpr WORD kItemDllLogCode = 10273;     // rdmDllLogCode, 9-byte ANSI text
constexpr DWORD kUserCodeBytes = 9;
constexpr DWORD kTextUnits = 261;

const WCHAR kIniName[] = u"TV00C170.ini";
const WCHAR kSharedSection[] = u"TORVA UserCode";

// The ini's path, the printer's section and the texts read from it.
struct UserCodeIni {
  WCHAR path[kTextUnits];
  WCHAR useText[16];
  WCHAR code[kTextUnits];
};

}  // namespace

int PdataLoadUserCode(DrvContext* ctx) {
  if (!ctx) return 0;
  if (SysIsPrinterConnection(ctx)) return 0;
  BYTE serverUse = 0;
  PdataReadZeroed(ctx->printer, &serverUse, 1, u"ServerUse", nullptr);
  if (!serverUse) return PdataLoadUserCodeIni(ctx);
  BYTE use = 0;
  PdataReadZeroed(ctx->printer, &use, 1, u"UserCodeUse", nullptr);
  ItemSetRaw(ctx, kItemLogCodeUse, use);
  // Nine bytes that may lack a terminator: one zero byte more ends them.
  char code[kUserCodeBytes + 1] = {};
  PdataReadZeroed(ctx->printer, code, kUserCodeBytes, u"UserCode", nullptr);
  WCHAR wide[kUserCodeBytes + 1] = {};
  SysAnsiToWide(wide, code, static_cast<int>(kUserCodeBytes));
  ItemSetText(ctx, ItemFind(ctx, kItemLogCode), wide);
  return 1;
}

int PdataLoadUserCodeIni(DrvContext* ctx) {
  if (!ctx) return 0;
  const WCHAR* section = PdataGetPrinterName(ctx);
  if (!section || !section[0]) return 0;
  auto* ini = static_cast<UserCodeIni*>(SysAllocZero(sizeof(UserCodeIni)));
  if (!ini) return 0;
  SetupMakeSharedDataPath(ini->path, kTextUnits, kIniName, ctx);
  if (!ini->path[0]) {
    SysFreeBlock(ini);
    return 0;
  }
  UINT use = 0;
  if (SfileExists(ini->path)) {
    ProfGetString(section, u"UserCode", u"", ini->useText, 16, ini->path);
    if (ini->useText[0]) {
      use = ProfGetInt(section, u"UserCode", 0, ini->path);
      ProfGetString(section, u"UserCodeString", u"", ini->code, kTextUnits, ini->path);
    } else {
      // A printer seen for the first time starts from the code last used on
      // this machine.
      ProfGetString(kSharedSection, u"MRUUserCode", u"", ini->code, kTextUnits, ini->path);
      // "UserCode" says the printer's keys are there: it goes in last, so a
      // process killed between the writes writes them all again.
      ProfWriteString(section, u"UserCodeString", ini->code, ini->path);
      ProfWriteString(section, u"UserCode", u"0", ini->path);
    }
  } else {
    ProfWriteString(kSharedSection, u"MRUUserCode", u"", ini->path);
    ProfWriteString(section, u"UserCodeString", u"", ini->path);
    ProfWriteString(section, u"UserCode", u"0", ini->path);
  }
  ItemSetRaw(ctx, kItemLogCodeUse, use);
  ItemSetText(ctx, ItemFind(ctx, kItemLogCode), ini->code);
  ItemSetText(ctx, ItemFind(ctx, kItemDllLogCode), ini->code);
  CtxSetUserCodeFIX(ctx, ProfGetInt(section, u"UserCodeFIX", 0, ini->path));
  SysFreeBlock(ini);
  return 1;
}

int PdataProbeUserCodeProvider(DrvContext* /*ctx*/) { return 0; }
