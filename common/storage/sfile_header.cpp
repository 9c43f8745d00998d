// The header of a settings file, which ties it to the printer model, the
// display language and the settings version, and the version steps that
// bring an older file's or DEVMODE's settings forward.
#include <cstdio>

#include "settings/context.h"
#include "settings/devmode_layout.h"
#include "settings/devmode_records.h"
#include "settings/item.h"
#include "settings/name_tables.h"
#include "settings/step_trace.h"
#include "model/rules.h"
#include "storage/devmode_storage.h"
#include "storage/profile.h"
#include "storage/settings_file.h"

namespace {

constexpr WORD kItemLanguageId = 169;     // rdmLanguageID
constexpr WORD kItemOsKind = 727;         // rdmOSKind
constexpr WORD kItemConvertVersion = 1049;  // wdmConvertVersion
// Doubles as the default for a header key that can't be read, so a key that really holds 65535
// counts as missing too.
constexpr UINT kMissing = 0xFFFF;

DWORD SettingsVersion(DrvContext* ctx) { return static_cast<DWORD>(MdlNumber(ctx->model, kMdlSettingsFileVersion)); }
DWORD PrivateVersion(DrvContext* ctx) { return static_cast<DWORD>(MdlNumber(ctx->model, kMdlPrivateVersion)); }

// The template's record when a template exists, else this library's own.
DWORD TemplatePrivateVersion() {
  const DrvContext* tmpl = CtxGetTemplate();
  const ModelRecord* record = tmpl && tmpl->model ? tmpl->model : MdlStaticRecord();
  return record ? static_cast<DWORD>(MdlNumber(record, kMdlPrivateVersion)) : 0;
}

// A non-null `sectionStart` wins: the key is then searched in the section text already in memory,
// and `file` and `section` go unused.
UINT ReadHeaderKey(const WCHAR* key, const WCHAR* file, const WCHAR* section, const char* sectionStart) {
  if (sectionStart) {
    DWORD offset = 0;  // header keys lead the section; their own search from its start
    return static_cast<UINT>(ProfMemGetInt(key, static_cast<int>(kMissing), sectionStart, &offset));
  }
  return ProfGetInt(section, key, static_cast<INT>(kMissing), file);
}

// A file older in the same major brings its settings forward before any
// item is read.
void ConvertWhenOlder(DrvContext* ctx, UINT stored) {
  // The stored RstVersion is measured here against the model's private version, while CheckHeader
  // matches it against the settings file version. Both numbers must be 300 or more: with 305
  // stored and 312 current, the steps 306 to 312 run.
  const DWORD current = PrivateVersion(ctx);
  if (stored >= 300 && current >= 300 && SfileCompareVersions(stored, current) == 1)
    SfileRunConvertSteps(stored, current, ctx);
}

// With a `buffer` the key is appended to the section text at `*offset`, bounded by
// kSfileSectionBytes; without one it goes straight to the file. Either way the answer is reduced
// to 1 or 0.
int AppendNumber(const WCHAR* file, char* buffer, const WCHAR* section, DWORD* offset, const WCHAR* key,
                 uint64_t value) {
  // The longest signed 64-bit number takes 20 characters and a terminator, so 24 units hold any
  // value.
  char digits[24];
  std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(value));
  WCHAR text[24] = {};
  for (size_t i = 0; digits[i] && i + 1 < 24; ++i) text[i] = static_cast<WCHAR>(digits[i]);
  if (buffer) return SfileAppendKeyBounded(offset, key, text, buffer, kSfileSectionBytes) == 1 ? 1 : 0;
  return ProfWriteString(section, key, text, file) ? 1 : 0;
}

// Returns 1 when the transfer may go on and 0 when the header is refused or its write fails. The
// order of the flag tests matters, since each kind of file leaves before the stricter checks below
// it.
int CheckHeader(const WCHAR* file, const WCHAR* section, DWORD flags, int showMessage, DrvContext* ctx,
                const char* sectionStart, char* buffer, DWORD* offset, int sameMajor, const SfileVariant* variant) {
  if (!ctx || !ctx->model) return 0;
  const bool write = (flags & kSfileWrite) != 0;
  const bool checked = !write && !(flags & kSfileCopy);
  // Such a file carries only RstVersion, hence the 1 for `versionOnly`; on a read the version
  // serves only to start the conversion.
  if (flags & (kSfileWatermark | kSfileCustomTarget)) {
    if (write) return SfileWriteHeader(file, buffer, ctx, section, offset, 1);
    if (checked) {
      UINT version = ReadHeaderKey(u"RstVersion", file, section, sectionStart);
      if (version != kMissing) ConvertWhenOlder(ctx, version);
    }
    return 1;  // these files are never refused
  }
  // Tested before `write`, so a defaults file gets no header from here.
  // SfileWriteBatchPrinterItems calls SfileWriteHeader itself for that reason.
  if (flags & (kSfileCustomSource | kSfileDefaults)) return 1;
  if (write) return SfileWriteHeader(file, buffer, ctx, section, offset, 0);
  if (!checked) return 1;
  const UINT version = ReadHeaderKey(u"RstVersion", file, section, sectionStart);
  const UINT machine = ReadHeaderKey(u"RstMachine", file, section, sectionStart);
  const UINT language = ReadHeaderKey(u"RstLanguage", file, section, sectionStart);
  const DWORD current = SettingsVersion(ctx);
  // With `sameMajor` a stored 305 fits a current 312; without it only 312 does.
  const bool versionFits = sameMajor ? SfileSameMajorVersion(version, current) != 0 : version == current;
  if (version != kMissing && machine != kMissing && language != kMissing &&
      machine == static_cast<UINT>(MdlNumber(ctx->model, kMdlMachineCode) & 0xFFFFFFFFu) &&
      language == static_cast<UINT>(ItemGetRaw(ctx, kItemLanguageId, nullptr) & 0xFFFF) && versionFits) {
    ConvertWhenOlder(ctx, version);
    return 1;
  }
  // A quality file stays silent because SfileLoadEx answers its header mismatch by rebuilding the
  // file from the shared copy.
  if (showMessage && !(flags & kSfileQuality) && variant && variant->showMessages)
    SfileRaiseWarning(ctx, kSfileWarnHeader, file);
  return 0;
}

}  // namespace

