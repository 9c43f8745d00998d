// The display language, paper, unit and stored user code of a new printer:
// taken over from "TV00C170.ini" when a rename or an earlier installation
// left them there, else from the user's locale.
#include "setup/setup_batch.h"
#include "setup/setup_files.h"
#include "setup/setup_install.h"
#include "setup/setup_internal.h"
#include "settings/devmode_layout.h"
#include "settings/item.h"
#include "settings/languages.h"
#include "storage/profile.h"

using namespace setup_detail;

namespace {

constexpr WCHAR kDisplayIni[] = u"TV00C170.ini";

enum : WORD {
  kItemPaperSize = 8,
  kItemLanguage = 169,
  kItemDspLanguage = 170,
  kItemDspUnit = 171,
  kItemLocale = 172,
  kItemBodyPrint = 697,
  kItemBindFinSize = 707,
  kItemLogCodeUse = 10002,
  kItemLogCode = 10003,
};

// The display defaults of the installation running on this thread: filled
// and used within one call of the installation.
struct DisplayDefaults {
  DWORD language = 0;
  DWORD paper = 9;
  DWORD unit = 0;
  DWORD digit = 0;
  BYTE userCode = 0;
  BYTE userCodeFix = 0;
  WCHAR userCodeText[9] = {};
};
thread_local DisplayDefaults t_defaults;

bool DisplayIniPath(WCHAR* path, DrvContext* ctx) {
  SetupMakeSharedDataPath(path, kPathUnits, kDisplayIni, ctx);
  return path[0] != 0;
}

// A number that a file every user may write holds: plain digits up to
// `max`, else `def`.
DWORD ReadSmall(const WCHAR* section, const WCHAR* key, DWORD def, DWORD max, const WCHAR* file) {
  WCHAR text[16];
  if (!ReadText(section, key, text, 16, file)) return def;
  DWORD v = 0;
  for (int i = 0; text[i]; ++i) {
    if (text[i] < u'0' || text[i] > u'9') return def;
    v = v * 10 + DWORD(text[i] - u'0');
    if (v > max) return def;
  }
  return v;
}

int CountryDigit(void) {
  WCHAR text[8] = {};
  if (GetLocaleInfoW(GetUserDefaultLCID(), LOCALE_ICOUNTRY, text, 8) <= 0) return 0;
  // Only the first character counts: the code 52 gives 5.
  return (text[0] == u'1' || text[0] == u'2' || text[0] == u'5') ? text[0] - u'0' : 0;
}

}  // namespace

int SetupGetLocaleCountryDigit(DrvContext*) { return CountryDigit(); }

void SetupApplyLocaleCountry(DrvContext* ctx) {
  const int digit = CountryDigit();
  t_defaults.digit = DWORD(digit);
  t_defaults.unit = digit ? 1 : 0;
  t_defaults.paper = digit ? 1 : 9;
  ItemSetRaw(ctx, kItemLocale, DWORD(digit));
}

int SetupTakeStoredDisplayDefaults(const WCHAR* section, DrvContext* ctx) {
  WCHAR ini[kPathUnits];
  if (!ctx || !section || !DisplayIniPath(ini, ctx) || !FileExists(ini)) return 0;
  if (ProfGetInt(section, u"ZeltInstDone", 0x7FFF, ini) != 0 || !HasKey(section, u"DispLang", ini)) return 0;
  t_defaults.userCode = BYTE(ReadSmall(section, u"UserCode", 0, 255, ini));
  t_defaults.userCodeFix = BYTE(ReadSmall(section, u"UserCodeFIX", 0, 255, ini));
  // Eight characters at most; a longer text is cut, never copied whole.
  ProfGetString(section, u"UserCodeString", u"", t_defaults.userCodeText, 9, ini);
  t_defaults.language = ReadSmall(section, u"DispLang", 0, 255, ini);
  t_defaults.paper = ReadSmall(section, u"DefPaper", 9, 0xFFFF, ini);
  t_defaults.unit = ReadSmall(section, u"DefUnit", 0, 1, ini);
  ProfWriteString(section, u"ZeltInstDone", u"1", ini);
  return 1;
}

int SetupDefaultsFromLocale(const WCHAR*, DrvContext* ctx) {
  DWORD language = TblLangNumberForUserLocale();
  if (!language) language = DWORD(TblLangNumberFromDriverHelp(ctx));
  t_defaults.language = language;
  SetupApplyLocaleCountry(ctx);
  return 1;
}