int SfileCheckHeader(const WCHAR* file, const WCHAR* section, DWORD flags, int showMessage, DrvContext* ctx,
                     const char* sectionStart, char* buffer, DWORD* offset, int sameMajor) {
  return CheckHeader(file, section, flags, showMessage, ctx, sectionStart, buffer, offset, sameMajor,
                     &kSfileDriverVariant);
}

int ExcCheckSettingsHeader(const WCHAR* file, const WCHAR* section, DWORD flags, int ignored, DrvContext* ctx,
                           const char* sectionStart, char* buffer, DWORD* offset, int sameMajor) {
  (void)ignored;  // the exclusion library never shows a message
  return CheckHeader(file, section, flags, 0, ctx, sectionStart, buffer, offset, sameMajor, &kSfileExcVariant);
}

int SfileWriteHeader(const WCHAR* file, char* buffer, DrvContext* ctx, const WCHAR* section, DWORD* offset,
                     int versionOnly) {
  // Appending needs a position, so a buffer without `offset` is refused; a write to the file may
  // pass null for both.
  if (!ctx || !ctx->model || (buffer && !offset)) return 0;
  int result = AppendNumber(file, buffer, section, offset, u"RstVersion", SettingsVersion(ctx));
  if (versionOnly) return result;
  result = AppendNumber(file, buffer, section, offset, u"RstMachine", MdlNumber(ctx->model, kMdlMachineCode));
  result = AppendNumber(file, buffer, section, offset, u"RstLanguage", ItemGetRaw(ctx, kItemLanguageId, nullptr));
  result = AppendNumber(file, buffer, section, offset, u"RstOSKind", ItemGetRaw(ctx, kItemOsKind, nullptr));
  return result;
}

int SfileSameMajorVersion(DWORD a, DWORD b) { return a / 100 == b / 100 ? 1 : 0; }

// Returns 1 when `stored` is older within the same major and can be stepped forward, 0 when it is
// level or newer, and 2 when no steps apply. Against a current 312, 305 gives 1, 312 and 405 give
// 0, and 299 gives 2.
int SfileCompareVersions(DWORD stored, DWORD current) {
  const DWORD storedMajor = stored / 100, currentMajor = current / 100;
  // Must come before the same-major test, or 205 against 210 would give 1 and be converted.
  if (storedMajor < 3 && currentMajor < 3) return 2;
  if (storedMajor == currentMajor) return stored % 100 < current % 100 ? 1 : 0;
  return storedMajor > currentMajor ? 0 : 2;
}

// Runs the model rule once for each version after `from` up to and including `to`. Returns 0 if
// there is no context or no such rule; when `from` is not below `to` nothing runs and the result
// is still 1.
int SfileRunConvertSteps(DWORD from, DWORD to, DrvContext* ctx) {
  const SymbolDef* rule = TblFindSymbolByName("ZLD_ConvertDevmode");
  if (!ctx || !rule || rule->symbol == 0) return 0;
  for (DWORD v = from + 1; v <= to; ++v) {
    // The rule takes no version argument, so the step's number is put into this item before each
    // run.
    ItemSetRaw(ctx, kItemConvertVersion, v);
    RuleRunFeatureTransact(rule->symbol, 0, ctx);
    // A rule may end the steps early by moving the version on itself.
    if (ItemGetRaw(ctx, kItemConvertVersion, nullptr) >= to) break;
  }
  return 1;
}

namespace {
// A null record gives -1, which is distinct from the three results of SfileCompareVersions.
int CompareDevmode(const DEVMODEW* record) {
  if (!record) return -1;
  return SfileCompareVersions(DmGetPrivateVersion(record), TemplatePrivateVersion());
}
}  // namespace

int SfileCompareDevmodeVersion(const DEVMODEW* record) {
  DmNoteStep("SfileCompareDevmodeVersion");  // the merge's order tests follow the steps
  return CompareDevmode(record);
}

// Acts only on a result of 1, so null, level, newer and other-major records all return 0 with
// nothing changed. The record supplies just the starting version; the steps and the new version
// stamp apply to the context.
int SfileUpgradeDevmode(const DEVMODEW* record, DrvContext* ctx) {
  DmNoteStep("SfileUpgradeDevmode");
  if (!record || !ctx || !ctx->devmode || !ctx->model || CompareDevmode(record) != 1) return 0;
  const DWORD stored = DmGetPrivateVersion(record);
  const DWORD current = PrivateVersion(ctx);
  int result = SfileRunConvertSteps(stored, current, ctx);
  // Stamped after the steps, and also when SfileRunConvertSteps found no rule to run; `result`
  // still tells the caller which it was.
  DmWrite32(ctx->devmode->bytes + kDmPrivateVersionAt, current);
  return result;
}