namespace {

// The help-file language and the driver type correct what the locale or
// the file gave. `ini` null: nothing is written back.
void CorrectDefaults(const WCHAR* section, const WCHAR* ini, DrvContext* ctx) {
  const int help = TblLangNumberFromDriverHelp(ctx);
  if (DWORD(help) != t_defaults.language) {
    if (help != 0) {
      t_defaults.language = DWORD(help);
      if (ini) WriteNumber(section, u"DispLang", t_defaults.language, ini);
    } else {
      t_defaults.language = 0;
      t_defaults.paper = 9;
      t_defaults.unit = 0;
      if (ini) {
        WriteNumber(section, u"DispLang", 0, ini);
        WriteNumber(section, u"DefPaper", 9, ini);
        WriteNumber(section, u"DefUnit", 0, ini);
      }
    }
  }
  if (MdlNumber(ctx->model, kMdlDriverType) == 0 && t_defaults.paper != 9) {
    t_defaults.paper = 9;
    if (ini) WriteNumber(section, u"DefPaper", 9, ini);
  }
}

void PutDefaults(DrvContext* ctx) {
  ItemSetRaw(ctx, kItemLanguage, t_defaults.language);
  ItemSetRaw(ctx, kItemDspLanguage, t_defaults.language);
  ItemSetRaw(ctx, kItemLocale, t_defaults.digit);
  ItemSetRaw(ctx, kItemDspUnit, t_defaults.unit);
  ItemSetRaw(ctx, kItemPaperSize, t_defaults.paper);
  ItemSetRaw(ctx, kItemBindFinSize, t_defaults.paper);
  ItemSetRaw(ctx, kItemBodyPrint, t_defaults.paper);
}

}  // namespace

void SetupInitDisplayDefaults(const WCHAR* section, DrvContext* ctx) {
  WCHAR ini[kPathUnits];
  if (!ctx || !section || !DisplayIniPath(ini, ctx)) return;
  t_defaults = DisplayDefaults();
  if (SetupTakeStoredDisplayDefaults(section, ctx)) {
    ItemSetRaw(ctx, kItemLogCodeUse, t_defaults.userCode);
    if (ContextItem* item = ItemFind(ctx, kItemLogCode)) ItemSetText(ctx, item, t_defaults.userCodeText);
    CtxSetUserCodeFIX(ctx, t_defaults.userCodeFix);
    t_defaults.digit = DWORD(CountryDigit());
    SysWipeMemory(t_defaults.userCodeText, sizeof t_defaults.userCodeText);
  } else {
    SetupDefaultsFromLocale(section, ctx);
    WriteNumber(section, u"DispLang", t_defaults.language, ini);
    WriteNumber(section, u"DefPaper", t_defaults.paper, ini);
    WriteNumber(section, u"DefUnit", t_defaults.unit, ini);
  }
  CorrectDefaults(section, ini, ctx);
  PutDefaults(ctx);
}

void SetupApplyInstalledDisplayDefaults(const WCHAR* section, DrvContext* ctx) {
  WCHAR ini[kPathUnits];
  if (!ctx || !section) return;
  t_defaults = DisplayDefaults();
  if (DisplayIniPath(ini, ctx) && HasKey(section, u"DispLang", ini)) {
    // What the installation wrote; the locale digit is not kept there, and
    // the installation takes it from the locale as well.
    t_defaults.language = ReadSmall(section, u"DispLang", 0, 255, ini);
    t_defaults.paper = ReadSmall(section, u"DefPaper", 9, 0xFFFF, ini);
    t_defaults.unit = ReadSmall(section, u"DefUnit", 0, 1, ini);
    t_defaults.digit = DWORD(CountryDigit());
  } else {
    SetupDefaultsFromLocale(section, ctx);
  }
  CorrectDefaults(section, nullptr, ctx);
  PutDefaults(ctx);
}

int SetupSaveDisplayDefaults(const WCHAR* section, DrvContext* ctx) {
  WCHAR ini[kPathUnits];
  if (!ctx || !section || !DisplayIniPath(ini, ctx)) return 1;
  const DWORD locale = DWORD(ItemGetRaw(ctx, kItemLocale, nullptr));
  WriteNumber(section, u"DispLang", DWORD(ItemGetRaw(ctx, kItemLanguage, nullptr)), ini);
  WriteNumber(section, u"DefPaper", (locale == 1 || locale == 2 || locale == 5) ? 1 : 9, ini);
  WriteNumber(section, u"DefUnit", DWORD(ItemGetRaw(ctx, kItemDspUnit, nullptr)), ini);
  SetupWriteUserCodeInstall(ctx, ini, section);
  ProfWriteString(section, u"ZeltInstDone", u"0", ini);
  SetupTakeStoredDisplayDefaults(section, ctx);
  return 1;
}
